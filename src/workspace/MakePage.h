#pragma once

#include <QtWidgets/QScrollArea>

#include <optional>

class QLabel;

namespace wexora {

class AgencyCard;
class AgencyController;
class AgencyEditor;
class StyledButton;

// The "去实现" page: the user's goal becomes, on this machine, a short scaffold to copy, the goal can be kept as
// an idea, or the text taken into the moment page. The typed goal and the last scaffold are its only state.
class MakePage final : public QScrollArea {
    Q_OBJECT

public:
    explicit MakePage(AgencyController& controller, QWidget* parent = nullptr);

    // The scaffold for a goal: none when the trimmed goal is blank.
    static std::optional<QString> scaffold(const QString& goal);

    void buildScaffold();
    void continueInMoment();
    void keepGoal();
    void copyScaffold();
    // Takes the controller's seed, trimmed, into an empty editor; never overwrites typed text.
    void applySeed();

    // For tests.
    AgencyEditor* editor() const { return m_editor; }
    StyledButton* scaffoldButton() const { return m_build; }
    StyledButton* momentButton() const { return m_moment; }
    const std::optional<QString>& result() const { return m_result; }
    bool showsResult() const;

private:
    void refreshButtons();

    AgencyController& m_controller;
    AgencyEditor* m_editor = nullptr;
    StyledButton* m_build = nullptr;
    StyledButton* m_moment = nullptr;
    AgencyCard* m_resultCard = nullptr;
    QLabel* m_resultText = nullptr;
    std::optional<QString> m_result;
};

} // namespace wexora

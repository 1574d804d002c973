#pragma once

#include <QtWidgets/QScrollArea>

class QLabel;
class QVBoxLayout;

namespace wexora {

class AgencyController;
class AgencyEditor;
class AgencyLabel;
class StyledButton;

// The "我的想法" page: write an idea and save it, the saved ideas newest first with their dates, delete one,
// or hand one to the make page. The text being typed is the page's only state; the list follows the store.
class IdeasPage final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kIdeasColumnWidth = 840;

    explicit IdeasPage(AgencyController& controller, QWidget* parent = nullptr);

    // For tests: what a person types into and presses.
    AgencyEditor* editor() const { return m_editor; }
    StyledButton* saveButton() const { return m_save; }
    QString countText() const;
    bool showsEmptyState() const;
    // The rows in the list's order; each row carries the idea's text as "ideaText".
    QList<QWidget*> rows() const;
    void save();

private:
    void refreshList();
    void refreshSaveButton();

    AgencyController& m_controller;
    AgencyEditor* m_editor = nullptr;
    StyledButton* m_save = nullptr;
    AgencyLabel* m_count = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace wexora

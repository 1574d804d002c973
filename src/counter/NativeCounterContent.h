#pragma once

#include "design/DesignScope.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace wexora {

class CounterChip;
class CounterEdgeMeter;
class CounterSession;
class NativeCounterController;
class StyledButton;

// The counter panel's whole content over the controller and its session: the working panel (header, note,
// the draft with its blanks and red line, the adjust row, the footer with the fill button, the sharp warning)
// or, after a fill, the filled strip. It keeps nothing but what the user types into the blanks (`fills`) and
// follows every change of the controller and the session.
class NativeCounterContent : public DesignScope {
    Q_OBJECT

public:
    explicit NativeCounterContent(NativeCounterController& controller, QWidget* parent = nullptr);
    ~NativeCounterContent() override;

    // Shows what the controller and the session hold now.
    void refresh();

    // What the user typed per blank; an entry goes when it is applied.
    const QHash<QString, QString>& fills() const { return m_fills; }
    void setEntry(const QString& name, const QString& entry);
    // Puts the entry of a blank into the draft (nothing for a blank entry, which stays).
    void applyEntry(const QString& name);

    // What the panel shows, for tests and the layout.
    QString fillTitle() const;
    bool isFilledStripShown() const;
    QStringList placeholderRows() const { return m_placeholderNames; }

private:
    void buildWorkingPanel(QVBoxLayout* outer);
    void buildFilledStrip(QVBoxLayout* outer);
    void rebuildPlaceholderRows(const QStringList& names);
    void applyColours();

    NativeCounterController& m_controller;
    CounterSession& m_counter;
    QHash<QString, QString> m_fills;
    QStringList m_placeholderNames;

    QWidget* m_working = nullptr;
    QLabel* m_bolt = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_contextLine = nullptr;
    QLabel* m_modeText = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_draft = nullptr;
    QWidget* m_placeholders = nullptr;
    QVBoxLayout* m_placeholderLayout = nullptr;
    QWidget* m_redLine = nullptr;
    QLabel* m_redLineIcon = nullptr;
    QLabel* m_redLineText = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_failedText = nullptr;
    QWidget* m_adjust = nullptr;
    std::array<CounterChip*, 4> m_styleChips{};
    CounterChip* m_soften = nullptr;
    CounterEdgeMeter* m_meter = nullptr;
    CounterChip* m_sharpen = nullptr;
    CounterChip* m_rephrase = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_bulb = nullptr;
    QLabel* m_tip = nullptr;
    StyledButton* m_fill = nullptr;
    QWidget* m_sharpWarning = nullptr;
    QLabel* m_sharpIcon = nullptr;
    QLabel* m_sharpText = nullptr;

    QWidget* m_filled = nullptr;
    QLabel* m_filledNote = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_filledTitle = nullptr;
    QLabel* m_filledHint = nullptr;
    CounterChip* m_reopen = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_dismiss = nullptr;
};

} // namespace wexora

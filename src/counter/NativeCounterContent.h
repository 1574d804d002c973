#pragma once

#include "design/DesignScope.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace wexora {

class CounterChip;
class CounterEdgeMeter;
class CounterSession;
class NativeCounterController;
class StyledButton;

// The adjust row: the four style chips, then the edge controls (soften, meter, sharpen, next version). On one
// line when it fits the width, the edge controls at the trailing end; otherwise on two: the styles in a strip
// 32 high that scrolls sideways, the edge controls on the line below.
class CounterAdjustRow : public QWidget {
    Q_OBJECT

public:
    explicit CounterAdjustRow(QWidget* parent = nullptr);

    void addStyleChip(QWidget* chip);
    void addEdgeControl(QWidget* control);

    // The width the one-line arrangement needs.
    int oneLineWidth() const;
    bool isTwoLines() const { return width() < oneLineWidth(); }
    QWidget* styleStrip() const { return m_strip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int stylesWidth() const;
    int edgeWidth() const;
    int lineHeight() const;
    void arrange();

    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QList<QWidget*> m_styles;
    QList<QWidget*> m_edge;
};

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
    CounterAdjustRow* adjustRow() const { return m_adjust; }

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
    CounterAdjustRow* m_adjust = nullptr;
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

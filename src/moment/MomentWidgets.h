#pragma once

// The small views of the moment page: wrapped text in a palette colour, the header illustration, the dot
// pattern of the expression-preference card, and the editor card's toolbar and footer.

#include "backend/MomentMode.h"
#include "design/AgencyPalette.h"
#include "design/DesignWidget.h"
#include "design/FontWeight.h"
#include "design/Symbol.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <utility>

namespace wexora {

class AgencySegmented;
class MomentSession;
class StyledButton;

// Text in a palette colour, wrapped to its width, at most `maxLines` lines (0: no limit).
class MomentText : public DesignWidget {
    Q_OBJECT

public:
    using Role = QColor AgencyPalette::*;

    MomentText(const QString& text, double size, FontWeight weight, Role role, int maxLines = 0,
               QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setRole(Role role);
    void setSize(double size);
    // Kept on one line, elided; its width hint is the whole text.
    void setSingleLine(bool single);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    int measuredHeight(int width) const;
    // Forgets the measurements after a change of text, size or wrapping.
    void remeasure();

    QString m_text;
    double m_size;
    FontWeight m_weight;
    Role m_role;
    int m_maxLines;
    bool m_singleLine = false;
    // Layouts ask for the same few widths over and over while a page settles, and each answer lays the whole
    // text out: the last answers are kept (width, height), and the width of the text on one line.
    mutable std::array<std::pair<int, int>, 4> m_heights{};
    mutable std::size_t m_nextHeight = 0;
    mutable std::optional<int> m_advance;
};

// A symbol drawn in a palette colour, sized to its square.
class MomentSymbol : public DesignWidget {
    Q_OBJECT

public:
    MomentSymbol(Symbol symbol, double size, MomentText::Role role, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    double m_size;
    MomentText::Role m_role;
};

// The header illustration: glow, a dot field, a centre line and a row of signal bars.
class HomeSignal : public DesignWidget {
    Q_OBJECT

public:
    struct Bar {
        QRectF rect;
        bool accent = false;
        double opacity = 1;
    };
    static const QList<double>& standardHeights();
    // The bars for a canvas of that size, left to right.
    static QList<Bar> bars(double width, double height, const QList<double>& heights);
    static double rowWidth(qsizetype count);

    explicit HomeSignal(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The dots behind the expression-preference card, brightening towards the top right.
struct VoiceCardDots {
    struct Dot {
        QPointF centre;
        double opacity = 0;
    };
    static QList<Dot> dots(double width, double height);
    static QRectF glow(double width, double height);
    static void paint(QPainter& painter, const QRectF& rect, const AgencyPalette& palette);
};

// Small antialiased dots of one colour, each at its own opacity, as drawEllipse draws them. Where the painter
// only translates, each sub-pixel position is rasterised once into a tile that every dot there copies, so a
// field of hundreds of dots costs blits instead of hundreds of paths; any other transform draws each ellipse.
void paintDots(QPainter& painter, const QList<VoiceCardDots::Dot>& dots, double radius, const QColor& color);

// The mode switch and the paste button at the top of the editor card.
class MomentToolbar : public DesignWidget {
    Q_OBJECT

public:
    MomentToolbar(MomentSession& session, bool compact, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    AgencySegmented* modes() const { return m_modes; }
    StyledButton* pasteButton() const { return m_paste; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    MomentSession& m_session;
    bool m_compact;
    AgencySegmented* m_modes = nullptr;
    StyledButton* m_paste = nullptr;
};

// The lock note and the submit button at the bottom of the editor card.
class MomentFooter : public DesignWidget {
    Q_OBJECT

public:
    MomentFooter(MomentSession& session, bool compact, QWidget* parent = nullptr);
    void setCompact(bool compact);
    StyledButton* submitButton() const { return m_submit; }
    static QString submitText(MomentMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    MomentSession& m_session;
    bool m_compact;
    StyledButton* m_submit = nullptr;
};

} // namespace wexora

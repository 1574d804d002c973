#pragma once

#include "design/DesignWidget.h"
#include "design/Symbol.h"
#include "workspace/AgencyLabel.h"

#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace wexora {

// The head of a workspace page: its glyph, the 34-point title and one sentence under it.
class AgencyPageHeading final : public QWidget {
    Q_OBJECT

public:
    AgencyPageHeading(Symbol icon, const QString& title, const QString& intro, QWidget* parent = nullptr);

    QString title() const { return m_title->text(); }

private:
    AgencyLabel* m_title = nullptr;
};

// The frame every page shares: `body` holds one column at most `maxWidth` wide, leading-aligned, with the
// pages' margins (28) and spacing (18). Answers the column; the page sets `body` as its scroll area's widget.
struct AgencyPageColumn {
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
};
AgencyPageColumn agencyPageColumn(QWidget* body, int maxWidth);

// A page's scrolled body, on the palette's canvas colour.
class AgencyPageCanvas final : public DesignWidget {
public:
    using DesignWidget::DesignWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A surface-filled rounded rectangle with a stroke hairline inside its edge; lay content out on it.
class AgencySurfaceFrame final : public DesignWidget {
public:
    explicit AgencySurfaceFrame(double radius, QWidget* parent = nullptr) : DesignWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// A card's title (17, semibold, ink).
AgencyLabel* agencyPanelTitle(const QString& text, QWidget* parent);
// A field's label (12, semibold, muted).
AgencyLabel* agencyFieldLabel(const QString& text, QWidget* parent);

} // namespace wexora

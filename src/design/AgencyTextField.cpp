#include "design/AgencyTextField.h"

#include "design/AgencyEditor.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

namespace wexora {

namespace {
constexpr double kTextFieldRadius = 8;
} // namespace

AgencyTextField::AgencyTextField(const QString& placeholder, QWidget* parent)
    : DesignWidget(parent), m_field(new QLineEdit(this))
{
    // Qt's field draws only its text: no frame, no background, no focus rectangle.
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->setFont(designFont(14));
    m_field->setPlaceholderText(placeholder);
    m_field->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_field);
    setMinimumHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_field, &QLineEdit::textChanged, this, &AgencyTextField::textChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &AgencyTextField::submitted);
}

QString AgencyTextField::text() const
{
    return m_field->text();
}

void AgencyTextField::setText(const QString& text)
{
    if (text != m_field->text())
        m_field->setText(text);
}

bool AgencyTextField::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovering = event->type() == QEvent::Enter;
        update();
    }
    return DesignWidget::event(event);
}

bool AgencyTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return DesignWidget::eventFilter(watched, event);
}

void AgencyTextField::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    if (m_field->palette().color(QPalette::Text) != p.ink) {
        QPalette native = m_field->palette();
        native.setColor(QPalette::Text, p.ink);
        native.setColor(QPalette::PlaceholderText, p.soft);
        native.setColor(QPalette::Highlight, p.ink);
        native.setColor(QPalette::HighlightedText, p.canvas);
        m_field->setPalette(native);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    fillContinuous(painter, box, kTextFieldRadius, p.editor);
    strokeInside(painter, box, kTextFieldRadius,
                 AgencyEditor::borderColor(AgencyEditor::Style::textarea, m_focused, m_hovering, p));
}

} // namespace wexora

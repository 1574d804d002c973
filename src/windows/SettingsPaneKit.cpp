#include "windows/SettingsPaneKit.h"

#include "design/ButtonStyle.h"
#include "design/ContinuousShape.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

SettingsDangerButton::SettingsDangerButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] {
        updateGeometry();
        update();
    });
}

QSize SettingsDangerButton::sizeHint() const
{
    const ButtonLook look = buttonLook(ButtonStyle::skinSecondary, DesignScope::environmentOf(this), true, false);
    const QFontMetricsF metrics(look.font);
    return QSize(qCeil(metrics.horizontalAdvance(text()) + 2 * look.paddingH),
                 qCeil(qMax(look.minHeight, metrics.height())));
}

void SettingsDangerButton::paintEvent(QPaintEvent*)
{
    const DesignEnvironment& environment = DesignScope::environmentOf(this);
    const ButtonLook look = buttonLook(ButtonStyle::skinSecondary, environment, isEnabled(), isDown());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    QColor fill = look.fill;
    fill.setAlphaF(static_cast<float>(fill.alphaF() * look.fillOpacity));
    fillContinuous(painter, rect(), look.radius, fill);
    if (look.borderCentered)
        strokeCentered(painter, rect(), look.radius, look.border);
    else
        strokeInside(painter, rect(), look.radius, look.border);
    painter.setFont(look.font);
    painter.setPen(environment.palette.danger);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

SettingsRow* settingsPaneRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control)
{
    return new SettingsRow(new SettingsRowLabel(title, subtitle), control);
}

} // namespace wexora

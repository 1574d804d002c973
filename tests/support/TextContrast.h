#pragma once

// Reading text contrast off a rendered image (widget tests only: it needs Qt Widgets).

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <cmath>
#include <functional>

namespace wexora::contrast {

// WCAG 2 relative luminance and contrast ratio of two opaque colours.
inline double relativeLuminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

inline double ratio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QRgb mostCommon(const QHash<QRgb, int>& counts)
{
    QRgb colour = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            colour = it.key();
        }
    }
    return colour;
}

// The text of Qt's labels and buttons; `more` adds widgets that draw text of their own.
inline QString widgetText(const QWidget* widget, const std::function<QString(const QWidget*)>& more = {})
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return more ? more(widget) : QString();
}

// Every enabled, wholly shown text widget under `root` whose strongest pixel in `image` (a rendering of
// `root`, opaque) stands less than `minimum`:1 against the colour most of its own area has, described.
inline QStringList faintTexts(const QWidget& root, const QImage& image, double minimum = 4.5,
                              const std::function<QString(const QWidget*)>& more = {})
{
    QStringList faint;
    const qreal scale = image.devicePixelRatio();
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        const QString text = widgetText(widget, more);
        if (text.trimmed().isEmpty() || !widget->isVisible() || !widget->isEnabled())
            continue;
        if (widget->window() != root.window())
            continue;
        // Only what is wholly in view: a row cut by a scroll area may show its frame without its text.
        if (widget->visibleRegion().boundingRect() != widget->rect())
            continue;
        const QRect area =
            QRect(widget->mapTo(&root, QPoint()) * scale, widget->size() * scale).intersected(image.rect());
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[image.pixel(x, y) | 0xff000000u];
        }
        const QRgb background = mostCommon(counts);
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, ratio(it.key(), background));
        if (best < minimum) {
            faint.append(QStringLiteral("%1 (%2:1 on %3)")
                             .arg(text.left(20))
                             .arg(best, 0, 'f', 2)
                             .arg(QColor(background).name()));
        }
    }
    return faint;
}

} // namespace wexora::contrast

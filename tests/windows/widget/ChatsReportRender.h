#pragma once

#include "design/AgencyAppearance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace wexora {

// Where the windows' widget tests leave their renders.
inline QString chatsReportRenderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WINDOWS_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline QString chatsReportAppearanceName(AgencyAppearance appearance)
{
    return appearance == AgencyAppearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The widget drawn at twice the scale, as on a HiDPI screen.
inline QImage chatsReportGrab(QWidget& widget)
{
    QCoreApplication::sendPostedEvents();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    widget.render(&painter);
    painter.end();
    return image;
}

} // namespace wexora

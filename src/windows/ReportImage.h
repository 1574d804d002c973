#pragma once

#include "stores/StatsStore.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace wexora {

struct AgencyPalette;

namespace report {

inline constexpr double kImageContentWidth = 560;
inline constexpr double kImageMargin = 24;
inline constexpr double kImageScale = 2;

// The card on the palette's canvas, 560 points wide with a 24-point margin, at twice the scale: 1216 pixels wide.
QImage renderImage(const StatsStore::Day& day, bool anonymized, const AgencyPalette& palette);
// PNG bytes of the image; none when it cannot be encoded.
std::optional<QByteArray> encodePng(const QImage& image);
// Writes the bytes to `path`, replacing a file there whole, and answers the line to show: "已保存：" and the
// file's name, or "保存失败：" and the system's reason.
QString writeImage(const QByteArray& png, const QString& path);

} // namespace report
} // namespace wexora

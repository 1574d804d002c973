#include "windows/ReportImage.h"

#include "design/AgencyPalette.h"
#include "platform/FileIo.h"
#include "windows/ReportCard.h"
#include "windows/ReportFigures.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include <array>
#include <cmath>
#include <cstring>

namespace wexora::report {

QImage renderImage(const StatsStore::Day& day, bool anonymized, const AgencyPalette& palette)
{
    const double cardHeight = ReportCard::height(kImageContentWidth, day, anonymized);
    const QSizeF logical(kImageContentWidth + kImageMargin * 2, std::ceil(cardHeight) + kImageMargin * 2);
    const QSize pixels(qRound(logical.width() * kImageScale), qRound(logical.height() * kImageScale));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(kImageScale);
    image.fill(palette.canvas);
    QPainter painter(&image);
    ReportCard::paint(painter, QRectF(kImageMargin, kImageMargin, kImageContentWidth, cardHeight), day, anonymized,
                      palette);
    painter.end();
    return image;
}

namespace {

quint32 reportCrc32(const QByteArray& bytes, qsizetype from)
{
    static const auto table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = from; i < bytes.size(); ++i)
        crc = table[(crc ^ static_cast<uchar>(bytes[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void reportAppendBigEndian(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void reportAppendChunk(QByteArray& out, const char* type, QByteArrayView data)
{
    reportAppendBigEndian(out, static_cast<quint32>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    reportAppendBigEndian(out, reportCrc32(out, start));
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& image)
{
    // The card is opaque: eight-bit RGB rows, each against the row above ("up" filter), deflated at the fastest
    // level. The plain canvas and the cards' flat fills then cost next to nothing, which keeps the save quick.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0)
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(rgb.width()) * 3;
    QByteArray rows(rgb.height() * (rowBytes + 1), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(rows.data());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        const uchar* above = y > 0 ? rgb.constScanLine(y - 1) : nullptr;
        *out++ = above ? 2 : 0;
        if (above) {
            for (qsizetype i = 0; i < rowBytes; ++i)
                out[i] = static_cast<uchar>(line[i] - above[i]);
        } else {
            std::memcpy(out, line, static_cast<size_t>(rowBytes));
        }
        out += rowBytes;
    }
    // qCompress gives a zlib stream after a four-byte length, which PNG does not want.
    const QByteArray compressed = qCompress(rows, 1);
    if (compressed.size() <= 4)
        return std::nullopt;

    QByteArray header;
    reportAppendBigEndian(header, static_cast<quint32>(rgb.width()));
    reportAppendBigEndian(header, static_cast<quint32>(rgb.height()));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(compressed.size() + 64);
    reportAppendChunk(png, "IHDR", header);
    reportAppendChunk(png, "IDAT", QByteArrayView(compressed).sliced(4));
    reportAppendChunk(png, "IEND", {});
    return png;
}

QString writeImage(const QByteArray& png, const QString& path)
{
    const auto saved = files::saveUserDocument(path, png);
    return saved ? kSavedPrefix + QFileInfo(path).fileName() : kFailedPrefix + saved.error();
}

} // namespace wexora::report

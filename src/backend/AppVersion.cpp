#include "backend/AppVersion.h"

#include "platform/AppInfo.h"

namespace wexora {

QString currentAppVersion(const AppInfo& info)
{
    const QVariant value = info.value(AppInfo::kShortVersion);
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("0");
    return value.toString();
}

namespace {

qint64 componentValue(QStringView piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
        return 0;
    // Accumulate towards the sign so that the lowest 64-bit value still fits.
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (negative) {
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                return 0;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return 0;
            value = value * 10 + digit;
        }
    }
    return value;
}

} // namespace

QList<qint64> versionComponents(const QString& version)
{
    QList<qint64> components;
    for (const QStringView piece : QStringView(version).split(u'.', Qt::SkipEmptyParts))
        components.append(componentValue(piece));
    return components;
}

bool isOlderVersion(const QString& a, const QString& b)
{
    const QList<qint64> left = versionComponents(a);
    const QList<qint64> right = versionComponents(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

} // namespace wexora

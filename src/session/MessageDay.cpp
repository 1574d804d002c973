#include "session/MessageDay.h"

#include "base/TextUnits.h"

#include <QtCore/QRegularExpression>

namespace wexora {

std::optional<QString> normalizedDay(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    QString text = text::trimmedWhitespaceAndNewlines(*raw);
    if (text.isEmpty() || text::characterCount(text) > 32)
        return std::nullopt;
    static const QRegularExpression time(QStringLiteral(
        "(上午|下午|中午|晚上|凌晨|早上|傍晚|AM|PM|am|pm)?\\s*\\d{1,2}:\\d{2}(:\\d{2})?\\s*(AM|PM|am|pm)?"));
    const bool hadTime = text.contains(time);
    text = text::trimmedWhitespaceAndNewlines(QString(text).remove(time));
    if (text.isEmpty())
        return hadTime ? std::optional<QString>(QStringLiteral("今天")) : std::nullopt;
    static const QRegularExpression day(QStringLiteral(
        "^(今天|昨天|前天|星期[一二三四五六日天]|周[一二三四五六日天]|Today|Yesterday|\\d{1,2}月\\d{1,2}日|"
        "\\d{4}年\\d{1,2}月\\d{1,2}日|\\d{4}[/\\-.]\\d{1,2}[/\\-.]\\d{1,2}|\\d{1,2}[/\\-]\\d{1,2})$"));
    if (!day.match(text).hasMatch())
        return std::nullopt;
    if (text == QLatin1String("Today"))
        return QStringLiteral("今天");
    if (text == QLatin1String("Yesterday"))
        return QStringLiteral("昨天");
    return text;
}

} // namespace wexora

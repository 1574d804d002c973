#include "chatapps/ConversationDays.h"

#include "base/Regex.h"
#include "base/TextUnits.h"

namespace wexora {

namespace {

const Regex& timeOfDayPattern()
{
    static const Regex pattern = requireRegex(
        u"(上午|下午|中午|晚上|凌晨|早上|傍晚|AM|PM|am|pm)?\\s*\\d{1,2}:\\d{2}(:\\d{2})?\\s*(AM|PM|am|pm)?");
    return pattern;
}

const Regex& dayPattern()
{
    static const Regex pattern = requireRegex(
        u"^(今天|昨天|前天|星期[一二三四五六日天]|周[一二三四五六日天]|Today|Yesterday|\\d{1,2}月\\d{1,2}日|"
        u"\\d{4}年\\d{1,2}月\\d{1,2}日|\\d{4}[/\\-.]\\d{1,2}[/\\-.]\\d{1,2}|\\d{1,2}[/\\-]\\d{1,2})$");
    return pattern;
}

QString speaker(const ContextLine& line)
{
    if (line.direction == MessageDirection::outgoing) {
        return QStringLiteral("我");
    }
    if (line.sender && !line.sender->isEmpty()) {
        return *line.sender;
    }
    return QStringLiteral("对方");
}

QString separator(const QString& label)
{
    return QStringLiteral("— ") + label + QStringLiteral(" —");
}

} // namespace

std::optional<QString> normalizedDay(const std::optional<QString>& raw)
{
    if (!raw) {
        return std::nullopt;
    }
    const QString trimmed = text::trimmedWhitespaceAndNewlines(*raw);
    if (trimmed.isEmpty() || text::characterCount(trimmed) > 32) {
        return std::nullopt;
    }
    const bool hadTime = timeOfDayPattern().matchesIn(trimmed);
    const QString rest = text::trimmedWhitespaceAndNewlines(timeOfDayPattern().replaceAll(trimmed, u""));
    if (rest.isEmpty()) {
        return hadTime ? std::optional<QString>(QStringLiteral("今天")) : std::nullopt;
    }
    if (!dayPattern().matchesWhole(rest)) {
        return std::nullopt;
    }
    if (rest == QStringLiteral("Today")) {
        return QStringLiteral("今天");
    }
    if (rest == QStringLiteral("Yesterday")) {
        return QStringLiteral("昨天");
    }
    return rest;
}

void fillDaysForward(QList<ContextLine>& lines)
{
    std::optional<QString> current;
    for (ContextLine& line : lines) {
        if (line.day) {
            current = line.day;
        } else {
            line.day = current;
        }
    }
}

QStringList earlierLines(const ContextLine& target, const QList<ContextLine>& before, int limit)
{
    const qsizetype n = std::max(limit - 1, 0);
    QList<ContextLine> all = before;
    all.append(target);
    fillDaysForward(all);
    const std::optional<QString> targetDay = all.last().day;
    all.removeLast();
    const QList<ContextLine>& lines = all;

    const auto render = [](const ContextLine& line) { return speaker(line) + QStringLiteral("：") + line.text; };
    const bool anyLabel =
        std::any_of(lines.begin(), lines.end(), [](const ContextLine& l) { return l.day.has_value(); });
    QStringList result;
    if (!anyLabel && !targetDay) {
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - n); i < lines.size(); ++i) {
            result.append(render(lines[i]));
        }
        return result;
    }
    qsizetype runStart = lines.size();
    while (runStart > 0 && lines[runStart - 1].day == targetDay) {
        --runStart;
    }
    const qsizetype runLength = lines.size() - runStart;
    const qsizetype from =
        runLength >= 5 ? std::max(runStart, lines.size() - n) : std::max<qsizetype>(0, lines.size() - n);
    if (from >= lines.size()) {
        return result;
    }
    for (qsizetype i = from; i < lines.size(); ++i) {
        const ContextLine& line = lines[i];
        if (i == from) {
            if (line.day != targetDay) {
                result.append(separator(line.day.value_or(QStringLiteral("更早"))));
            }
        } else if (line.day != lines[i - 1].day) {
            result.append(separator(line.day.value_or(QStringLiteral("更早"))));
        }
        result.append(render(line));
    }
    if (targetDay && lines.last().day != targetDay) {
        result.append(separator(*targetDay));
    }
    return result;
}

} // namespace wexora

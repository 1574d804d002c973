#include "windows/ReportFigures.h"

#include "design/SkinCopy.h"

#include <algorithm>
#include <limits>

namespace wexora::report {

std::optional<Busiest> busiestChat(const StatsStore::Day& day)
{
    std::optional<Busiest> best;
    for (auto it = day.thornsByChat.cbegin(); it != day.thornsByChat.cend(); ++it) {
        if (it.value() < 1)
            continue;
        if (!best || it.value() > best->count)
            best = Busiest{.chat = it.key(), .count = it.value()};
    }
    return best;
}

std::optional<int> busiestHour(const StatsStore::Day& day)
{
    std::optional<int> best;
    qint64 bestCount = 0;
    for (auto it = day.thornsByHour.cbegin(); it != day.thornsByHour.cend(); ++it) {
        if (it.key() < 0 || it.key() > 23 || it.value() < 1)
            continue;
        if (!best || it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

QString hourRange(int hour)
{
    return QStringLiteral("%1:00–%2:00").arg(hour).arg(hour + 1);
}

QString anonymizedName(const QString& name)
{
    return name.contains(QStringLiteral("群")) ? QStringLiteral("某个群") : QStringLiteral("某位领导");
}

qint64 totalThorns(const StatsStore::Day& day)
{
    qint64 total = 0;
    for (const qint64 count : day.thornsByChat) {
        if (count > 0 && __builtin_add_overflow(total, count, &total))
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

QString heroLine(qint64 total)
{
    return SkinCopy::agency().reportHero(total);
}

QList<ReportTile> statTiles(const StatsStore::Day& day, bool anonymized)
{
    const QString unit = SkinCopy::agency().unit;
    const QString times = QStringLiteral(" 次");
    const qint64 rants = std::max<qint64>(0, day.rantsSent);
    const qint64 peeks = std::max<qint64>(0, day.peeks);
    QList<ReportTile> tiles;
    tiles.append({.title = QStringLiteral("回击"),
                  .value = QString::number(rants) + times,
                  .caption = rants < 1 ? QStringLiteral("今天没开火") : QStringLiteral("全部守住红线")});
    const std::optional<Busiest> chat = busiestChat(day);
    tiles.append({.title = QStringLiteral("最多") + unit + QStringLiteral("的"),
                  .value = !chat        ? kNone
                           : anonymized ? anonymizedName(chat->chat)
                                        : chat->chat,
                  .caption = chat ? QString::number(chat->count) + QLatin1Char(' ') + unit : QString()});
    const std::optional<int> hour = busiestHour(day);
    tiles.append({.title = QStringLiteral("最密集的时段"), .value = hour ? hourRange(*hour) : kNone, .caption = {}});
    tiles.append({.title = QStringLiteral("擦开看原文"),
                  .value = QString::number(peeks) + times,
                  .caption = peeks < 1 ? QStringLiteral("一眼没看") : QStringLiteral("看过，也就放下了")});
    return tiles;
}

QString imageFileName()
{
    return SkinCopy::agency().reportTitle + QStringLiteral(".png");
}

} // namespace wexora::report

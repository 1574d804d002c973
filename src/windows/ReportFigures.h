#pragma once

#include "stores/StatsStore.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One statistic tile of the day's report card.
struct ReportTile {
    QString title;
    QString value;
    QString caption; // empty: no caption line

    bool operator==(const ReportTile&) const = default;
};

namespace report {

inline const QString kNone = QStringLiteral("—");
inline const QString kBadgeHeading = QStringLiteral("今日称号");
inline const QString kSaveButton = QStringLiteral("存成图片");
inline const QString kAnonymizedOn = QStringLiteral("存图时人名会换成“某位领导”");
inline const QString kAnonymizedOff = QStringLiteral("存图时会显示真实人名");
inline const QString kSavedPrefix = QStringLiteral("已保存：");
inline const QString kFailedPrefix = QStringLiteral("保存失败：");

struct Busiest {
    QString chat;
    qint64 count = 0;
};
// The chat with most thorns (the first met among equals); none for an empty day. Counts below 1 never win:
// a damaged record must not name a chat as busy.
std::optional<Busiest> busiestChat(const StatsStore::Day& day);
// The hour of the day with most thorns, the same way; hours outside 0–23 are skipped.
std::optional<int> busiestHour(const StatsStore::Day& day);
// "14:00–15:00"; hour 0 reads "0:00–1:00".
QString hourRange(int hour);
// What a saved image shows instead of a chat's name.
QString anonymizedName(const QString& name);
// The day's thorns as the card counts them: the sum of the chats' counts, where a damaged (negative) count
// adds nothing; saturating.
qint64 totalThorns(const StatsStore::Day& day);
// The hero line under the total: "3 处冲击，全部挡在罩外".
QString heroLine(qint64 total);
// The four tiles in reading order: 回击, 最多处的, 最密集的时段, 擦开看原文. A damaged negative count of rants or
// peeks reads as 0.
QList<ReportTile> statTiles(const StatsStore::Day& day, bool anonymized);
// The default file name of a saved image.
QString imageFileName();

} // namespace report
} // namespace wexora

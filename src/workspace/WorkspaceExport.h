#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

class QWidget;

namespace wexora {

class AgencyStore;

namespace workspace_export {
inline const QString kFileName = QStringLiteral("wexora-我的内容.json");
inline const QString kDone = QStringLiteral("已导出");
inline const QString kFailedPrefix = QStringLiteral("导出失败：");
} // namespace workspace_export

// Writes the store's export to `path`, replacing the file whole. Answers the toast to show: "已导出", or
// "导出失败：" with the system's reason; none when there was nothing to export.
std::optional<QString> writeContentExport(AgencyStore& store, const QString& path);

// Asks where an export goes (a save dialog titled `title` proposing `fileName` in the documents folder, JSON
// only) without blocking; `chosen` runs with the path once the user picked one, and not at all when they cancel.
void chooseExportLocation(QWidget* parent, const QString& title, const QString& fileName,
                          std::function<void(const QString& path)> chosen);

} // namespace wexora

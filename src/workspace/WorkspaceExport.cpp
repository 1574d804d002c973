#include "workspace/WorkspaceExport.h"

#include "platform/FileIo.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

#include <cstring>

namespace wexora {

std::optional<QString> writeContentExport(const AgencyStore& store, const QString& path)
{
    const std::optional<QByteArray> data = store.exportData();
    if (!data)
        return std::nullopt;
    // The user's own file, readable as any document they save.
    const auto written = files::replaceFile(path, *data, 0644);
    if (written)
        return workspace_export::kDone;
    return workspace_export::kFailedPrefix + QString::fromLocal8Bit(std::strerror(written.error().error.value()));
}

void chooseExportLocation(QWidget* parent, std::function<void(const QString& path)> chosen)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog =
        new QFileDialog(parent, QStringLiteral("导出数据"),
                        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(workspace_export::kFileName),
                        QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty() && chosen)
            chosen(path);
    });
    dialog->open();
}

} // namespace wexora

#include "workspace/WorkspaceExport.h"

#include "platform/FileIo.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

namespace wexora {

std::optional<QString> writeContentExport(AgencyStore& store, const QString& path)
{
    const std::optional<QByteArray> data = store.exportData();
    if (!data)
        return std::nullopt;
    const auto saved = files::saveUserDocument(path, *data);
    return saved ? workspace_export::kDone : workspace_export::kFailedPrefix + saved.error();
}

void chooseExportLocation(QWidget* parent, const QString& title, const QString& fileName,
                          std::function<void(const QString& path)> chosen)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(parent, title, QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(fileName),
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

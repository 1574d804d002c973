#pragma once

#include "platform/Pasteboard.h"

#include <QtCore/QObject>

#include <functional>

namespace wexora {

// The pasteboard over the desktop clipboard. The clipboard has no change count, so this layer keeps
// one: every change it sees (its own writes and other applications' alike) adds one. Main thread only.
class ClipboardPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit ClipboardPasteboard(QObject* parent = nullptr);

    qint64 changeCount() const override;
    QList<PasteboardItem> items() const override;
    qint64 clearContents() override;
    bool setString(const QString& text) override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    std::optional<QString> string() const override;

private:
    // Runs one write of ours and counts it once, however the clipboard signals it.
    void ownWrite(const std::function<void()>& write);

    // Counts our writes and every change signalled by somebody else.
    qint64 m_changeCount = 0;
    // Set while one of our writes runs, so its own change signal is not counted twice.
    int m_pendingOwnSignals = 0;
};

} // namespace wexora

#pragma once

#include "platform/Pasteboard.h"

#include <mutex>

namespace wexora {

// A pasteboard in memory, for tests and the simulated desktop. Writes can be made to fail.
class MemoryPasteboard final : public Pasteboard {
public:
    void setRefusesWrites(bool refuses);

    qint64 changeCount() const override;
    QList<PasteboardItem> items() const override;
    qint64 clearContents() override;
    bool setString(const QString& text) override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    std::optional<QString> string() const override;

private:
    mutable std::mutex m_mutex;
    QList<PasteboardItem> m_items;
    qint64 m_changeCount = 0;
    bool m_refusesWrites = false;
};

} // namespace wexora

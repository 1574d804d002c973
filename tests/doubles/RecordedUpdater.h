#pragma once

#include "platform/Updater.h"

#include <QList>
#include <utility>

namespace wexora {

// Updater for tests: a scripted automatic-check setting, every call recorded.
class RecordedUpdater final : public Updater {
    Q_OBJECT

public:
    explicit RecordedUpdater(bool automaticChecks = true, QObject* parent = nullptr)
        : Updater(parent), m_automaticChecks(automaticChecks)
    {}

    void start() override { ++m_starts; }
    bool automaticallyChecksForUpdates() const override { return m_automaticChecks; }
    void setAutomaticUpdates(bool checks, bool downloads) override
    {
        m_automaticChecks = checks;
        m_settings.append({checks, downloads});
    }
    void checkForUpdates() override { ++m_checks; }

    int starts() const { return m_starts; }
    int checks() const { return m_checks; }
    // Every (checks, downloads) pair set, in order.
    const QList<std::pair<bool, bool>>& settings() const { return m_settings; }

private:
    bool m_automaticChecks;
    int m_starts = 0;
    int m_checks = 0;
    QList<std::pair<bool, bool>> m_settings;
};

} // namespace wexora

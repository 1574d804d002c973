#include "platform/SystemLog.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>

#include <list>
#include <memory>
#include <mutex>

namespace wexora {

struct QtSystemLog::Categories {
    struct Entry {
        // QLoggingCategory keeps only the pointer to its name, so the bytes live next to it.
        QByteArray name;
        std::unique_ptr<QLoggingCategory> category;
    };
    std::mutex mutex;
    std::list<Entry> entries; // stable addresses
    QHash<QString, QLoggingCategory*> byName;
};

QtSystemLog::QtSystemLog(QString subsystem)
    : m_subsystem(std::move(subsystem)), m_categories(std::make_unique<Categories>())
{}

QtSystemLog::~QtSystemLog() = default;

QtSystemLog& QtSystemLog::shared()
{
    static QtSystemLog* const instance = new QtSystemLog(); // never destroyed on purpose
    return *instance;
}

void QtSystemLog::write(const QString& category, SystemLogLevel level, const QString& message)
{
    QLoggingCategory* target = nullptr;
    {
        std::lock_guard lock(m_categories->mutex);
        target = m_categories->byName.value(category);
        if (!target) {
            auto& entry = m_categories->entries.emplace_back();
            entry.name = (m_subsystem + QLatin1Char('.') + category).toUtf8();
            entry.category = std::make_unique<QLoggingCategory>(entry.name.constData());
            target = entry.category.get();
            m_categories->byName.insert(category, target);
        }
    }
    const QLoggingCategory& cat = *target;
    switch (level) {
    case SystemLogLevel::debug:
        qCDebug(cat, "%s", qUtf8Printable(message));
        break;
    case SystemLogLevel::info:
        qCInfo(cat, "%s", qUtf8Printable(message));
        break;
    case SystemLogLevel::warning:
        qCWarning(cat, "%s", qUtf8Printable(message));
        break;
    case SystemLogLevel::error:
        qCCritical(cat, "%s", qUtf8Printable(message));
        break;
    }
}

void CapturingSystemLog::write(const QString& category, SystemLogLevel level, const QString& message)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({category, level, message});
}

std::vector<CapturingSystemLog::Entry> CapturingSystemLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

} // namespace wexora

#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace wexora {

enum class SystemLogLevel { debug, info, warning, error };

// The platform's unified log: one logger per category.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(const QString& category, SystemLogLevel level, const QString& message) = 0;
};

// One QLoggingCategory per category, named "<subsystem>.<category>", created on first use and kept for the
// object's lifetime; the message is written as given, at the matching Qt message type (error → critical).
// shared() is never destroyed, so logging stays safe while static objects are torn down at exit.
class QtSystemLog final : public SystemLog {
public:
    explicit QtSystemLog(QString subsystem = QStringLiteral("ai.torvix.Quendlewarrow"));
    ~QtSystemLog() override;
    void write(const QString& category, SystemLogLevel level, const QString& message) override;
    static QtSystemLog& shared();

private:
    struct Categories;
    QString m_subsystem;
    std::unique_ptr<Categories> m_categories;
};

// Keeps every entry for tests to inspect. Thread-safe.
class CapturingSystemLog final : public SystemLog {
public:
    struct Entry {
        QString category;
        SystemLogLevel level;
        QString message;
    };
    void write(const QString& category, SystemLogLevel level, const QString& message) override;
    std::vector<Entry> entries() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace wexora

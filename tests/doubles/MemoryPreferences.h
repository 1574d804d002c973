#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <optional>

namespace wexora {

// Domains kept in memory; several MemoryPreferences over one backing see each other's writes,
// which lets a test "restart" a store over the same data. Thread-safe; stores what it is given (the
// MemoryPreferences in front of it validates).
class MemoryPreferencesBacking {
public:
    std::optional<QVariantMap> domain(const QString& name) const;
    void setDomain(const QString& name, const QVariantMap& contents);
    void setValue(const QString& domain, const QString& key, const QVariant& value);
    void removeValue(const QString& domain, const QString& key);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QVariantMap> m_domains;
};

// Validates like FilePreferences (names, keys, property-list values) so tests see the same refusals.
class MemoryPreferences final : public Preferences {
public:
    explicit MemoryPreferences(QString domain = QStringLiteral("test"), QString standardDomain = QString(),
                               std::shared_ptr<MemoryPreferencesBacking> backing = nullptr);

    QString domainName() const override;
    bool isStandard() const override;
    QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    QVariantMap dictionary() const override;
    std::optional<QVariantMap> persistentDomain(const QString& name) const override;
    bool setPersistentDomain(const QString& name, const QVariantMap& contents) override;

    std::shared_ptr<MemoryPreferencesBacking> backing() const { return m_backing; }

private:
    QString m_domain;
    QString m_standardDomain;
    std::shared_ptr<MemoryPreferencesBacking> m_backing;
};

} // namespace wexora

#include "doubles/MemoryPreferences.h"

#include "platform/PropertyList.h"

namespace wexora {

std::optional<QVariantMap> MemoryPreferencesBacking::domain(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_domains.constFind(name);
    if (it == m_domains.cend())
        return std::nullopt;
    return it.value();
}

void MemoryPreferencesBacking::setDomain(const QString& name, const QVariantMap& contents)
{
    std::lock_guard lock(m_mutex);
    m_domains.insert(name, contents);
}

void MemoryPreferencesBacking::setValue(const QString& domain, const QString& key, const QVariant& value)
{
    std::lock_guard lock(m_mutex);
    m_domains[domain].insert(key, value);
}

void MemoryPreferencesBacking::removeValue(const QString& domain, const QString& key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_domains.find(domain);
    if (it != m_domains.end())
        it.value().remove(key);
}

MemoryPreferences::MemoryPreferences(QString domain, QString standardDomain,
                                     std::shared_ptr<MemoryPreferencesBacking> backing)
    : m_domain(std::move(domain)),
      m_standardDomain(std::move(standardDomain)),
      m_backing(backing ? std::move(backing) : std::make_shared<MemoryPreferencesBacking>())
{}

QString MemoryPreferences::domainName() const
{
    return m_domain;
}

bool MemoryPreferences::isStandard() const
{
    return !m_standardDomain.isEmpty() && m_domain == m_standardDomain;
}

QVariant MemoryPreferences::value(const QString& key) const
{
    const auto contents = m_backing->domain(m_domain);
    return contents ? contents->value(key) : QVariant();
}

bool MemoryPreferences::setValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty() || !isValidDomainName(m_domain))
        return false;
    auto normalized = plist::normalized(value);
    if (!normalized)
        return false;
    m_backing->setValue(m_domain, key, *normalized);
    return true;
}

void MemoryPreferences::removeValue(const QString& key)
{
    m_backing->removeValue(m_domain, key);
}

QVariantMap MemoryPreferences::dictionary() const
{
    return m_backing->domain(m_domain).value_or(QVariantMap());
}

std::optional<QVariantMap> MemoryPreferences::persistentDomain(const QString& name) const
{
    if (!isValidDomainName(name))
        return std::nullopt;
    return m_backing->domain(name);
}

bool MemoryPreferences::setPersistentDomain(const QString& name, const QVariantMap& contents)
{
    if (!isValidDomainName(name))
        return false;
    QVariantMap normalized;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        auto value = plist::normalized(it.value());
        if (it.key().isEmpty() || !value)
            return false;
        normalized.insert(it.key(), std::move(*value));
    }
    m_backing->setDomain(name, normalized);
    return true;
}

} // namespace wexora

#include "platform/MemoryPreferences.h"

#include "platform/PropertyList.h"

namespace wexora {

std::optional<QVariantMap> MemoryPreferencesBacking::domain(const QString& name) const {
    std::lock_guard lock(mutex_);
    const auto it = domains_.constFind(name);
    if (it == domains_.cend())
        return std::nullopt;
    return it.value();
}

void MemoryPreferencesBacking::setDomain(const QString& name, const QVariantMap& contents) {
    std::lock_guard lock(mutex_);
    domains_.insert(name, contents);
}

void MemoryPreferencesBacking::setValue(const QString& domain, const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    domains_[domain].insert(key, value);
}

void MemoryPreferencesBacking::removeValue(const QString& domain, const QString& key) {
    std::lock_guard lock(mutex_);
    const auto it = domains_.find(domain);
    if (it != domains_.end())
        it.value().remove(key);
}

MemoryPreferences::MemoryPreferences(QString domain, QString standardDomain,
                                     std::shared_ptr<MemoryPreferencesBacking> backing)
    : domain_(std::move(domain)),
      standardDomain_(std::move(standardDomain)),
      backing_(backing ? std::move(backing) : std::make_shared<MemoryPreferencesBacking>()) {}

QString MemoryPreferences::domainName() const {
    return domain_;
}

bool MemoryPreferences::isStandard() const {
    return !standardDomain_.isEmpty() && domain_ == standardDomain_;
}

QVariant MemoryPreferences::value(const QString& key) const {
    const auto contents = backing_->domain(domain_);
    return contents ? contents->value(key) : QVariant();
}

bool MemoryPreferences::setValue(const QString& key, const QVariant& value) {
    if (key.isEmpty() || !isValidDomainName(domain_))
        return false;
    auto normalized = plist::normalized(value);
    if (!normalized)
        return false;
    backing_->setValue(domain_, key, *normalized);
    return true;
}

void MemoryPreferences::removeValue(const QString& key) {
    backing_->removeValue(domain_, key);
}

QVariantMap MemoryPreferences::dictionary() const {
    return backing_->domain(domain_).value_or(QVariantMap());
}

std::optional<QVariantMap> MemoryPreferences::persistentDomain(const QString& name) const {
    if (!isValidDomainName(name))
        return std::nullopt;
    return backing_->domain(name);
}

bool MemoryPreferences::setPersistentDomain(const QString& name, const QVariantMap& contents) {
    if (!isValidDomainName(name))
        return false;
    QVariantMap normalized;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        auto value = plist::normalized(it.value());
        if (it.key().isEmpty() || !value)
            return false;
        normalized.insert(it.key(), std::move(*value));
    }
    backing_->setDomain(name, normalized);
    return true;
}

}  // namespace wexora

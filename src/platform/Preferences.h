#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace wexora {

// The preferences of one named domain (string keys to property-list values), plus whole-domain access
// to any other persistent domain by name. Values must satisfy plist::isPropertyListValue.
class Preferences {
public:
    virtual ~Preferences() = default;

    // The domain this object reads and writes.
    virtual QString domainName() const = 0;
    // True when this is the application's standard domain (named after the bundle identifier).
    virtual bool isStandard() const = 0;

    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const { return value(key).isValid(); }
    // True when `key` holds a stored value that is not decoded yet (a large one): value() then decodes it on the
    // calling thread, so a caller that need not wait may read it from a thread of its own. Such an implementation
    // is thread-safe.
    virtual bool isUndecoded(const QString& key) const
    {
        Q_UNUSED(key);
        return false;
    }
    // Rejects (and logs) empty keys and values that are not property-list values; returns whether it was
    // stored. Values are kept in canonical form (plist::normalized).
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    virtual void removeValue(const QString& key) = 0;
    // This domain's whole contents.
    virtual QVariantMap dictionary() const = 0;

    // Any persistent domain by name: none when it does not exist or the name is not valid.
    virtual std::optional<QVariantMap> persistentDomain(const QString& name) const = 0;
    // Replaces a whole domain (this one included). False when the name is not valid, a key is empty, a value
    // is not a property-list value, or the contents could not be stored.
    virtual bool setPersistentDomain(const QString& name, const QVariantMap& contents) = 0;

    // The files of unreadable domains this object moved aside when it read them (their names), so that a caller
    // with an event log can record the damage. None for preferences that keep no files.
    virtual QStringList filesKeptAside() const { return {}; }
    // Removes every copy of this domain's content that lies beside its file: the staged files of interrupted
    // writes and the unreadable files kept aside. Part of erasing the user's data; waits for pending writes.
    virtual void discardLeftovers() {}

    // Domain names that can be stored: ASCII letters, digits, '.', '-', '_', not starting with '.', without
    // "..", at most 200 characters. A name from outside can therefore never leave the preferences folder.
    static bool isValidDomainName(const QString& name);
};

} // namespace wexora

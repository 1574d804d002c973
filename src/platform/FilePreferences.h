#pragma once

#include "platform/Preferences.h"

#include <QHash>
#include <mutex>

namespace wexora {

class SystemLog;
class Clock;

// One JSON file per domain ("<folder>/<domain>.json"), replaced atomically on every change. A file that
// cannot be read or decoded is moved aside ("<domain>.json.corrupt-<UTC time>") and the domain starts empty.
// Keep one object per domain in a process: this domain is cached after the first read; other domains are
// read from disk on each call.
class FilePreferences final : public Preferences {
public:
    FilePreferences(QString folder, QString domain, QString standardDomain, SystemLog* log = nullptr,
                    const Clock* clock = nullptr);

    QString domainName() const override;
    bool isStandard() const override;
    QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    QVariantMap dictionary() const override;
    std::optional<QVariantMap> persistentDomain(const QString& name) const override;
    bool setPersistentDomain(const QString& name, const QVariantMap& contents) override;

    QString fileForDomain(const QString& name) const;

private:
    struct Loaded;
    std::optional<QVariantMap> load(const QString& name) const;
    bool save(const QString& name, const QVariantMap& contents);

    QString folder_;
    QString domain_;
    QString standardDomain_;
    SystemLog* log_;
    const Clock* clock_;
    mutable std::mutex mutex_;
    mutable std::optional<QVariantMap> contents_;  // this domain, loaded on first use
};

}  // namespace wexora

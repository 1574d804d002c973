#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace wexora {

// The bundle's information list: identifier, short version, backend and identity-provider settings.
class AppInfo {
public:
    static inline const QString kBundleIdentifier = QStringLiteral("CFBundleIdentifier");
    static inline const QString kShortVersion = QStringLiteral("CFBundleShortVersionString");
    static inline const QString kApiBaseUrl = QStringLiteral("QuendlewarrowAPIBaseURL");
    static inline const QString kAuthingIssuer = QStringLiteral("QuendlewarrowAuthingIssuer");
    static inline const QString kAuthingAppId = QStringLiteral("QuendlewarrowAuthingAppID");
    // The version feed the updater reads; empty when updates come only with the package.
    static inline const QString kUpdateFeedUrl = QStringLiteral("WexoraUpdateFeedURL");

    virtual ~AppInfo() = default;
    // The raw value of a key with its type; an invalid QVariant when absent.
    virtual QVariant value(const QString& key) const = 0;
    // The identifier when present as a non-empty string.
    std::optional<QString> bundleIdentifier() const;
};

// The information list compiled into the binary (filled by CMake).
class BundledAppInfo final : public AppInfo {
public:
    BundledAppInfo();
    QVariant value(const QString& key) const override;
    static const BundledAppInfo& shared();

private:
    QVariantMap m_values;
};

// An information list given as a map; for tests.
class StaticAppInfo final : public AppInfo {
public:
    explicit StaticAppInfo(QVariantMap values) : m_values(std::move(values)) {}
    QVariant value(const QString& key) const override { return m_values.value(key); }

private:
    QVariantMap m_values;
};

} // namespace wexora

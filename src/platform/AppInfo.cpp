#include "platform/AppInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtGlobal>

namespace wexora {

namespace detail {
// Generated at build time from AppInfo.json.in.
extern const char* const kBundledAppInfoJson;
} // namespace detail

std::optional<QString> AppInfo::bundleIdentifier() const
{
    const QVariant raw = value(kBundleIdentifier);
    // Only a real string counts: QVariant would happily turn a number into text.
    if (raw.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    QString identifier = raw.toString();
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

BundledAppInfo::BundledAppInfo()
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(detail::kBundledAppInfoJson), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // The text is fixed at build time, so this is a broken build (a deployment value CMake could not
        // escape), never a user's problem.
        qFatal("The compiled-in information list is not a JSON object (offset %d: %s); check the WEXORA_* "
               "deployment values given to CMake",
               error.offset, qPrintable(error.errorString()));
    }
    m_values = document.object().toVariantMap();
}

QVariant BundledAppInfo::value(const QString& key) const
{
    return m_values.value(key);
}

const BundledAppInfo& BundledAppInfo::shared()
{
    // Deliberately leaked, like the other process-wide layers.
    static const BundledAppInfo* const instance = new BundledAppInfo;
    return *instance;
}

} // namespace wexora

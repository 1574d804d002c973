#include "stores/KeychainSecretStore.h"

#include "platform/Keychain.h"
#include "stores/EventLogger.h"

#include <QtCore/QStringDecoder>

namespace wexora {

namespace {

std::optional<QString> decodeUtf8(const QByteArray& data)
{
    // A leading U+FEFF belongs to the stored text: keep it, so every text reads back as it was set.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(Keychain& keychain, QString service, EventLogger* log)
    : m_keychain(keychain), m_service(std::move(service)), m_log(log)
{}

std::expected<std::optional<QString>, SecretStoreError> KeychainSecretStore::get(const QString& name)
{
    const auto data = m_keychain.read(m_service, name);
    if (!data) {
        logFailure(QStringLiteral("get"), name, SecretStoreError::unavailable);
        return std::unexpected(SecretStoreError::unavailable);
    }
    if (!data->has_value()) {
        return std::optional<QString>();
    }
    auto text = decodeUtf8(**data);
    if (!text) {
        logFailure(QStringLiteral("get"), name, SecretStoreError::undecodable);
        return std::unexpected(SecretStoreError::undecodable);
    }
    return text;
}

std::expected<void, SecretStoreError> KeychainSecretStore::set(const QString& text, const QString& name)
{
    if (!m_keychain.write(m_service, name, text.toUtf8())) {
        logFailure(QStringLiteral("set"), name, SecretStoreError::unavailable);
        return std::unexpected(SecretStoreError::unavailable);
    }
    return {};
}

std::expected<void, SecretStoreError> KeychainSecretStore::remove(const QString& name)
{
    if (!m_keychain.remove(m_service, name)) {
        logFailure(QStringLiteral("delete"), name, SecretStoreError::unavailable);
        return std::unexpected(SecretStoreError::unavailable);
    }
    return {};
}

void KeychainSecretStore::logFailure(const QString& operation, const QString& name, SecretStoreError error) const
{
    if (m_log == nullptr) {
        return;
    }
    m_log->log(QStringLiteral("app"), QStringLiteral("secretStoreFailed"),
               {.level = LogLevel::error,
                .fields = {{QStringLiteral("operation"), operation},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("error"), toString(error)}}});
}

} // namespace wexora

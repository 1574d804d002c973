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

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::get(QString name)
{
    // A named awaiter: g++ 12 mishandles temporaries that live across a suspension.
    auto read = m_keychain.read(m_service, name);
    const Keychain::ReadResult data = co_await read;
    if (!data) {
        logFailure(QStringLiteral("get"), name, SecretStoreError::unavailable);
        co_return std::unexpected(SecretStoreError::unavailable);
    }
    if (!data->data) {
        co_return std::optional<QString>();
    }
    std::optional<QString> text = decodeUtf8(*data->data);
    if (!text) {
        logFailure(QStringLiteral("get"), name, SecretStoreError::undecodable);
        co_return std::unexpected(SecretStoreError::undecodable);
    }
    const ReadResult found(std::move(text));
    co_return found;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::set(QString text, QString name)
{
    auto write = m_keychain.write(m_service, name, text.toUtf8());
    const Keychain::Result written = co_await write;
    if (!written) {
        logFailure(QStringLiteral("set"), name, SecretStoreError::unavailable);
        co_return std::unexpected(SecretStoreError::unavailable);
    }
    co_return Result();
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(QString name)
{
    auto remove = m_keychain.remove(m_service, name);
    const Keychain::Result removed = co_await remove;
    if (!removed) {
        logFailure(QStringLiteral("delete"), name, SecretStoreError::unavailable);
        co_return std::unexpected(SecretStoreError::unavailable);
    }
    co_return Result();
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

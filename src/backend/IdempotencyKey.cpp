#include "backend/IdempotencyKey.h"

#include "platform/Crypto.h"

namespace wexora {

QString hexString(const QByteArray& bytes)
{
    return crypto::hex(bytes);
}

QString idempotencyKey(const QByteArray& secret, const QString& message)
{
    return hexString(crypto::hmacSha256(secret, message.toUtf8()));
}

QString escapeKeyText(const QString& text, QChar separator)
{
    if (!text.contains(u'\\') && !text.contains(u'|') && !text.contains(separator))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'|' || c == separator)
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString joinKeyTexts(const QStringList& texts)
{
    QStringList escaped;
    escaped.reserve(texts.size());
    for (const QString& text : texts)
        escaped << escapeKeyText(text);
    return escaped.join(u'|');
}

} // namespace wexora

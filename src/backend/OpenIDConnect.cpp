#include "backend/OpenIDConnect.h"

#include "platform/Crypto.h"

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

std::optional<QString> randomURLSafeString()
{
    const auto bytes = crypto::randomBytes(32);
    if (!bytes)
        return std::nullopt;
    return base64Url(*bytes);
}

QString pkceChallenge(const QString& verifier)
{
    return base64Url(crypto::sha256(verifier.toUtf8()));
}

QList<QueryItem> queryItems(const QUrl& url)
{
    QList<QueryItem> items;
    if (!url.isValid() || !url.hasQuery())
        return items;
    // The encoded form keeps "&" and "=" that belong to a name or value escaped, so splitting is exact.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& piece : query.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        QueryItem item;
        if (equals < 0) {
            item.name = QUrl::fromPercentEncoding(piece);
        } else {
            item.name = QUrl::fromPercentEncoding(piece.left(equals));
            item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1));
        }
        items.append(std::move(item));
    }
    return items;
}

std::optional<QString> queryValue(const QString& name, const QList<QueryItem>& items)
{
    for (const QueryItem& item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

} // namespace wexora

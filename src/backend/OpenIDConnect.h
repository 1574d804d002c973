#pragma once

// The pure pieces of the OpenID Connect authorization-code sign-in with PKCE (S256): random values, the
// code challenge and the reading of a redirect's query.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace wexora {

// One item of a URL query. `value` is none for an item written without "=" ("a&b=1": "a" has none).
struct QueryItem {
    QString name;
    std::optional<QString> value;

    bool operator==(const QueryItem&) const = default;
};

// 32 bytes of secure randomness as unpadded base64url: 43 characters of A-Z, a-z, 0-9, "-" and "_".
// None when the system cannot give random bytes (never a predictable value instead).
std::optional<QString> randomURLSafeString();

// SHA-256 of the verifier's UTF-8, as unpadded base64url (43 characters): the PKCE S256 challenge.
QString pkceChallenge(const QString& verifier);

// The query items of a URL, percent-decoded ("+" is left as is), in order. A URL that is not valid or
// has no query has none.
QList<QueryItem> queryItems(const QUrl& url);

// The value of the first item with exactly that name; none when there is no such item or it has no value.
std::optional<QString> queryValue(const QString& name, const QList<QueryItem>& items);

} // namespace wexora

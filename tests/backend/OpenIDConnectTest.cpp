#include "backend/OpenIDConnect.h"
#include "backend/OIDCDiscovery.h"
#include "backend/OIDCRequest.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

const QRegularExpression kUrlSafe43(u"^[A-Za-z0-9_-]{43}$"_s);

// RFC 7636, Appendix B.
TEST(OpenIDConnect, PkceChallengeMatchesTheRfc7636Example)
{
    EXPECT_EQ(pkceChallenge(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
              u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
}

TEST(OpenIDConnect, RandomStringsAreFreshUrlSafeAndUnpadded)
{
    const auto a = randomURLSafeString();
    const auto b = randomURLSafeString();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(kUrlSafe43.match(*a).hasMatch()) << a->toStdString();
    EXPECT_TRUE(kUrlSafe43.match(*b).hasMatch()) << b->toStdString();
}

TEST(OpenIDConnect, NewRequestHasItsOwnValuesAndTheVerifiersChallenge)
{
    const auto request = OIDCRequest::create();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->challenge, pkceChallenge(request->verifier));
    for (const QString& value : {request->verifier, request->challenge, request->state, request->nonce})
        EXPECT_TRUE(kUrlSafe43.match(value).hasMatch()) << value.toStdString();
    EXPECT_NE(request->verifier, request->state);
    EXPECT_NE(request->state, request->nonce);
    EXPECT_NE(OIDCRequest::create(), request);
}

TEST(OpenIDConnect, QueryItemsKeepTheDifferenceBetweenNoValueAndEmptyValue)
{
    const auto items = queryItems(QUrl(u"app://cb?a&b=&c=x%3Dy%26z&d=1+2"_s));
    const QList<QueryItem> expected{{u"a"_s, std::nullopt}, {u"b"_s, u""_s}, {u"c"_s, u"x=y&z"_s}, {u"d"_s, u"1+2"_s}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(queryValue(u"a"_s, items), std::nullopt);
    EXPECT_EQ(queryValue(u"b"_s, items), u""_s);
    EXPECT_EQ(queryValue(u"C"_s, items), std::nullopt);
    EXPECT_TRUE(queryItems(QUrl(u"app://cb"_s)).isEmpty());
    EXPECT_TRUE(queryItems(QUrl()).isEmpty());
}

OIDCRequest knownRequest()
{
    return {.verifier = u"v"_s, .challenge = pkceChallenge(u"v"_s), .state = u"S-1_x"_s, .nonce = u"12345"_s};
}

TEST(OpenIDConnect, CallbackTable)
{
    using E = OIDCRequest::CallbackError;
    const std::pair<const char*, std::expected<QString, E>> cases[] = {
        {"app://cb?state=S-1_x&code=abc", u"abc"_s},
        {"app://cb?code=abc&state=S-1_x", u"abc"_s},
        {"app://cb?state=S-1_x&code=a%2Bb%26c", u"a+b&c"_s},
        {"app://cb?state=S-1_x&state=other&code=abc", u"abc"_s},
        {"app://cb?state=S-1_x&code=abc&code=def", u"abc"_s},
        {"app://cb?state=S-1_x&error&code=abc", u"abc"_s}, // an error item without a value says nothing
        {"app://cb?state=S-1_x&code=abc&error=access_denied", std::unexpected(E::denied)},
        {"app://cb?state=S-1_x&error=&code=abc", std::unexpected(E::denied)},
        {"app://cb?code=abc&error=access_denied", std::unexpected(E::stateMismatch)},
        {"app://cb?state=other&code=abc", std::unexpected(E::stateMismatch)},
        {"app://cb?state=other&error=access_denied", std::unexpected(E::stateMismatch)},
        {"app://cb?state&code=abc", std::unexpected(E::stateMismatch)},
        {"app://cb?State=S-1_x&code=abc", std::unexpected(E::stateMismatch)},
        {"app://cb?state=s-1_x&code=abc", std::unexpected(E::stateMismatch)},
        {"app://cb#state=S-1_x&code=abc", std::unexpected(E::stateMismatch)},
        {"app://cb", std::unexpected(E::stateMismatch)},
        {"app://cb?state=S-1_x&code=", std::unexpected(E::missingCode)},
        {"app://cb?state=S-1_x&code", std::unexpected(E::missingCode)},
        {"app://cb?state=S-1_x", std::unexpected(E::missingCode)},
    };
    const OIDCRequest request = knownRequest();
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(request.parseCallback(QUrl(QString::fromLatin1(url))), expected) << url;
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString token(const QByteArray& payload)
{
    return base64Url(R"({"alg":"RS256"})") + u'.' + base64Url(payload) + u".c2lnbmF0dXJl"_s;
}

TEST(OpenIDConnect, NonceTable)
{
    // A payload whose unpadded base64url length is 2 mod 4 needs two "=" to become standard base64.
    QByteArray padded = R"({"nonce":"12345","sub":"u"})";
    while (padded.size() % 3 != 1)
        padded.insert(1, ' ');
    ASSERT_EQ(base64Url(padded).size() % 4, 2);
    // URL-safe characters inside the payload: "?>" and "~~~" encode with "_" or "-".
    const QByteArray urlSafe = R"({"nonce":"12345","x":"?>?>~~~"})";
    ASSERT_TRUE(base64Url(urlSafe).contains(u'_') || base64Url(urlSafe).contains(u'-'));

    const std::pair<QString, bool> cases[] = {
        {token(R"({"nonce":"12345"})"), true},
        {token(padded), true},
        {token(urlSafe), true},
        {u"a.."_s + base64Url(R"({"nonce":"12345"})") + u"..sig"_s, true}, // empty pieces are dropped
        {token(R"({"nonce":"1234"})"), false},
        {token(R"({"nonce":12345})"), false},
        {token(R"({"nonce":null})"), false},
        {token(R"({"sub":"12345"})"), false},
        {token(R"(["12345"])"), false},
        {token("not json"), false},
        {u"head."_s + base64Url(R"({"nonce":"12345"})"), false},
        {u"a."_s + base64Url(R"({"nonce":"12345"})") + u".b.c"_s, false},
        {u"a.***.c"_s, false},
        {u"a.e30x.c"_s, false}, // five characters: no padding can make it base64
        {u"a.头.c"_s, false},
        {QString(), false},
    };
    const OIDCRequest request = knownRequest();
    for (const auto& [idToken, expected] : cases)
        EXPECT_EQ(request.verifyNonce(idToken), expected) << idToken.toStdString();
}

TEST(OpenIDConnect, DiscoveryNeedsBothEndpointsAsSafeAbsoluteUrls)
{
    const auto doc = [](QJsonObject object) { return QJsonDocument(object).toJson(); };
    const auto read = OIDCDiscovery::fromJson(doc({{u"issuer"_s, u"https://id.example.com"_s},
                                                   {u"authorization_endpoint"_s, u"https://id.example.com/auth"_s},
                                                   {u"token_endpoint"_s, u"https://id.example.com/token"_s},
                                                   {u"jwks_uri"_s, 5}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->authorizationEndpoint, QUrl(u"https://id.example.com/auth"_s));
    EXPECT_EQ(read->tokenEndpoint, QUrl(u"https://id.example.com/token"_s));

    EXPECT_TRUE(OIDCDiscovery::fromJson(doc({{u"authorization_endpoint"_s, u"http://127.0.0.1:8080/auth"_s},
                                             {u"token_endpoint"_s, u"http://localhost/token"_s}})));

    const std::pair<const char*, QJsonObject> refused[] = {
        {"token endpoint missing", {{u"authorization_endpoint"_s, u"https://id.example.com/auth"_s}}},
        {"endpoint not a string",
         {{u"authorization_endpoint"_s, 1}, {u"token_endpoint"_s, u"https://id.example.com/token"_s}}},
        {"relative endpoint",
         {{u"authorization_endpoint"_s, u"/auth"_s}, {u"token_endpoint"_s, u"https://id.example.com/token"_s}}},
        {"not a URL",
         {{u"authorization_endpoint"_s, u"https://id example/auth"_s},
          {u"token_endpoint"_s, u"https://id.example.com/t"_s}}},
        {"plain http to another host",
         {{u"authorization_endpoint"_s, u"https://id.example.com/auth"_s},
          {u"token_endpoint"_s, u"http://id.example.com/t"_s}}},
    };
    for (const auto& [name, object] : refused)
        EXPECT_FALSE(OIDCDiscovery::fromJson(object)) << name;
    EXPECT_FALSE(OIDCDiscovery::fromJson(QByteArray("[]")));
    EXPECT_FALSE(OIDCDiscovery::fromJson(QByteArray("<html>")));
}

} // namespace
} // namespace wexora

#include "backend/BackendClient.h"

#include "backend/AuthResponse.h"
#include "backend/BoundedReply.h"
#include "backend/HeaderValue.h"
#include "base/DeleteLater.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {} // namespace

BackendClient::BackendClient(QUrl baseURL, QNetworkAccessManager* network, std::optional<SessionTokens> tokens,
                             QString appVersion, TokensChanged onTokensChanged, UpgradeRequired onUpgradeRequired,
                             std::chrono::milliseconds accountTimeout, QObject* parent)
    : QObject(parent),
      m_baseURL(std::move(baseURL)),
      m_network(network),
      m_tokens(std::move(tokens)),
      m_onTokensChanged(std::move(onTokensChanged)),
      m_appVersion(std::move(appVersion)),
      m_onUpgradeRequired(std::move(onUpgradeRequired)),
      m_accountTimeout(accountTimeout)
{}

BackendClient::~BackendClient() = default;

QUrl BackendClient::url(const QString& path) const
{
    // Exactly one "/" between the base path and the relative path, whatever either brings.
    QString base = m_baseURL.path();
    if (!base.endsWith(u'/'))
        base += u'/';
    qsizetype start = 0;
    while (start < path.size() && path[start] == u'/')
        ++start;
    QUrl result = m_baseURL;
    result.setPath(base + path.mid(start));
    return result;
}

QCoro::Task<BackendClient::Exchange> BackendClient::perform(QByteArray method, QString path,
                                                            std::optional<QByteArray> body,
                                                            std::chrono::milliseconds timeout,
                                                            std::optional<QString> bearer, qint64 replyLimit)
{
    if (!m_network)
        co_return Exchange{.transportFailed = true};

    QNetworkRequest request(url(path));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect would carry the bearer token to wherever the answer points: hand 3xx back instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("X-Quendlewarrow-Version", m_appVersion.toUtf8());
    if (body)
        request.setRawHeader("Content-Type", "application/json");
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? m_network->sendCustomRequest(request, method, *body)
             : m_network->sendCustomRequest(request, method, static_cast<QIODevice*>(nullptr)));
    // The time-out bounds the whole request: the transfer time-out alone lets a slow drip run on for ever.
    const BoundedReply read = co_await readBounded(reply.get(), replyLimit, timeout);
    switch (read.outcome) {
    case BoundedReply::Outcome::transportFailed:
        co_return Exchange{.transportFailed = true};
    case BoundedReply::Outcome::tooLarge:
        co_return Exchange{.tooLarge = true, .status = read.status};
    case BoundedReply::Outcome::complete:
        break;
    }
    co_return Exchange{.transportFailed = false, .status = read.status, .body = read.body};
}

std::optional<BackendError> BackendClient::exchangeFailure(const QPointer<BackendClient>& self,
                                                           const Exchange& exchange)
{
    if (!self || exchange.transportFailed)
        return BackendError::network();
    // A reply longer than anything it may carry was cut off: it cannot be read, whatever its status.
    if (exchange.tooLarge)
        return BackendError::decoding();
    if (exchange.status == 426) {
        self->reportUpgrade(exchange.body);
        return BackendError::upgradeRequired();
    }
    return std::nullopt;
}

void BackendClient::reportUpgrade(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonValue minimum = document.object().value(u"min_version"_s);
    if (minimum.isString() && m_onUpgradeRequired)
        m_onUpgradeRequired(minimum.toString());
}

QCoro::Task<BackendResult> BackendClient::sendUnauthenticated(QByteArray method, QString path,
                                                              std::optional<QByteArray> body)
{
    QPointer<BackendClient> self(this);
    const Exchange exchange = co_await perform(std::move(method), std::move(path), std::move(body), m_accountTimeout,
                                               std::nullopt, reply_limits::kAccount);
    if (const std::optional<BackendError> failure = exchangeFailure(self, exchange))
        co_return std::unexpected(*failure);
    co_return BackendResponse{exchange.status, exchange.body};
}

QCoro::Task<BackendResult> BackendClient::sendAuthorized(QByteArray method, QString path,
                                                         std::optional<QByteArray> body,
                                                         std::chrono::milliseconds timeout, qint64 replyLimit)
{
    if (!m_tokens)
        co_return std::unexpected(BackendError::signedOut());
    const SessionTokens used = *m_tokens;
    // A token that cannot travel as a header is no usable session; sending it would forge headers.
    if (!isSafeHeaderValue(used.accessToken))
        co_return std::unexpected(BackendError::signedOut());
    const quint64 generation = m_generation;
    QPointer<BackendClient> self(this);

    const Exchange first = co_await perform(method, path, body, timeout, used.accessToken, replyLimit);
    if (const std::optional<BackendError> failure = exchangeFailure(self, first))
        co_return std::unexpected(*failure);
    if (first.status != 401)
        co_return BackendResponse{first.status, first.body};

    const TokensResult refreshed = co_await refreshSession(used, generation);
    if (!self)
        co_return std::unexpected(BackendError::network());
    if (!refreshed)
        co_return std::unexpected(refreshed.error());
    if (!isSafeHeaderValue(refreshed->accessToken))
        co_return std::unexpected(BackendError::signedOut());

    const Exchange second = co_await perform(std::move(method), std::move(path), std::move(body), timeout,
                                             refreshed->accessToken, replyLimit);
    if (const std::optional<BackendError> failure = exchangeFailure(self, second))
        co_return std::unexpected(*failure);
    // Refused even with fresh tokens: the session is not usable, but clearing it is the account's call.
    if (second.status == 401)
        co_return std::unexpected(BackendError::signedOut());
    co_return BackendResponse{second.status, second.body};
}

QCoro::Task<BackendClient::TokensResult> BackendClient::refreshSession(SessionTokens used, quint64 generation)
{
    // The session this request was sent with has ended (signed out, or another session replaced it):
    // neither refresh it nor retry with the newer session's tokens.
    if (generation != m_generation || !m_tokens || m_tokens->userId != used.userId)
        co_return std::unexpected(BackendError::signedOut());
    // Another call has refreshed this session meanwhile. (A copy: co_return moves from what it is given.)
    if (m_tokens->accessToken != used.accessToken) {
        SessionTokens current = *m_tokens;
        co_return current;
    }

    QPointer<BackendClient> self(this);
    std::shared_ptr<SharedTask<TokensResult>> flight;
    const bool started = !(m_refreshing && m_refreshingGeneration == generation);
    if (started) {
        flight = std::make_shared<SharedTask<TokensResult>>(performRefresh(used, generation));
        // performRefresh may already have finished (no network): only a running refresh is shared.
        if (!flight->isDone()) {
            m_refreshing = flight;
            m_refreshingGeneration = generation;
        }
    } else {
        flight = m_refreshing;
    }

    TokensResult result = co_await flight->result();
    if (!self)
        co_return std::unexpected(BackendError::network());
    if (started && m_refreshing == flight)
        m_refreshing.reset();
    if (generation != m_generation)
        co_return std::unexpected(BackendError::signedOut());
    co_return result;
}

QCoro::Task<BackendClient::TokensResult> BackendClient::performRefresh(SessionTokens used, quint64 generation)
{
    QPointer<BackendClient> self(this);
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"refresh_token"_s, used.refreshToken}}).toJson(QJsonDocument::Compact);
    const Exchange exchange =
        co_await perform("POST", u"v1/auth/refresh"_s, body, m_accountTimeout, std::nullopt, reply_limits::kAccount);
    // A reply too long to read is as unusable as one that does not decode.
    if (self && exchange.tooLarge)
        co_return std::unexpected(BackendError::server(exchange.status));
    if (const std::optional<BackendError> failure = exchangeFailure(self, exchange))
        co_return std::unexpected(*failure);
    // Signed out or replaced while the refresh was under way: whatever it brought belongs to a session
    // that no longer exists. Storing it would sign the user back in; clearing would sign out the new one.
    if (generation != m_generation)
        co_return std::unexpected(BackendError::signedOut());

    if (exchange.status == 200) {
        const std::optional<AuthResponse> reply = AuthResponse::fromJson(exchange.body);
        if (!reply)
            co_return std::unexpected(BackendError::server(200));
        // The session stays the user it was issued to, whatever the reply names.
        SessionTokens renewed{used.userId, reply->accessToken, reply->refreshToken};
        setTokens(renewed);
        co_return renewed;
    }
    if (exchange.status == 401) {
        ++m_generation;
        setTokens(std::nullopt);
        co_return std::unexpected(BackendError::signedOut());
    }
    co_return std::unexpected(BackendError::server(exchange.status));
}

void BackendClient::setTokens(std::optional<SessionTokens> tokens)
{
    m_tokens = std::move(tokens);
    if (m_onTokensChanged)
        m_onTokensChanged(m_tokens);
}

void BackendClient::updateTokens(std::optional<SessionTokens> tokens)
{
    ++m_generation;
    setTokens(std::move(tokens));
}

} // namespace wexora

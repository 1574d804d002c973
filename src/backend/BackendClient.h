#pragma once

#include "backend/BackendError.h"
#include "backend/BackendResponse.h"
#include "backend/BoundedReply.h"
#include "backend/SessionTokens.h"
#include "backend/SharedTask.h"

#include <QCoro/QCoroTask>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wexora {

using BackendResult = std::expected<BackendResponse, BackendError>;

// The only way the application talks HTTP to the product backend. Every request carries the version
// header; authorised ones carry the session's access token. A 401 triggers one token refresh shared by
// every caller waiting at that moment, then one retry; a 426 reports the minimum version and fails.
//
// Lives on the main thread; its operations are coroutines whose state may change across each await.
// Each authorised request is tied to the session it was sent with: when that session is cleared or
// replaced while the request waits, the request fails with signedOut and its refresh stores nothing,
// so a late reply can neither sign a signed-out user back in nor send one user's call with another's
// tokens.
class BackendClient : public QObject {
    Q_OBJECT

public:
    using TokensChanged = std::function<void(const std::optional<SessionTokens>&)>;
    using UpgradeRequired = std::function<void(const QString& minimumVersion)>;

    static constexpr std::chrono::milliseconds kAccountTimeout{20'000};

    // Sends nothing. `network` must outlive the client. `accountTimeout` applies to sendUnauthenticated
    // and to the token refresh.
    BackendClient(QUrl baseURL, QNetworkAccessManager* network, std::optional<SessionTokens> tokens, QString appVersion,
                  TokensChanged onTokensChanged, UpgradeRequired onUpgradeRequired,
                  std::chrono::milliseconds accountTimeout = kAccountTimeout, QObject* parent = nullptr);
    ~BackendClient() override;

    // `method` is "GET", "POST", "DELETE"…; `path` is relative to the base URL ("v1/meta"). Every status
    // but 426 comes back, 401 included. Fails with network or upgradeRequired, or decoding when the reply is
    // longer than an account answer may be (reply_limits::kAccount; the refresh has the same limit).
    QCoro::Task<BackendResult> sendUnauthenticated(QByteArray method, QString path,
                                                   std::optional<QByteArray> body = std::nullopt);

    // As above with the session's bearer token and the given time-out per request, which bounds each request
    // as a whole. Every status but 401 and 426 comes back. Fails with signedOut, network, upgradeRequired,
    // decoding (a reply longer than `replyLimit`, never retried) or the refresh's failure; an access token with
    // control characters is never sent (signedOut).
    QCoro::Task<BackendResult> sendAuthorized(QByteArray method, QString path, std::optional<QByteArray> body,
                                              std::chrono::milliseconds timeout,
                                              qint64 replyLimit = reply_limits::kRelay);

    // Replaces the session (none signs out) and reports it. Requests and refreshes still waiting for the
    // previous session fail with signedOut and store nothing.
    void updateTokens(std::optional<SessionTokens> tokens);

    const std::optional<SessionTokens>& tokens() const { return m_tokens; }
    bool isRefreshing() const { return m_refreshing != nullptr; }
    QUrl url(const QString& path) const;

private:
    using TokensResult = std::expected<SessionTokens, BackendError>;

    // One exchange on the wire: a transport failure, a reply too long to read, or an HTTP status with its body.
    struct Exchange {
        bool transportFailed = false;
        bool tooLarge = false;
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<Exchange> perform(QByteArray method, QString path, std::optional<QByteArray> body,
                                  std::chrono::milliseconds timeout, std::optional<QString> bearer, qint64 replyLimit);
    // What any exchange may end in before its status means anything to the caller: network when the client
    // is gone or the connection failed, decoding when the reply was too long, upgradeRequired on 426 (a named
    // minimum version is reported).
    static std::optional<BackendError> exchangeFailure(const QPointer<BackendClient>& self, const Exchange& exchange);
    void reportUpgrade(const QByteArray& body);
    QCoro::Task<TokensResult> refreshSession(SessionTokens used, quint64 generation);
    QCoro::Task<TokensResult> performRefresh(SessionTokens used, quint64 generation);
    void setTokens(std::optional<SessionTokens> tokens);

    QUrl m_baseURL;
    QPointer<QNetworkAccessManager> m_network;
    std::optional<SessionTokens> m_tokens;
    // Counts sessions: raised whenever the session is replaced or cleared, not when a refresh renews it.
    quint64 m_generation = 0;
    std::shared_ptr<SharedTask<TokensResult>> m_refreshing;
    quint64 m_refreshingGeneration = 0;
    TokensChanged m_onTokensChanged;
    QString m_appVersion;
    UpgradeRequired m_onUpgradeRequired;
    std::chrono::milliseconds m_accountTimeout;
};

} // namespace wexora

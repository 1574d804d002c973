#pragma once

#include "ScriptedAuthenticator.h"
#include "ScriptedSecretStore.h"
#include "doubles/ManualClock.h"

#include "account/AccountService.h"
#include "base/LogEvent.h"
#include "doubles/MemoryPreferences.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"
#include "support/LoggedEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

namespace wexora {

// A backend and an identity provider on the loopback server, a scripted login window, secrets in memory,
// the event log in a temporary folder.
class AccountFixture : public ::testing::Test {
public:
    static constexpr std::chrono::milliseconds kTimeout{3000};

    AccountFixture()
    {
        scriptDefaults();
        store =
            std::make_unique<ShieldStore>(prefs, secrets, QSet<ChatSource>{}, ShieldStore::Environment{.log = &log});
    }

    // The provider and the backend as they answer when all goes well; the login window signs the user in.
    void scriptDefaults()
    {
        server.clearRoutes();
        authenticator->answer = [this](const QUrl& url) -> WebAuthenticator::Result {
            return ScriptedAuthenticator::callbackFor(url, authenticator->code);
        };
        authenticator->code = QStringLiteral("code-123");
        server.respond(
            "GET", "/idp/.well-known/openid-configuration",
            ScriptedResponse::json(200, QJsonDocument(QJsonObject{
                                                          {QStringLiteral("authorization_endpoint"),
                                                           server.url(QStringLiteral("/idp/auth?x=1")).toString()},
                                                          {QStringLiteral("token_endpoint"),
                                                           server.url(QStringLiteral("/idp/token")).toString()},
                                                      })
                                            .toJson()));
        // The provider's token endpoint answers with an ID token that carries the nonce of the last
        // authorize URL the login window was shown.
        server.handle("POST", "/idp/token", [this](const RecordedRequest&) {
            const QString nonce =
                authenticator->authenticated.isEmpty()
                    ? QString()
                    : QUrlQuery(authenticator->authenticated.last()).queryItemValue(QStringLiteral("nonce"));
            return ScriptedResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("id_token"), idToken(nonce)}})
                                                   .toJson(QJsonDocument::Compact));
        });
        server.respond(
            "POST", "/v1/auth/exchange",
            ScriptedResponse::json(
                200, R"({"access_token":"access-1","refresh_token":"refresh-1","user_id":"user-1","is_new":true})"));
        store =
            std::make_unique<ShieldStore>(prefs, secrets, QSet<ChatSource>{}, ShieldStore::Environment{.log = &log});
    }

    static QString idToken(const QString& nonce)
    {
        const QByteArray payload =
            QJsonDocument(QJsonObject{{QStringLiteral("sub"), QStringLiteral("s")}, {QStringLiteral("nonce"), nonce}})
                .toJson(QJsonDocument::Compact)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return QStringLiteral("eyJhbGciOiJub25lIn0.%1.c2ln").arg(QString::fromLatin1(payload));
    }

    BackendConfig config(bool withIssuer = true) const
    {
        BackendConfig result{.baseURL = server.baseUrl()};
        if (withIssuer) {
            result.authingIssuer = server.url(QStringLiteral("/idp"));
            result.authingAppId = QStringLiteral("wexora-app");
        }
        return result;
    }

    std::unique_ptr<AccountService> makeService(std::optional<BackendConfig> configuration,
                                                QString appVersion = QStringLiteral("1.5.0"))
    {
        AccountTiming timing{.accountTimeout = std::chrono::milliseconds(2000),
                             .preparedLifetime = std::chrono::milliseconds(300'000),
                             .vaultRetryInterval = std::chrono::milliseconds(60'000)};
        return std::make_unique<AccountService>(*store, std::move(configuration), &network, authenticator,
                                                QStringLiteral("device-1"), QStringLiteral("桌面"), appVersion, prefs,
                                                log, clock, timing);
    }
    std::unique_ptr<AccountService> makeService() { return makeService(config()); }

    void storeVault(const QString& json) { secrets->values.insert(AccountService::vaultName(), json); }
    std::optional<AccountVault> storedVault() const
    {
        const auto it = secrets->values.constFind(AccountService::vaultName());
        if (it == secrets->values.cend())
            return std::nullopt;
        return AccountVault::fromJson(it->toUtf8());
    }

    QList<LogEvent> events() { return loggedEvents(log); }
    QStringList eventNames()
    {
        QStringList names;
        for (const LogEvent& event : events())
            names.append(event.name);
        return names;
    }
    std::optional<LogEvent> lastEvent(const QString& name) { return lastLoggedEvent(log, name); }

    TempDir dir;
    FixedAppPaths paths{dir.path()};
    ManualClock clock;
    CapturingSystemLog systemLog;
    EventLogger log{paths, systemLog, clock};
    MemoryPreferences prefs;
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    std::unique_ptr<ShieldStore> store;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
};

} // namespace wexora

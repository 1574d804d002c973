#pragma once

#include "account/WebAuthenticator.h"

#include <QCoroSignal>
#include <QtCore/QObject>
#include <QtCore/QUrlQuery>

#include <functional>

namespace wexora {

// Stands in for the login window: answers each authenticate call from a function of the authorize URL,
// optionally only once release() is called (a window the user has not finished with yet).
class ScriptedAuthenticator : public QObject, public WebAuthenticator {
    Q_OBJECT

public:
    using Answer = std::function<WebAuthenticator::Result(const QUrl& authorizeURL)>;

    // By default the user signs in: the callback carries a code and the request's own state.
    ScriptedAuthenticator()
    {
        answer = [this](const QUrl& url) -> WebAuthenticator::Result { return callbackFor(url, code); };
    }

    static QUrl callbackFor(const QUrl& url, const QString& code)
    {
        const QUrlQuery query(url);
        QUrlQuery reply;
        reply.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
        reply.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
        QUrl callback(QStringLiteral("quendlewarrow://auth/callback"));
        callback.setQuery(reply);
        return callback;
    }

    QCoro::Task<WebAuthenticator::Result> authenticate(QUrl url, QString callbackScheme) override
    {
        authenticated.append(url);
        schemes.append(callbackScheme);
        if (hold) {
            auto released = qCoro(this, &ScriptedAuthenticator::released);
            co_await released;
        }
        WebAuthenticator::Result result = answer(url);
        co_return result;
    }
    void prepare(const QUrl& url, const QString&) override { prepared.append(url); }
    void discardPrepared() override { ++discarded; }

    void release() { emit released(); }

    Answer answer;
    QString code = QStringLiteral("code-123");
    bool hold = false;
    QList<QUrl> authenticated;
    QStringList schemes;
    QList<QUrl> prepared;
    int discarded = 0;

signals:
    void released();
};

} // namespace wexora

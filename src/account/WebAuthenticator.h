#pragma once

#include "account/AccountError.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>

namespace wexora {

// The interactive step of sign-in: show the identity provider's page for an authorize URL and catch the
// redirect to the callback. The login window implements it; tests script it.
class WebAuthenticator {
public:
    using Result = std::expected<QUrl, AccountError>;

    virtual ~WebAuthenticator() = default;

    // The callback URL with its query, or cancelled (window closed, replaced by a later call) or network
    // (the page could not be loaded). Reuses the page prepared for the same URL.
    virtual QCoro::Task<Result> authenticate(QUrl url, QString callbackScheme) = 0;
    // Loads the page of an authorize URL ahead, out of sight.
    virtual void prepare(const QUrl& url, const QString& callbackScheme) = 0;
    // Throws a prepared page away; nothing happens when there is none.
    virtual void discardPrepared() = 0;
    // Ends an authentication in flight as cancelled (its window closes); nothing when none runs.
    virtual void cancelAuthentication() {}
};

} // namespace wexora

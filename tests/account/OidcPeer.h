#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>
#include <string>

namespace wexora {

// The real OpenID Connect provider of the sign-in tests (oidc-provider under Node, from the pinned folder
// beside these tests), started on an ephemeral loopback port with the application's client registered.
// Stopped when this object goes (its input closed, then terminated); it also stops itself after a while.
class OidcPeer {
public:
    static QString clientId() { return QStringLiteral("wexora-app"); }

    OidcPeer();
    ~OidcPeer();

    // Empty when the provider is listening; otherwise why it is not.
    const std::string& error() const { return m_error; }
    QUrl issuer() const { return m_issuer; }
    void stop();

private:
    std::unique_ptr<QProcess> m_process;
    QUrl m_issuer;
    std::string m_error;
};

} // namespace wexora

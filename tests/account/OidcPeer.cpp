#include "OidcPeer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#ifndef WEXORA_OIDC_PEER_DIR
#error "WEXORA_OIDC_PEER_DIR names the provider's folder"
#endif

namespace wexora {

OidcPeer::OidcPeer()
{
    const QDir folder(QStringLiteral(WEXORA_OIDC_PEER_DIR));
    if (!folder.exists(QStringLiteral("node_modules/oidc-provider"))) {
        m_error = "the provider's packages are missing: run scripts/install-deps (npm ci in " +
                  folder.path().toStdString() + ")";
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(folder.path());
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Its warnings about development defaults are expected; nothing the test reads.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("node"), {QStringLiteral("provider.mjs"), clientId(), QStringLiteral("180")});
    if (!m_process->waitForStarted(10000)) {
        m_error = "cannot start node: " + m_process->errorString().toStdString();
        return;
    }
    const QDeadlineTimer deadline(30000);
    while (!m_process->canReadLine()) {
        if (deadline.hasExpired() || !m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = "the provider did not say where it listens";
            return;
        }
    }
    const QJsonObject line = QJsonDocument::fromJson(m_process->readLine()).object();
    m_issuer = QUrl(line.value(QStringLiteral("issuer")).toString());
    if (!m_issuer.isValid() || m_issuer.host() != QStringLiteral("127.0.0.1"))
        m_error = "the provider gave no loopback issuer";
}

OidcPeer::~OidcPeer()
{
    stop();
}

void OidcPeer::stop()
{
    if (!m_process)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(3000)) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

} // namespace wexora

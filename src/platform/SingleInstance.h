#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace wexora {

class SystemLog;

// One running application per user. The first process listens on a local socket in a folder only its user
// can enter; a later launch connects, asks it to reopen, waits for its answer and leaves. A socket left by a
// crashed run (nobody accepts on it) is removed and taken over. A lock file serialises the claim, so two
// launches at the same moment cannot both become the first.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,      // this process serves; reopen requests arrive as reopenRequested
        secondary,    // another process is running and was asked to reopen
        unresponsive, // another process holds the socket but did not answer in time
        alone,        // no socket could be set up; this process runs without the single-instance rule
    };

    explicit SingleInstance(QString socketPath, SystemLog* log = nullptr, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/app.wexora.Wexora/instance", or, without a runtime folder,
    // "<temp>/<identifier>-<uid>/instance".
    static QString defaultSocketPath(const QString& identifier);

    // Decides this process's role; waits at most timeoutMs for a running instance's answer, without blocking
    // the thread: the answer needs the event loop.
    QCoro::Task<Role> claim(int timeoutMs = 5000);
    QString socketPath() const { return m_socketPath; }

signals:
    void reopenRequested();

private:
    enum class Ask { answered, nobody, noAnswer };
    QCoro::Task<Ask> askRunning(int timeoutMs) const;
    bool prepareFolder() const;
    void onConnection();

    QString m_socketPath;
    SystemLog* m_log;
    QLocalServer m_server;
};

} // namespace wexora

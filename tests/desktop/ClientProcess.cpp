#include "ClientProcess.h"

#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"

#include <QtCore/QFile>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <csignal>
#include <cstdlib>

namespace wexora::testing {

bool hasDesktop()
{
    return qEnvironmentVariableIsSet("WEXORA_DESKTOP_SESSION") && qEnvironmentVariableIsSet("DISPLAY");
}

QString chromiumDesktopMissing()
{
    if (!hasDesktop())
        return QStringLiteral("needs the desktop run-in-desktop provides");
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("Debian's chromium is not installed");
    return {};
}

ClientProcess::ClientProcess(const QString& program, const QStringList& arguments, const QStringList& environment)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) {
        const qsizetype at = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(at), entry.mid(at + 1));
    }
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { readLines(); });
    m_process->start();
}

ClientProcess::~ClientProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGCONT);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void ClientProcess::readLines()
{
    m_partial += m_process->readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

QString ClientProcess::waitForLine(const QString& prefix, qsizetype from, int timeoutMs)
{
    QString found;
    (void)waitUntil(
        [&] {
            for (qsizetype i = from; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines[i];
                    return true;
                }
            }
            return m_process->state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(timeoutMs));
    return found;
}

QStringList ClientProcess::lines(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix)) {
            result.append(line);
        }
    }
    return result;
}

qint64 ClientProcess::pid() const
{
    return m_process->processId();
}

std::unique_ptr<ClientProcess> startFixtureClient(const QStringList& arguments, const QStringList& environment)
{
    return std::make_unique<ClientProcess>(
        QStringLiteral(WEXORA_FIXTURE_CHAT_CLIENT), arguments,
        QStringList{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"), QStringLiteral("QT_QPA_PLATFORM=xcb")} +
            environment);
}

quint32 windowIdOf(ClientProcess& client)
{
    const QString ready = client.waitForLine(QStringLiteral("ready "));
    return ready.isEmpty() ? 0 : ready.section(QLatin1Char(' '), 1, 1).toUInt();
}

std::unique_ptr<ClientProcess> startManagedFixtureClient(X11Connection& x, quint32& window)
{
    auto client = startFixtureClient();
    window = windowIdOf(*client);
    if (window == 0 ||
        // A ceiling for a busy machine, where the window manager may take long to manage a new window.
        !waitUntil([&] { return x.windowOfProcess(client->pid()).has_value(); }, std::chrono::seconds(60))) {
        return nullptr;
    }
    return client;
}

std::unique_ptr<ClientProcess> startChromiumPage(const QString& page, const QString& profileFolder,
                                                 const QStringList& extraArguments, const QStringList& environment)
{
    // Fully encoded: Chromium opens a new tab instead of an --app address with a raw space in it.
    const QString address =
        QUrl::fromLocalFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/desktop/") + page).toString(QUrl::FullyEncoded);
    QStringList arguments{QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--disable-features=Translate")};
    arguments << extraArguments << QStringLiteral("--user-data-dir=") + profileFolder
              << QStringLiteral("--window-size=1200,800") << QStringLiteral("--app=") + address;
    return std::make_unique<ClientProcess>(QStringLiteral("chromium"), arguments,
                                           QStringList{QStringLiteral("ACCESSIBILITY_ENABLED=1")} + environment);
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(QPoint point, const QString& action)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), action,
                    QStringLiteral("1")});
}

void settle(int milliseconds)
{
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

int stackingIndex(X11Connection& x, quint32 window)
{
    const auto top = x.topLevelOf(window);
    auto* tree = xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), x.root()), nullptr);
    if (!top || !tree) {
        std::free(tree);
        return -1;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        index = children[i] == *top ? i : index;
    }
    std::free(tree);
    return index;
}

IbusSession::IbusSession(const QString& home) : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_daemon.setProcessEnvironment(m_environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

IbusSession::~IbusSession()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    run({QStringLiteral("exit")});
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool IbusSession::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ibus-daemon")).isEmpty() &&
           QFile::exists(QStringLiteral("/usr/libexec/ibus-engine-libpinyin"));
}

bool IbusSession::start()
{
    // No panel, no emoji picker, settings in memory: nothing of the user's is read or written.
    m_daemon.start(QStringLiteral("ibus-daemon"),
                   {QStringLiteral("--replace"), QStringLiteral("--panel=disable"),
                    QStringLiteral("--emoji-extension=disable"), QStringLiteral("--config=/usr/libexec/ibus-memconf")});
    if (!m_daemon.waitForStarted(10000))
        return false;
    return waitUntil(
        [&] {
            m_address = run({QStringLiteral("address")});
            return m_address.contains(QLatin1Char(':')) &&
                   run({QStringLiteral("list-engine")}).contains(QLatin1String("libpinyin"));
        },
        std::chrono::seconds(30));
}

QStringList IbusSession::clientEnvironment(const QString& imModuleVariable) const
{
    QStringList entries{imModuleVariable + QStringLiteral("=ibus"), QStringLiteral("IBUS_ADDRESS=") + m_address};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        entries.append(QString::fromLatin1(name) + u'=' + m_environment.value(QString::fromLatin1(name)));
    return entries;
}

bool IbusSession::usePinyin()
{
    return waitUntil(
        [&] {
            run({QStringLiteral("engine"), QStringLiteral("libpinyin")});
            return run({QStringLiteral("engine")}) == QStringLiteral("libpinyin");
        },
        std::chrono::seconds(20));
}

QString IbusSession::run(const QStringList& arguments) const
{
    QProcess command;
    command.setProcessEnvironment(m_environment);
    command.start(QStringLiteral("ibus"), arguments);
    if (!command.waitForFinished(10000))
        return {};
    return QString::fromUtf8(command.readAllStandardOutput()).trimmed();
}

} // namespace wexora::testing

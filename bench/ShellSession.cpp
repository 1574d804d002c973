#include "ShellSession.h"

#include "doubles/MemoryPreferences.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "workspace/AgencyStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace wexora {

namespace {

qint64 monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Reads one line a child prints on its standard output (the display number, the bus address).
QString firstLine(QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < timeoutMs)
        process.waitForReadyRead(100);
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

// The mapped top-level window of a process whose centre pixel is no longer the display's black, i.e. has
// been painted at least once.
bool hasPaintedWindow(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t pidAtom, qint64 pid, int depth = 0)
{
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return false;
    bool painted = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !painted; ++i) {
        const xcb_window_t window = children[i];
        // Under a window manager the client sits inside its frame.
        if (depth == 0 && hasPaintedWindow(connection, window, pidAtom, pid, 1)) {
            painted = true;
            break;
        }
        auto* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(property)) == quint32(pid);
        free(property);
        if (!ours)
            continue;
        auto* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            continue;
        auto* image =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                              int16_t(geometry->width / 2), int16_t(geometry->height / 2), 1, 1, ~0u),
                                nullptr);
        free(geometry);
        if (image) {
            const uint8_t* data = xcb_get_image_data(image);
            const int length = xcb_get_image_data_length(image);
            for (int b = 0; b < std::min(length, 3); ++b)
                painted = painted || data[b] != 0;
            free(image);
        }
    }
    free(tree);
    return painted;
}

} // namespace

ShellSession::ShellSession()
{
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start (install xvfb)");
        return;
    }
    const QString number = firstLine(m_xvfb, 20000);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb gave no display");
        return;
    }
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return;
    }
    m_busAddress = firstLine(m_bus, 20000);
    m_display = QLatin1Char(':') + number;
}

ShellSession::~ShellSession()
{
    stop();
    if (m_client && m_client->state() != QProcess::NotRunning) {
        m_client->kill();
        m_client->waitForFinished(5000);
    }
    for (QProcess* process : {&m_windowManager, &m_bus, &m_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
}

namespace {

// What a user leaves after the first-run guide with one protected WeCom chat, written as the application
// reads it.
void writeWiredHome(const QString& home)
{
    FilePreferences preferences(home + QStringLiteral("/config/Quendlewarrow"), QStringLiteral("app.wexora.Wexora"),
                                QStringLiteral("app.wexora.Wexora"));
    FixedAppPaths paths(home + QStringLiteral("/scratch"));
    ShieldStore store(preferences, nullptr, QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                      ShieldStore::Environment{.paths = &paths});
    store.updateSettings([](ShieldSettings& settings) {
        settings.onboardingDone = true;
        settings.consentAt = QDateTime::currentDateTimeUtc();
    });
    store.addChat(QStringLiteral("李四"), ProtectedChat::Kind::direct, ChatSource::wecom);
}

// A draft list of about `bytes` as the workspace stores it: one draft saved the ordinary way, repeated with fresh
// ids.
QByteArray largeDraftList(qint64 bytes)
{
    MemoryPreferences scratch(QStringLiteral("scratch"));
    AgencyStore agency(scratch, SystemClock::shared(), nullptr);
    agency.saveDraft(QStringLiteral("周五前把报价发给对方，语气客气一点。").repeated(20), MomentMode::reply);
    const QJsonArray one = QJsonDocument::fromJson(scratch.value(AgencyStore::draftsKey()).toByteArray()).array();
    const QJsonObject draft = one.first().toObject();
    const qint64 each = QJsonDocument(draft).toJson(QJsonDocument::Compact).size() + 1;
    QJsonArray drafts;
    for (qint64 i = 0; i < bytes / each; ++i) {
        QJsonObject copy = draft;
        copy.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        drafts.append(copy);
    }
    return QJsonDocument(drafts).toJson(QJsonDocument::Compact);
}

// `count` days of statistics as they are stored, one after the other.
QByteArray longHistory(int count)
{
    QJsonObject object;
    QDate date(1500, 1, 1);
    for (int i = 0; i < count; ++i, date = date.addDays(1)) {
        StatsStore::Day day;
        day.day = date.toString(Qt::ISODate);
        day.thornsByChat = {{QStringLiteral("李四"), 2}};
        day.thornsByHour = {{10, 2}};
        object.insert(day.day, day.toJson());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void writeLargeValue(const QString& home, const QString& key, const QByteArray& value)
{
    FilePreferences preferences(home + QStringLiteral("/config/Quendlewarrow"), QStringLiteral("app.wexora.Wexora"),
                                QStringLiteral("app.wexora.Wexora"));
    preferences.setValue(key, value);
}

} // namespace

bool ShellSession::startWeComClient()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // The application finds chat clients through the window manager's list of clients.
    if (m_windowManager.state() == QProcess::NotRunning) {
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(10000))
            return false;
        QThread::sleep(1);
    }
    m_client = std::make_unique<QProcess>();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // WeCom's window class, which the application knows the client by.
    environment.insert(QStringLiteral("RESOURCE_NAME"), QStringLiteral("wxwork"));
    m_client->setProcessEnvironment(environment);
    m_client->setStandardErrorFile(QProcess::nullDevice());
    m_client->start(QStringLiteral(WEXORA_FIXTURE_CHAT_CLIENT), {});
    if (!m_client->waitForStarted(10000))
        return false;
    return firstLine(*m_client, 20000).startsWith(QStringLiteral("ready "));
}

std::optional<qint64> ShellSession::launch(const QString& program, Home home)
{
    stop();
    m_home = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (home != Home::empty)
        writeWiredHome(m_home->path());
    if (home == Home::largeDrafts)
        writeLargeValue(m_home->path(), AgencyStore::draftsKey(), largeDraftList(qint64(30) << 20));
    if (home == Home::largeHistory)
        writeLargeValue(m_home->path(), StatsStore::preferenceKey(), longHistory(200'000));
    if (home == Home::returning) {
        if (!start(program) || !waitForFirstFrame(30000))
            return std::nullopt;
        stopApplication();
    }
    return start(program);
}

std::optional<qint64> ShellSession::start(const QString& program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home->filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->path());
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The browser engine's sandbox cannot run as root (as on CI); the engine refuses to start there.
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(environment);
    m_app->setStandardOutputFile(QProcess::nullDevice());
    m_app->setStandardErrorFile(QProcess::nullDevice());
    m_launchedAt = monotonicNow();
    m_app->start(program, {});
    if (!m_app->waitForStarted(10000))
        return std::nullopt;
    return m_app->processId();
}

std::optional<qint64> ShellSession::waitForFirstFrame(int timeoutMs)
{
    if (!m_app)
        return std::nullopt;
    const QByteArray display = m_display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* atomReply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, strlen("_NET_WM_PID"), "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = atomReply ? atomReply->atom : 0;
    free(atomReply);
    std::optional<qint64> result;
    const qint64 deadline = m_launchedAt + qint64(timeoutMs) * 1'000'000;
    while (monotonicNow() < deadline && m_app->state() == QProcess::Running) {
        if (hasPaintedWindow(connection, root, pidAtom, m_app->processId())) {
            result = monotonicNow() - m_launchedAt;
            break;
        }
        QThread::usleep(500);
    }
    xcb_disconnect(connection);
    return result;
}

void ShellSession::stop()
{
    stopApplication();
    m_home.reset();
}

void ShellSession::stopApplication()
{
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->terminate();
        if (!m_app->waitForFinished(5000)) {
            m_app->kill();
            m_app->waitForFinished(5000);
        }
    }
    m_app.reset();
}

std::optional<qint64> processSchedstatTotal(qint64 pid, int field)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return std::nullopt;
    qint64 total = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().trimmed().split(' ').value(field).toLongLong();
    }
    return total;
}

std::optional<qint64> processCpuNanoseconds(qint64 pid)
{
    return processSchedstatTotal(pid, 0); // time spent running
}

std::optional<qint64> processResidentBytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return std::nullopt;
}

QMap<QString, qint64> processResidentByMapping(qint64 pid)
{
    QMap<QString, qint64> resident;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return resident;
    QString current = QStringLiteral("[anon]");
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header: "start-end perms offset dev inode [path]"; its fields follow as "Name: value kB".
        if (QChar::fromLatin1(line[0]).isDigit() || (line[0] >= 'a' && line[0] <= 'f')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields[0].contains('-')) {
                const QString path = fields.size() >= 6 ? QString::fromLocal8Bit(fields[5]) : QString();
                current = path.isEmpty() ? QStringLiteral("[anon]") : path.section(QLatin1Char('/'), -1);
                continue;
            }
        }
        if (line.startsWith("Rss:"))
            resident[current] += line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return resident;
}

} // namespace wexora

#include "platform/gui/X11Workspace.h"

#include "platform/DesktopEntry.h"
#include "platform/gui/X11Connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace wexora {

namespace {

// The window classes the Linux builds of the chat clients set (either part of WM_CLASS, lower-cased):
// the native clients, WeCom under Wine, and the Chinese names some packages give their windows.
struct KnownClass {
    const char16_t* windowClass;
    const char* bundleIdentifier;
};
constexpr KnownClass kKnownClasses[] = {
    {u"wxwork", "com.tencent.WeWorkMac"},
    {u"wxwork.exe", "com.tencent.WeWorkMac"},
    {u"wecom", "com.tencent.WeWorkMac"},
    {u"企业微信", "com.tencent.WeWorkMac"},
    {u"dingtalk", "com.alibaba.DingTalkMac"},
    {u"com.alibabainc.dingtalk", "com.alibaba.DingTalkMac"},
    {u"钉钉", "com.alibaba.DingTalkMac"},
    {u"feishu", "com.electron.lark"},
    {u"bytedance-feishu", "com.electron.lark"},
    {u"飞书", "com.electron.lark"},
    {u"lark", "com.electron.lark"},
};

} // namespace

X11Workspace::X11Workspace(QHash<QString, QString> extraWindowClasses, QStringList applicationFolders, QObject* parent)
    : QObject(parent),
      m_folders(std::move(applicationFolders)),
      m_x(X11Connection::open()),
      m_events(X11Connection::open())
{
    for (auto it = extraWindowClasses.cbegin(); it != extraWindowClasses.cend(); ++it) {
        m_extraClasses.insert(it.key().toLower(), it.value());
    }
    if (m_folders.isEmpty()) {
        m_folders = desktopentry::applicationFolders();
    }
    if (!m_x || !m_events) {
        m_x.reset();
        m_events.reset();
        return;
    }
    m_wmState = m_x->wmStateAtom();
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_events->connection(), m_events->root(), XCB_CW_EVENT_MASK, &mask);
    awaitSelections();
    m_lastActivePid = activePid().value_or(0);
    uint32_t desktop = 0;
    if (xcb_ewmh_get_current_desktop_reply(&m_x->ewmh(), xcb_ewmh_get_current_desktop(&m_x->ewmh(), 0), &desktop,
                                           nullptr)) {
        m_lastDesktop = desktop;
    }
    watchClients();
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_events->connection()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Workspace::readEvents);
}

X11Workspace::~X11Workspace() = default;

QString X11Workspace::bundleIdentifierOf(const QString& instance, const QString& className,
                                         const QHash<QString, QString>& extraWindowClasses)
{
    for (const QString& name : {className.toLower(), instance.toLower()}) {
        if (name.isEmpty()) {
            continue;
        }
        for (auto it = extraWindowClasses.cbegin(); it != extraWindowClasses.cend(); ++it) {
            if (it.key().toLower() == name) {
                return it.value();
            }
        }
        for (const KnownClass& known : kKnownClasses) {
            if (QStringView(known.windowClass) == name) {
                return QString::fromLatin1(known.bundleIdentifier);
            }
        }
    }
    return {};
}

QStringList X11Workspace::windowClassesOf(const QString& bundleIdentifier,
                                          const QHash<QString, QString>& extraWindowClasses)
{
    QStringList classes;
    for (auto it = extraWindowClasses.cbegin(); it != extraWindowClasses.cend(); ++it) {
        if (it.value() == bundleIdentifier) {
            classes.append(it.key());
        }
    }
    for (const KnownClass& known : kKnownClasses) {
        if (bundleIdentifier == QLatin1String(known.bundleIdentifier)) {
            classes.append(QString::fromUtf16(known.windowClass));
        }
    }
    return classes;
}

RunningApplication X11Workspace::applicationOf(quint32 window, qint64 pid) const
{
    RunningApplication application{.pid = pid};
    ClientWindow& known = m_windows[window];
    if (!known.bundleIdentifier) {
        const auto windowClass = m_x->windowClass(window);
        if (!windowClass) {
            return application; // asked again next time: the class may come later
        }
        known.bundleIdentifier = bundleIdentifierOf(windowClass->instance, windowClass->className, m_extraClasses);
    }
    application.bundleIdentifier = *known.bundleIdentifier;
    return application;
}

std::optional<qint64> X11Workspace::pidOf(quint32 window) const
{
    ClientWindow& known = m_windows[window];
    if (!known.pid) {
        known.pid = m_x->processId(window);
    }
    return known.pid;
}

const QList<RunningApplication>& X11Workspace::applications() const
{
    takeEvents();
    if (!m_clientsStale) {
        return m_applications;
    }
    // Without a window manager there is no list; one that starts writes it, which marks it stale again.
    m_clientsStale = false;
    m_clientList = m_x->clientList();
    const QList<quint32> windows = m_clientList.value_or(QList<quint32>{});
    // Windows gone from the list are forgotten, so a number the server hands out again is asked anew.
    const quint32 active = m_activeWindow ? m_activeWindow->value_or(0) : 0;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (windows.contains(it.key()) || it.key() == active) {
            ++it;
        } else {
            it = m_windows.erase(it);
        }
    }
    m_applications.clear();
    for (const quint32 window : windows) {
        const auto pid = pidOf(window);
        if (!pid || *pid <= 0) {
            continue; // a window that does not name its process cannot be activated through it
        }
        const auto known = std::find_if(m_applications.begin(), m_applications.end(),
                                        [&](const RunningApplication& a) { return a.pid == *pid; });
        if (known == m_applications.end()) {
            m_applications.append(applicationOf(window, *pid));
        } else if (known->bundleIdentifier.isEmpty()) {
            known->bundleIdentifier = applicationOf(window, *pid).bundleIdentifier;
        }
    }
    return m_applications;
}

QList<RunningApplication> X11Workspace::runningApplications() const
{
    if (!m_x) {
        return {};
    }
    return applications();
}

std::optional<quint32> X11Workspace::activeWindow() const
{
    if (!m_x) {
        return std::nullopt;
    }
    takeEvents();
    if (!m_activeWindow) {
        m_activeWindow = m_x->activeWindow();
    }
    return *m_activeWindow;
}

std::optional<qint64> X11Workspace::activePid() const
{
    const auto window = activeWindow();
    const auto pid = window ? pidOf(*window) : std::nullopt;
    return pid && *pid > 0 ? pid : std::nullopt;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    const auto window = activeWindow();
    const auto pid = window ? pidOf(*window) : std::nullopt;
    if (!pid || *pid <= 0) {
        return std::nullopt;
    }
    // The class is read from every client window of the process: the active one may be a dialog without one.
    for (const RunningApplication& application : applications()) {
        if (application.pid == *pid) {
            return application;
        }
    }
    return applicationOf(*window, *pid);
}

bool X11Workspace::isActive(const RunningApplication& application) const
{
    return application.pid > 0 && activePid() == application.pid;
}

bool X11Workspace::isTerminated(const RunningApplication& application) const
{
    if (application.pid <= 0) {
        return true;
    }
    if (::kill(pid_t(application.pid), 0) != 0 && errno == ESRCH) {
        return true;
    }
    // A process that ended but was not yet reaped by its parent is a zombie: gone as far as anyone can use it.
    // Asked many times a second, so read with plain calls into a buffer on the stack.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(application.pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char line[512];
    const ssize_t length = ::read(fd, line, sizeof line);
    ::close(fd);
    if (length <= 0) {
        return false;
    }
    // "pid (name) state …": the name may hold parentheses, so the last one ends it.
    const QByteArrayView text(line, length);
    const qsizetype end = text.lastIndexOf(')');
    return end > 0 && end + 2 < text.size() && text[end + 2] == 'Z';
}

bool X11Workspace::isSelfActive() const
{
    return activePid() == QCoreApplication::applicationPid();
}

void X11Workspace::activate(const RunningApplication& application)
{
    if (!m_x || application.pid <= 0) {
        return;
    }
    // The topmost window of the process, minimised or not: the window manager restores it on request.
    const auto stacking = m_x->stackingOrder().value_or(QList<xcb_window_t>{});
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (pidOf(*it) == application.pid) {
            m_x->requestActivation(*it);
            return;
        }
    }
}

std::optional<QString> X11Workspace::applicationLocation(const QString& bundleIdentifier) const
{
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    QStringList names = windowClassesOf(bundleIdentifier, m_extraClasses);
    names.append(bundleIdentifier);
    return desktopentry::find(names, m_folders);
}

void X11Workspace::openApplication(const QString& location)
{
    const auto entry = desktopentry::read(location);
    if (!entry || entry->hidden || entry->type != QLatin1String("Application")) {
        return;
    }
    const auto arguments = desktopentry::execArguments(entry->exec);
    if (!arguments) {
        return;
    }
    // The program and its arguments as they are: no shell ever sees the line.
    QProcess::startDetached(arguments->first(), arguments->mid(1));
}

int X11Workspace::addObserver(Observer observer)
{
    const int token = m_nextObserver++;
    m_observers.insert(token, std::move(observer));
    return token;
}

void X11Workspace::removeObserver(int token)
{
    m_observers.remove(token);
}

template <typename Call>
void X11Workspace::tell(Call call)
{
    // An observer may remove itself or others while it is told.
    const QList<int> tokens = m_observers.keys();
    for (const int token : tokens) {
        const auto it = m_observers.constFind(token);
        if (it != m_observers.cend()) {
            const Observer observer = it.value();
            call(observer);
        }
    }
}

void X11Workspace::takeEvents() const
{
    if (!m_events || xcb_connection_has_error(m_events->connection())) {
        return;
    }
    xcb_connection_t* c = m_events->connection();
    const xcb_ewmh_connection_t& ewmh = m_events->ewmh();
    bool taken = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change->window == m_events->root()) {
                if (change->atom == ewmh._NET_ACTIVE_WINDOW) {
                    m_activeWindow.reset();
                    m_pending.active = taken = true;
                } else if (change->atom == ewmh._NET_CURRENT_DESKTOP) {
                    m_pending.desktop = taken = true;
                } else if (change->atom == ewmh._NET_CLIENT_LIST) {
                    m_clientsStale = true;
                    m_pending.clients = taken = true;
                }
            } else if (change->atom == ewmh._NET_WM_STATE || change->atom == m_wmState) {
                if (!m_pending.states.contains(change->window)) {
                    m_pending.states.append(change->window);
                }
                taken = true;
            } else if (change->atom == XCB_ATOM_WM_CLASS || change->atom == ewmh._NET_WM_PID) {
                m_windows.remove(change->window);
                m_clientsStale = true;
            }
        } else if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            // The server hands a destroyed window's number out again (a client restarted at once gets its old
            // window's): nothing known of the old window may stand for the new one.
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            m_windows.remove(window);
            if (m_activeWindow && *m_activeWindow == window) {
                m_activeWindow.reset();
            }
            m_clientsStale = true;
            if (!m_pending.destroyed.contains(window)) {
                m_pending.destroyed.append(window);
            }
            m_pending.clients = taken = true;
        }
        std::free(event); // errors too: a client window may be gone before its selection arrived
    }
    // Taken inside a question: the observers hear of it on the event loop's next turn.
    if (taken && !m_handleQueued) {
        m_handleQueued = true;
        QMetaObject::invokeMethod(const_cast<X11Workspace*>(this), &X11Workspace::handleEvents, Qt::QueuedConnection);
    }
}

void X11Workspace::awaitSelections() const
{
    // A selection on the event connection takes effect when the server gets to it, and a busy server may answer
    // several questions on the other connection first: a change in between would be told to neither, and a
    // client the window manager lists then would never be seen. An answer here says the selections are in force.
    xcb_connection_t* c = m_events->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    takeEvents(); // what arrived meanwhile waits in the connection's queue, which its socket no longer signals
}

void X11Workspace::readEvents()
{
    if (xcb_connection_has_error(m_events->connection())) {
        m_notifier->setEnabled(false); // the display is gone: its socket would wake us for ever
        return;
    }
    takeEvents();
    handleEvents();
}

void X11Workspace::handleEvents()
{
    m_handleQueued = false;
    const PendingEvents pending = std::exchange(m_pending, {});
    if (!m_x) {
        return;
    }
    for (const quint32 window : pending.destroyed) {
        m_clientPids.remove(window); // a new window under its number is watched afresh
    }
    if (pending.clients) {
        watchClients();
    }
    for (const quint32 window : pending.states) {
        windowStateChanged(window);
    }
    if (pending.desktop) {
        currentDesktopChanged();
    }
    if (pending.active) {
        activeWindowChanged();
    }
}

void X11Workspace::watchClients()
{
    applications();
    if (!m_clientList) {
        return;
    }
    // Structure events for the window's destruction only: its number may come back for another window.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    QList<xcb_window_t> added;
    for (const xcb_window_t window : *m_clientList) {
        if (!m_clientPids.contains(window)) {
            xcb_change_window_attributes(m_events->connection(), window, XCB_CW_EVENT_MASK, &mask);
            added.append(window);
        }
    }
    if (!added.isEmpty()) {
        awaitSelections();
        // A process or class that was missing when read, before the selection was in force, may have been set
        // since, unheard: asked again.
        for (const xcb_window_t window : std::as_const(added)) {
            const ClientWindow& known = m_windows[window];
            if (!known.pid || !known.bundleIdentifier) {
                m_windows.remove(window);
                m_clientsStale = true;
            }
        }
    }
    QHash<quint32, qint64> current;
    for (const xcb_window_t window : *m_clientList) {
        current.insert(window, pidOf(window).value_or(0));
    }
    m_clientPids = current;
    // Windows coming and going hide nothing; only a state change does. Track where each process stands.
    QSet<qint64> hidden;
    for (const qint64 pid : std::as_const(m_clientPids)) {
        if (pid > 0 && allWindowsHidden(pid)) {
            hidden.insert(pid);
        }
    }
    m_hiddenPids = hidden;
}

bool X11Workspace::allWindowsHidden(qint64 pid) const
{
    bool any = false;
    for (auto it = m_clientPids.cbegin(); it != m_clientPids.cend(); ++it) {
        if (it.value() == pid) {
            if (!m_x->isHidden(it.key())) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

void X11Workspace::windowStateChanged(quint32 window)
{
    const qint64 pid = m_clientPids.value(window);
    if (pid <= 0) {
        return;
    }
    if (!allWindowsHidden(pid)) {
        m_hiddenPids.remove(pid);
        return;
    }
    if (m_hiddenPids.contains(pid)) {
        return;
    }
    m_hiddenPids.insert(pid);
    const RunningApplication application = applicationOf(window, pid);
    tell([&](const Observer& observer) {
        if (observer.didHide) {
            observer.didHide(application);
        }
    });
}

void X11Workspace::currentDesktopChanged()
{
    uint32_t desktop = 0;
    if (!xcb_ewmh_get_current_desktop_reply(&m_x->ewmh(), xcb_ewmh_get_current_desktop(&m_x->ewmh(), 0), &desktop,
                                            nullptr) ||
        m_lastDesktop == desktop) {
        return;
    }
    m_lastDesktop = desktop;
    tell([](const Observer& observer) {
        if (observer.spaceDidChange) {
            observer.spaceDidChange();
        }
    });
}

void X11Workspace::activeWindowChanged()
{
    const auto front = frontmostApplication();
    if (!front) {
        m_lastActivePid = 0; // nothing in front: the next activation is news even for the same process
        return;
    }
    if (front->pid == m_lastActivePid) {
        return;
    }
    m_lastActivePid = front->pid;
    const RunningApplication application = *front;
    tell([&](const Observer& observer) {
        if (observer.didActivate) {
            observer.didActivate(application);
        }
    });
}

} // namespace wexora

#pragma once

#include "platform/Workspace.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>

class QSocketNotifier;

namespace wexora {

class X11Connection;

// The workspace of an X11 desktop. Running applications are the processes owning the window manager's
// client windows (_NET_CLIENT_LIST, _NET_WM_PID); the known chat clients are told by their window class
// (WM_CLASS), the only name a Linux client gives itself; frontmost is the process of _NET_ACTIVE_WINDOW.
// Observers hear of a new active window, a new current desktop (the space) and an application whose
// windows are all minimised, from the root's and the clients' property changes, read on the main thread.
// Applications launch from their desktop entry, never through a shell. Make, use and destroy it on the main
// thread; without an X11 desktop it lists nothing and tells nothing.
class X11Workspace final : public QObject, public Workspace {
    Q_OBJECT
public:
    // `extraWindowClasses` adds window classes (any case) → bundle identifiers to the known clients' (test
    // programs standing in for a client); `applicationFolders` are where desktop entries are looked for
    // (empty: the XDG data folders' applications/).
    explicit X11Workspace(QHash<QString, QString> extraWindowClasses = {}, QStringList applicationFolders = {},
                          QObject* parent = nullptr);
    ~X11Workspace() override;

    // The bundle identifier of a window class (either part of WM_CLASS, any case); empty for unknown ones.
    static QString bundleIdentifierOf(const QString& instance, const QString& className,
                                      const QHash<QString, QString>& extraWindowClasses = {});
    // The window classes known for a bundle identifier.
    static QStringList windowClassesOf(const QString& bundleIdentifier,
                                       const QHash<QString, QString>& extraWindowClasses = {});

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool isActive(const RunningApplication& application) const override;
    bool isTerminated(const RunningApplication& application) const override;
    bool isSelfActive() const override;
    void activate(const RunningApplication& application) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override;
    void openApplication(const QString& location) override;
    int addObserver(Observer observer) override;
    void removeObserver(int token) override;

private:
    // What is known of one client window; a window's process and class never change, so each is asked once
    // and kept until the window is destroyed (its number may then come back for another client's window).
    struct ClientWindow {
        std::optional<qint64> pid;
        std::optional<QString> bundleIdentifier;
    };
    RunningApplication applicationOf(quint32 window, qint64 pid) const;
    std::optional<qint64> pidOf(quint32 window) const;
    std::optional<qint64> activePid() const;
    std::optional<quint32> activeWindow() const;
    // The client list and the applications it makes, read again only after the window manager changed it.
    const QList<RunningApplication>& applications() const;
    // Takes what arrived on the event connection: marks what is stale and what observers must hear.
    void takeEvents() const;
    // Waits until what the event connection selected is in force, before the state it tells of is read.
    void awaitSelections() const;
    void readEvents();
    void handleEvents();
    void watchClients();
    void activeWindowChanged();
    void currentDesktopChanged();
    void windowStateChanged(quint32 window);
    bool allWindowsHidden(qint64 pid) const;
    template <typename Call>
    void tell(Call call);

    QHash<QString, QString> m_extraClasses;
    QStringList m_folders;
    std::unique_ptr<X11Connection> m_x;      // questions
    std::unique_ptr<X11Connection> m_events; // property changes only, so no reply ever queues one unseen
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_wmState = 0; // the atom
    QHash<int, Observer> m_observers;
    int m_nextObserver = 1;
    // What the observers were last told, so a repeated property write tells nothing.
    qint64 m_lastActivePid = 0;
    std::optional<quint32> m_lastDesktop;
    QHash<quint32, qint64> m_clientPids; // watched client windows and their processes
    QSet<qint64> m_hiddenPids;           // processes whose windows were all minimised when last looked
    // Answers kept until the X server tells of a change, so a still desktop is asked nothing.
    mutable QHash<quint32, ClientWindow> m_windows;
    mutable std::optional<QList<quint32>> m_clientList;
    mutable QList<RunningApplication> m_applications;
    mutable bool m_clientsStale = true;
    mutable std::optional<std::optional<quint32>> m_activeWindow; // none: not read since it last changed
    // Events taken but not yet handled (observers are told on the event loop's turn, never inside a question).
    struct PendingEvents {
        bool active = false;
        bool desktop = false;
        bool clients = false;
        QList<quint32> states;
        QList<quint32> destroyed;
    };
    mutable PendingEvents m_pending;
    mutable bool m_handleQueued = false;
};

} // namespace wexora

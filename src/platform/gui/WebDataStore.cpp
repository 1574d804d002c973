#include "platform/gui/WebDataStore.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>

namespace wexora {

namespace {

constexpr std::chrono::milliseconds kSweepInterval{100};
constexpr int kQuietTicks = 5;      // absent for half a second
constexpr int kMaxSweepTicks = 100; // ten seconds at most

} // namespace

WebDataStore::WebDataStore(QString rootFolder, QObject* parent)
    : QObject(parent), m_folders(std::in_place, std::move(rootFolder))
{}

WebDataStore::WebDataStore(InMemoryTag, QObject* parent) : QObject(parent) {}

std::unique_ptr<WebDataStore> WebDataStore::inMemory(QObject* parent)
{
    return std::unique_ptr<WebDataStore>(new WebDataStore(InMemoryTag{}, parent));
}

WebDataStore::~WebDataStore() = default;

QWebEngineProfile* WebDataStore::profile()
{
    if (!m_profile)
        openProfile();
    return m_profile.get();
}

QString WebDataStore::profileFolder() const
{
    return m_folders ? m_folders->profileFolder() : QString();
}

void WebDataStore::openProfile()
{
    if (m_folders) {
        // The storage name only has to be unique in the process; the paths decide where data live.
        m_profile = std::make_unique<QWebEngineProfile>(QStringLiteral("wexora-") + m_folders->folderName());
        const QString folder = profileFolder();
        m_profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
        m_profile->setCachePath(folder + QStringLiteral("/cache"));
    } else {
        m_profile = std::make_unique<QWebEngineProfile>();
    }
    m_engineUserAgent = m_profile->httpUserAgent();
    applyUserAgent();
}

void WebDataStore::applyUserAgent()
{
    if (!m_profile)
        return; // applied when the profile is opened
    // Always from the engine's own agent, so a second suffix replaces the first instead of adding to it.
    m_profile->setHttpUserAgent(m_userAgentSuffix.isEmpty() ? m_engineUserAgent
                                                            : m_engineUserAgent + QLatin1Char(' ') + m_userAgentSuffix);
}

void WebDataStore::setUserAgentSuffix(const QString& suffix)
{
    m_userAgentSuffix = suffix;
    applyUserAgent();
}

void WebDataStore::removeAllData(std::function<void()> completion)
{
    const QString previousFolder = profileFolder();
    // The new folder is recorded first: if the process ends before the old one is gone, the next start
    // deletes it instead of reading it again.
    if (m_folders)
        m_folders->startNewFolder();
    if (m_profile) {
        std::unique_ptr<QWebEngineProfile> previous = std::move(m_profile);
        openProfile();
        emit profileReplaced(previous.get(), m_profile.get());
        // Nothing new goes into the old profile's cookies and cache while it shuts down.
        previous->cookieStore()->deleteAllCookies();
        previous->clearHttpCache();
        previous.reset();
    } else {
        // No page can exist without a profile: nothing to replace, and the fresh folder opens on first use.
        // The data of an earlier run are still on disk under the old folder, and go with it below.
    }
    if (previousFolder.isEmpty()) {
        QTimer::singleShot(0, this, [completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    deleteWhenQuiet(previousFolder, std::move(completion));
}

void WebDataStore::deleteWhenQuiet(const QString& folder, std::function<void()> completion)
{
    // The engine shuts a profile down on its own threads and writes its last files (network state, the
    // cache index) after the profile object is gone. The folder counts as removed once it has stayed
    // absent for a while; a folder still coming back after that is swept as stale at the next start.
    struct Sweep {
        QString folder;
        std::function<void()> completion;
        QTimer timer;
        int quietTicks = 0;
        int ticks = 0;
    };
    auto sweep = std::make_shared<Sweep>();
    sweep->folder = folder;
    sweep->completion = std::move(completion);
    sweep->timer.setInterval(kSweepInterval);
    QObject::connect(&sweep->timer, &QTimer::timeout, this, [this, sweep] {
        ++sweep->ticks;
        QDir dir(sweep->folder);
        if (dir.exists()) {
            dir.removeRecursively();
            sweep->quietTicks = 0;
        } else {
            ++sweep->quietTicks;
        }
        if (sweep->quietTicks < kQuietTicks && sweep->ticks < kMaxSweepTicks)
            return;
        sweep->timer.stop();
        if (m_folders)
            m_folders->deleteStaleFolders();
        auto done = std::move(sweep->completion);
        // The timer belongs to the sweep: let this tick return before the sweep goes away.
        QTimer::singleShot(0, this, [sweep, done = std::move(done)] {
            sweep->timer.disconnect();
            if (done)
                done();
        });
    });
    QDir(folder).removeRecursively();
    sweep->timer.start();
}

} // namespace wexora

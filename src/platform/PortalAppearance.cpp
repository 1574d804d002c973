#include "platform/PortalAppearance.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

namespace wexora {

namespace {

// Read (the older method) wraps the value in one more variant than ReadOne; unwrap a bounded number.
QVariant unwrap(QVariant value)
{
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<ColorScheme> schemeFrom(const QVariant& value)
{
    // An unsigned 32-bit number: 0 no preference, 1 prefer dark, 2 prefer light. Anything else is no answer.
    if (value.userType() != QMetaType::UInt && value.userType() != QMetaType::Int)
        return std::nullopt;
    return value.toLongLong() == 1 ? ColorScheme::dark : ColorScheme::light;
}

} // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus, std::chrono::milliseconds timeout, QObject* parent)
    : Appearance(parent), m_bus(std::move(bus)), m_timeout(timeout)
{}

void PortalAppearance::start()
{
    if (!m_bus.isConnected()) {
        emit settled();
        return;
    }
    m_bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                  QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    m_pendingReads = 2;
    read(Setting::colorScheme, false);
    read(Setting::animations, false);
}

void PortalAppearance::read(Setting setting, bool legacyMethod)
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                  QString::fromLatin1(kInterface),
                                                  legacyMethod ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    if (setting == Setting::colorScheme)
        message << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
    else
        message << QString::fromLatin1(kInterfaceNamespace) << QString::fromLatin1(kAnimationsKey);
    const QDBusPendingCall call = m_bus.asyncCall(message, static_cast<int>(m_timeout.count()));
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, setting, legacyMethod](QDBusPendingCallWatcher* w) { readFinished(setting, legacyMethod, w); });
}

void PortalAppearance::readFinished(Setting setting, bool legacyMethod, QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Portals older than ReadOne only have Read.
        if (!legacyMethod && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(setting, true);
            return;
        }
        readEnded();
        return;
    }
    const bool signalled = setting == Setting::colorScheme ? m_schemeSignalled : m_animationsSignalled;
    if (!signalled && !reply.arguments().isEmpty())
        apply(setting, unwrap(reply.arguments().constFirst()));
    readEnded();
}

void PortalAppearance::readEnded()
{
    if (m_pendingReads > 0 && --m_pendingReads == 0)
        emit settled();
}

void PortalAppearance::onSettingChanged(const QDBusMessage& message)
{
    // Taken apart here rather than by signature, so a signal with other arguments is simply ignored.
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].userType() != QMetaType::QString ||
        arguments[1].userType() != QMetaType::QString)
        return;
    const QString nameSpace = arguments[0].toString();
    const QString key = arguments[1].toString();
    const QVariant value = unwrap(arguments[2]);
    if (nameSpace == QLatin1String(kAppearanceNamespace) && key == QLatin1String(kColorSchemeKey)) {
        m_schemeSignalled = apply(Setting::colorScheme, value) || m_schemeSignalled;
    } else if (nameSpace == QLatin1String(kInterfaceNamespace) && key == QLatin1String(kAnimationsKey)) {
        m_animationsSignalled = apply(Setting::animations, value) || m_animationsSignalled;
    }
}

bool PortalAppearance::apply(Setting setting, const QVariant& value)
{
    if (setting == Setting::colorScheme) {
        const auto scheme = schemeFrom(value);
        if (!scheme)
            return false;
        if (*scheme != m_scheme) {
            m_scheme = *scheme;
            emit colorSchemeChanged(m_scheme);
        }
        return true;
    }
    if (value.userType() != QMetaType::Bool)
        return false;
    const bool reduce = !value.toBool();
    if (reduce != m_reduceMotion) {
        m_reduceMotion = reduce;
        emit reduceMotionChanged(reduce);
    }
    return true;
}

} // namespace wexora

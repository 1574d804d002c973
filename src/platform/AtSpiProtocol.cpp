#include "platform/AtSpiProtocol.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <algorithm>

namespace wexora::atspi {

AXError errorOf(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        return AXError::cannotComplete;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return AXError::invalidElement;
    }
    return AXError::failure;
}

QVariant firstArgument(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    return args.isEmpty() ? QVariant() : args.first();
}

QList<AtSpiAccessibility::Target> referencesFrom(const QVariant& value)
{
    QList<AtSpiAccessibility::Target> result;
    if (!value.canConvert<QDBusArgument>()) {
        return result;
    }
    const auto arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        result.append({service, path.path()});
    }
    arg.endArray();
    return result;
}

std::optional<AtSpiAccessibility::Target> referenceFrom(const QVariant& value)
{
    const QVariant unwrapped = unwrapVariant(value);
    if (!unwrapped.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto arg = unwrapped.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType) {
        return std::nullopt;
    }
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    if (path.path().isEmpty() || path.path() == QLatin1String("/org/a11y/atspi/null")) {
        return std::nullopt;
    }
    return AtSpiAccessibility::Target{service, path.path()};
}

QHash<QString, QString> stringMapFrom(const QVariant& value)
{
    QHash<QString, QString> result;
    if (!value.canConvert<QDBusArgument>()) {
        return result;
    }
    const auto arg = value.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QString entry;
        arg.beginMapEntry();
        arg >> key >> entry;
        arg.endMapEntry();
        result.insert(key, entry);
    }
    arg.endMap();
    return result;
}

std::optional<QRect> rectFrom(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto arg = value.value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
}

quint64 statesFrom(const QVariant& value)
{
    QList<uint> words;
    if (value.canConvert<QDBusArgument>()) {
        const auto arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint word = 0;
            arg >> word;
            words.append(word);
        }
        arg.endArray();
    } else {
        words = value.value<QList<uint>>();
    }
    quint64 states = 0;
    if (!words.isEmpty()) {
        states |= words[0];
    }
    if (words.size() > 1) {
        states |= quint64(words[1]) << 32;
    }
    return states;
}

QVariant unwrapVariant(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

int milliseconds(double seconds)
{
    return std::max(1, int(seconds * 1000));
}

} // namespace wexora::atspi

#include "account/DeviceIdentifier.h"

#include "platform/Crypto.h"
#include "platform/HardwareId.h"

#include <QtCore/QSysInfo>
#include <QtCore/QUuid>

namespace wexora {

namespace {

// The same for every installation and release: changing it would give every machine a new identity.
constexpr char kPrefix[] = "brackwaterpod-unitid-k7|";
static_assert(sizeof(kPrefix) - 1 == 24);

} // namespace

QString deviceIdentifier(const HardwareId& hardware)
{
    const QString uuid = hardware.platformUuid().value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return sha256Hex(crypto::sha256(QByteArray(kPrefix) + uuid.toUtf8()));
}

QString sha256Hex(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

QString deviceName()
{
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

} // namespace wexora

#pragma once

#include "platform/AXError.h"
#include "platform/AtSpiAccessibility.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusMessage>

#include <chrono>
#include <optional>

// What AT-SPI2 says on the bus: the registry's names, the interfaces, the AtspiRole and AtspiStateType
// numbers the readers tell apart, and the decoding of replies. Only the AT-SPI layer includes it.
namespace wexora::atspi {

inline const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
inline const QString kText = QStringLiteral("org.a11y.atspi.Text");
inline const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Extra time a caller gives the worker beyond the call's own deadline.
inline constexpr auto kWaitSlack = std::chrono::milliseconds(50);

// AT-SPI state bits (AtspiStateType).
enum StateBit : int {
    stateActive = 1,
    stateEditable = 7,
    stateEnabled = 8,
    stateFocused = 12,
    stateIconified = 15,
    stateSelected = 23,
};

inline bool hasState(quint64 states, StateBit bit)
{
    return (states >> int(bit)) & 1;
}

// AT-SPI roles (AtspiRole) the readers tell apart.
enum Role : quint32 {
    roleAlert = 2,
    roleCheckBox = 7,
    roleComboBox = 11,
    roleDialog = 16,
    roleFrame = 23,
    roleIcon = 26,
    roleImage = 27,
    roleLabel = 29,
    roleList = 31,
    roleMenu = 33,
    roleMenuItem = 35,
    rolePasswordText = 40,
    rolePushButton = 43,
    roleScrollPane = 49,
    roleSpinButton = 52,
    roleSplitPane = 53,
    roleTable = 55,
    roleTableCell = 56,
    roleTerminal = 60,
    roleText = 61,
    roleToggleButton = 62,
    roleTreeTable = 66,
    roleViewport = 68,
    roleWindow = 69,
    roleParagraph = 73,
    roleApplication = 75,
    roleEntry = 79,
    roleCaption = 81,
    roleDocumentFrame = 82,
    roleHeading = 83,
    roleSection = 85,
    roleLink = 88,
    roleTableRow = 90,
    roleDocumentText = 94,
    roleDocumentWeb = 95,
    roleListBox = 98,
    roleStatic = 116,
};

// A reply's error as the accessibility facility names it.
AXError errorOf(const QDBusMessage& reply);
QVariant firstArgument(const QDBusMessage& reply);
// Decoders of reply arguments; each answers empty for an argument of another shape.
QList<AtSpiAccessibility::Target> referencesFrom(const QVariant& value);
// One object reference, "(so)", bare or inside a variant; none for the null object.
std::optional<AtSpiAccessibility::Target> referenceFrom(const QVariant& value);
QHash<QString, QString> stringMapFrom(const QVariant& value);
std::optional<QRect> rectFrom(const QVariant& value);
quint64 statesFrom(const QVariant& value);
QVariant unwrapVariant(const QVariant& value);

// A time-out in seconds as a D-Bus deadline in milliseconds, never zero.
int milliseconds(double seconds);

} // namespace wexora::atspi

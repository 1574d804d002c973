#include "platform/AtSpiRoles.h"

#include "platform/AXNames.h"
#include "platform/AtSpiProtocol.h"

#include <QtCore/QHash>

namespace wexora::atspi {

namespace {

const QHash<quint32, QString>& roleNames()
{
    static const QHash<quint32, QString> roles{
        {roleApplication, ax::role::application},
        {roleFrame, ax::role::window},
        {roleWindow, ax::role::window},
        {roleDialog, ax::role::window},
        {roleAlert, ax::role::window},
        {roleTable, ax::role::table},
        {roleTreeTable, ax::role::table},
        {roleTableRow, ax::role::row},
        {roleTableCell, ax::role::cell},
        {roleImage, ax::role::image},
        {roleIcon, ax::role::image},
        {roleLabel, ax::role::staticText},
        {roleStatic, ax::role::staticText},
        {roleCaption, ax::role::staticText},
        {roleText, ax::role::textArea},
        {roleEntry, ax::role::textField},
        {rolePasswordText, ax::role::textField},
        {rolePushButton, ax::role::button},
        {roleToggleButton, ax::role::button},
        {roleSplitPane, ax::role::splitter},
        {roleScrollPane, ax::role::scrollArea},
        {roleList, ax::role::list},
        {roleListBox, ax::role::list},
        {roleDocumentWeb, ax::role::webArea},
        {roleDocumentFrame, ax::role::webArea},
        {roleLink, ax::role::link},
        {roleHeading, ax::role::heading},
        {roleCheckBox, ax::role::checkBox},
        {roleMenu, ax::role::menu},
        {roleMenuItem, ax::role::menuItem},
    };
    return roles;
}

QString objectNotification(const QString& member, const QString& detail)
{
    if (member == QLatin1String("TextChanged")) {
        return ax::notification::valueChanged;
    }
    if (member == QLatin1String("ChildrenChanged")) {
        return detail.startsWith(QLatin1String("remove")) ? QString(ax::notification::uiElementDestroyed)
                                                          : QString(ax::notification::created);
    }
    if (member == QLatin1String("PropertyChange") && detail == QLatin1String("accessible-name")) {
        return ax::notification::titleChanged;
    }
    if (member == QLatin1String("BoundsChanged")) {
        return ax::notification::layoutChanged;
    }
    return {};
}

QString windowNotification(const QString& member)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Activate"), ax::notification::focusedWindowChanged},
        {QStringLiteral("Create"), ax::notification::windowCreated},
        {QStringLiteral("Minimize"), ax::notification::windowMiniaturized},
        {QStringLiteral("Restore"), ax::notification::windowDeminiaturized},
        {QStringLiteral("Move"), ax::notification::windowMoved},
        {QStringLiteral("Resize"), ax::notification::windowResized},
    };
    return names.value(member);
}

} // namespace

QString axRole(const AtSpiAccessibility::Record& record)
{
    static const QString textArea = ax::role::textArea;
    static const QString group = ax::role::group;
    if (hasState(record.states, stateEditable) && (record.role == roleSection || record.role == roleParagraph)) {
        return textArea;
    }
    return roleNames().value(record.role, group);
}

bool isWebContent(const AtSpiAccessibility::Record& record)
{
    return record.objectAttributes.contains(QStringLiteral("tag"));
}

bool mayCarryText(const AtSpiAccessibility::Record& record)
{
    if (isWebContent(record)) {
        return true;
    }
    switch (record.role) {
    case roleLabel:
    case roleStatic:
    case roleCaption:
    case roleText:
    case roleEntry:
    case rolePasswordText:
    case roleParagraph:
    case roleSection:
    case roleHeading:
    case roleLink:
    case roleComboBox:
    case roleSpinButton:
    case roleTerminal:
    case roleDocumentFrame:
    case roleDocumentWeb:
    case roleDocumentText:
        return true;
    default:
        return false;
    }
}

bool isTextRole(const QString& role)
{
    return role == ax::role::textArea || role == ax::role::textField || role == ax::role::staticText;
}

QString notificationFor(const QString& interface, const QString& member, const QString& detail)
{
    if (interface == QLatin1String("org.a11y.atspi.Event.Object")) {
        return objectNotification(member, detail);
    }
    if (interface == QLatin1String("org.a11y.atspi.Event.Window")) {
        return windowNotification(member);
    }
    return {};
}

} // namespace wexora::atspi

#pragma once

#include "workspace/AgencyPage.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace wexora {

// The rows of the status item's popover, in their order on screen.
enum class MenuBarRow { openMoment, quickReply, clipboard, ideas, voice, help };

struct MenuBarRowInfo {
    MenuBarRow row;
    int group;      // 1 or 2; a separator line stands above each group
    QString symbol; // the symbol's name in the design kit
    QString title;  // also the accessibility label
    QString badge;  // the shortcut badge, empty for none
};

// Every row with what it shows, in order.
const QList<MenuBarRowInfo>& menuBarRows();

// The process that was in front when the popover opened.
using SourceApp = std::optional<qint64>;

// What the rows act on; an unset action is skipped.
struct MenuBarActions {
    std::function<void()> close;
    std::function<void(AgencyPage)> setPage;
    std::function<void()> openMomentWindow;
    std::function<void()> focusEditor;
    std::function<void()> pasteFromClipboard;
    std::function<void(SourceApp)> replyToSelectedMessage;
};

// A click on a row: the popover closes first, then the row's action runs (page, window, then the moment
// workspace's step). Only the quick-reply row is given the source application.
void clickMenuBarRow(MenuBarRow row, const MenuBarActions& actions, const SourceApp& sourceApp);

} // namespace wexora

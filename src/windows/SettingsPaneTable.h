#pragma once

#include "windows/SettingsCategory.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class QWidget;

namespace wexora {

class SettingsView;

// One block of the settings window's detail column: shown while its category is chosen, in table order.
struct SettingsPaneBlock {
    SettingsCategory category;
    // The card's title; a block that draws its own header names itself here.
    QString title;
    // The block draws its own header instead of the section's.
    bool ownHeader = false;
    // Builds the whole block (usually `SettingsView::section` around the pane's rows).
    std::function<QWidget*(SettingsView& view)> build;
};

// Every block of the settings window, in the order the detail column shows them.
const QList<SettingsPaneBlock>& settingsPaneBlocks();
// The blocks of one category, in table order.
QList<SettingsPaneBlock> settingsPaneBlocks(SettingsCategory category);
// A section's title is drawn above its card only when it differs from the category's own title.
bool settingsSectionShowsHeader(const QString& title, SettingsCategory category);

} // namespace wexora

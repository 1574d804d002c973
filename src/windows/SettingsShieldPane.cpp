#include "windows/SettingsShieldPane.h"

#include "design/SkinCopy.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <array>

namespace wexora {

namespace {

constexpr std::array<SoftenLevel, 3> kShieldPaneLevels{SoftenLevel::light, SoftenLevel::mid, SoftenLevel::points};

int shieldPaneLevelIndex(SoftenLevel level)
{
    for (std::size_t i = 0; i < kShieldPaneLevels.size(); ++i) {
        if (kShieldPaneLevels[i] == level)
            return int(i);
    }
    return -1;
}

} // namespace

QWidget* buildShieldStrengthPane(SettingsView& view)
{
    // The glass texts, whatever skin the user chose.
    const SkinCopy& copy = SkinCopy::agency();
    ShieldStore& store = view.store();

    QStringList levelNames;
    for (const SoftenLevel level : kShieldPaneLevels)
        levelNames.append(copy.levelNames.value(level));
    auto* levelPicker = new SkinSegmented(levelNames, shieldPaneLevelIndex(store.settings().level));
    levelPicker->setObjectName(QStringLiteral("levelPicker"));
    QObject::connect(levelPicker, &SkinSegmented::selectionChanged, levelPicker, [&store](int index) {
        if (index < 0 || index >= int(kShieldPaneLevels.size()))
            return;
        const SoftenLevel level = kShieldPaneLevels[std::size_t(index)];
        // Only the default changes; chats already protected keep their own level.
        if (store.settings().level != level)
            store.updateSettings([level](ShieldSettings& settings) { settings.level = level; });
    });
    view.follow(levelPicker,
                [levelPicker, &store] { levelPicker->setSelection(shieldPaneLevelIndex(store.settings().level)); });

    auto* foldPicker = new SettingsMenuPicker(
        {{1, QStringLiteral("1 分钟后")}, {5, QStringLiteral("5 分钟后")}, {15, QStringLiteral("15 分钟后")}},
        [](qint64 minutes) { return QStringLiteral("%1 分钟后").arg(minutes); });
    foldPicker->setObjectName(QStringLiteral("autoFoldPicker"));
    QObject::connect(foldPicker, &SettingsMenuPicker::chosen, foldPicker, [&store](qint64 minutes) {
        if (store.settings().autoFoldMinutes != minutes)
            store.updateSettings([minutes](ShieldSettings& settings) { settings.autoFoldMinutes = minutes; });
    });
    view.follow(foldPicker, [foldPicker, &store] { foldPicker->setValue(store.settings().autoFoldMinutes); });

    auto* manage = new StyledButton(QStringLiteral("管理"), ButtonStyle::skinSecondary);
    QObject::connect(manage, &QAbstractButton::clicked, &view, [&view] { view.openChats(); });
    SettingsRow* chats = view.settingsRow(QStringLiteral("防护会话"), QStringLiteral("0"), manage);
    view.follow(chats, [chats, &store] { chats->label()->setSubtitle(QString::number(store.shieldedChats().size())); });

    return view.section(
        copy.levelTitle,
        {
            view.settingsRow(QStringLiteral("默认") + copy.levelTitle,
                             QStringLiteral("新罩住的会话先用这一档。已经罩住的会话，在Wexora面板里单独调。"),
                             levelPicker),
            view.settingsRow(QStringLiteral("原文擦开后自动合上"), QStringLiteral("离开会话时也会合上"), foldPicker),
            view.settingsRow(QStringLiteral("显示语气标签"), QStringLiteral("如“强烈不满”“紧急：高”"),
                             view.switchToggle(&ShieldSettings::showToneTags, QStringLiteral("显示语气标签"))),
            view.settingsRow(QStringLiteral("提取要点"), QStringLiteral("要求做什么、截止时间、涉及谁"),
                             view.switchToggle(&ShieldSettings::showPoints, QStringLiteral("提取要点"))),
            chats,
        });
}

} // namespace wexora

#include "windows/SettingsAppearancePane.h"

#include "design/AgencySegmented.h"
#include "design/InfoChip.h"
#include "pet/WexoraPetBustView.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtWidgets/QHBoxLayout>

#include <array>

namespace wexora {

namespace {

constexpr std::array<AgencyAppearance, 3> kAppearancePaneItems{AgencyAppearance::system, AgencyAppearance::light,
                                                               AgencyAppearance::dark};

int appearancePaneIndex(AgencyAppearance appearance)
{
    for (std::size_t i = 0; i < kAppearancePaneItems.size(); ++i) {
        if (kAppearancePaneItems[i] == appearance)
            return int(i);
    }
    return 0;
}

} // namespace

QWidget* buildAppearancePane(SettingsView& view)
{
    auto* picker = new AgencySegmented({{QStringLiteral("跟随系统"), std::nullopt},
                                        {QStringLiteral("浅色"), std::nullopt},
                                        {QStringLiteral("深色"), std::nullopt}},
                                       appearancePaneIndex(view.currentAppearance()), false);
    picker->setObjectName(QStringLiteral("appearancePicker"));
    QObject::connect(picker, &AgencySegmented::activated, picker, [&view](int index) {
        if (index >= 0 && index < int(kAppearancePaneItems.size()))
            view.setAppearance(kAppearancePaneItems[std::size_t(index)]);
    });
    view.follow(picker, [picker, &view] { picker->setSelection(appearancePaneIndex(view.currentAppearance())); });
    return view.section(QStringLiteral("外观"),
                        {view.settingsRow(QStringLiteral("颜色外观"), QStringLiteral("浅色、深色或跟随系统"), picker)});
}

QWidget* buildPetPane(SettingsView& view)
{
    auto* preview = new QWidget;
    auto* previewRow = new QHBoxLayout(preview);
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(10);
    previewRow->addWidget(new WexoraPixelPetFigure(WexoraPetPose::idle, 44, preview));
    previewRow->addWidget(new InfoChip(QStringLiteral("像素胸像"), std::nullopt, preview));

    ShieldStore& store = view.store();
    auto* floating = view.switchToggle(
        [&store] { return store.settings().wexoraFloatingPetEnabled; },
        [&view, &store](bool on) {
            // The root's own actions when it gave them: they are what the pet's
            // menu uses too.
            const SettingsView::Extras& extras = view.extras();
            if (!on && extras.closeFloatingPet)
                extras.closeFloatingPet();
            else if (extras.setFloatingPetEnabled)
                extras.setFloatingPetEnabled(on);
            else if (store.settings().wexoraFloatingPetEnabled != on)
                store.updateSettings([on](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = on; });
        },
        QStringLiteral("显示浮动桌宠"));

    return view.section(
        QStringLiteral("外观 · Wexora形象"),
        {
            view.settingsRow(QStringLiteral("形象预览"), QStringLiteral("默认使用最新像素胸像；节日素材尚未定稿"),
                             preview),
            view.settingsRow(QStringLiteral("显示浮动桌宠"),
                             QStringLiteral("关闭后变成当前会话旁的紧凑贴片，点击贴片可恢复；防护不会停止"), floating),
            view.settingsRow(QStringLiteral("减少动态"),
                             QStringLiteral("跟随系统设置；开启时只保留不超过 150ms 的交叉淡入"),
                             new InfoChip(QStringLiteral("跟随系统"))),
        });
}

} // namespace wexora

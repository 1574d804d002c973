#include "windows/SettingsReplyPane.h"

#include "engine/RewriteService.h"
#include "engine/ShieldEngine.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

namespace wexora {

QString coolCheckSubtitle(bool judgesAllMessages)
{
    return judgesAllMessages
               ? QStringLiteral(
                     "适用于飞书聊天，以及企业微信和钉钉的防护会话。识别到明显重话后先拦下，再用模型准备建议。")
               : QStringLiteral("适用于飞书聊天，以及企业微信和钉钉的防护会话。本机词库识别到明显重话时会先拦下。");
}

QString counterStyleTitle(CounterStyle style)
{
    switch (style) {
    case CounterStyle::evidence:
        return QStringLiteral("有理有据");
    case CounterStyle::soul:
        return QStringLiteral("直击拷问");
    case CounterStyle::antiPUA:
        return QStringLiteral("反PUA");
    case CounterStyle::thickBlack:
        return QStringLiteral("厚黑学");
    }
    return {};
}

QWidget* buildReplyPane(SettingsView& view)
{
    ShieldStore& store = view.store();
    ShieldSession& session = view.session();

    SettingsRow* coolCheck =
        view.settingsRow(QStringLiteral("发送前冷静检查"), QString(),
                         view.switchToggle(&ShieldSettings::coolCheck, QStringLiteral("发送前冷静检查")));
    // Chosen on every redraw: the engine is replaced when the model service comes or goes.
    view.follow(coolCheck, [coolCheck, &session] {
        const std::shared_ptr<RewriteService>& service = session.engine().service();
        coolCheck->label()->setSubtitle(coolCheckSubtitle(service && service->judgesAllMessages()));
    });

    auto* style = new SettingsText(QString(), 13, FontWeight::semibold, SettingsTone::ink);
    style->setObjectName(QStringLiteral("counterStyleLabel"));
    view.follow(style, [style, &store] { style->setText(counterStyleTitle(store.settings().lastCounterStyle)); });

    auto* undoPicker = new SettingsMenuPicker(
        {{3, QStringLiteral("3 秒")}, {5, QStringLiteral("5 秒")}, {10, QStringLiteral("10 秒")}},
        [](qint64 seconds) { return QStringLiteral("%1 秒").arg(seconds); });
    undoPicker->setObjectName(QStringLiteral("undoPicker"));
    QObject::connect(undoPicker, &SettingsMenuPicker::chosen, undoPicker, [&store](qint64 seconds) {
        if (store.settings().undoSeconds != seconds)
            store.updateSettings([seconds](ShieldSettings& settings) { settings.undoSeconds = seconds; });
    });
    view.follow(undoPicker, [undoPicker, &store] { undoPicker->setValue(store.settings().undoSeconds); });

    return view.section(
        QStringLiteral("回复与回击"),
        {
            coolCheck,
            view.settingsRow(QStringLiteral("回击风格"), QStringLiteral("点回击时直接用上次的风格，出稿后一键就能换"),
                             style),
            view.settingsRow(QStringLiteral("撤销发送的时间"), QStringLiteral("发出前留出反悔的时间"), undoPicker),
        });
}

} // namespace wexora

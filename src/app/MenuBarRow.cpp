#include "app/MenuBarRow.h"

namespace wexora {

const QList<MenuBarRowInfo>& menuBarRows()
{
    static const QList<MenuBarRowInfo> rows{
        {MenuBarRow::openMoment, 1, QStringLiteral("clock"), QStringLiteral("打开此刻"),
         QStringLiteral("Ctrl+Shift+H")},
        {MenuBarRow::quickReply, 1, QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("回复选中的消息"), {}},
        {MenuBarRow::clipboard, 1, QStringLiteral("doc.on.clipboard"), QStringLiteral("从剪贴板开始"), {}},
        {MenuBarRow::ideas, 2, QStringLiteral("lightbulb"), QStringLiteral("我的想法"), {}},
        {MenuBarRow::voice, 2, QStringLiteral("waveform"), QStringLiteral("我的方式"), {}},
        {MenuBarRow::help, 2, QStringLiteral("questionmark.circle"), QStringLiteral("使用帮助"), {}},
    };
    return rows;
}

namespace {

void run(const std::function<void()>& action)
{
    if (action)
        action();
}

void openPage(const MenuBarActions& actions, AgencyPage page)
{
    if (actions.setPage)
        actions.setPage(page);
    run(actions.openMomentWindow);
}

} // namespace

void clickMenuBarRow(MenuBarRow row, const MenuBarActions& actions, const SourceApp& sourceApp)
{
    run(actions.close);
    switch (row) {
    case MenuBarRow::openMoment:
        openPage(actions, AgencyPage::moment);
        run(actions.focusEditor);
        break;
    case MenuBarRow::quickReply:
        if (actions.replyToSelectedMessage)
            actions.replyToSelectedMessage(sourceApp);
        break;
    case MenuBarRow::clipboard:
        openPage(actions, AgencyPage::moment);
        run(actions.pasteFromClipboard);
        break;
    case MenuBarRow::ideas:
        openPage(actions, AgencyPage::ideas);
        break;
    case MenuBarRow::voice:
        openPage(actions, AgencyPage::voice);
        break;
    case MenuBarRow::help:
        openPage(actions, AgencyPage::help);
        break;
    }
}

} // namespace wexora

#include "app/AppDelegate.h"

#include "SimulatedProductLayers.h"

#include "app/AgencyWindow.h"
#include "app/MainWindow.h"
#include "app/MenuBarPopover.h"
#include "app/ProductController.h"
#include "support/RunTask.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace wexora {
namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    }

    SimulatedProductLayers m_simulated;
};

struct Item {
    QString title;
    QKeySequence key;
    QVariant data;
};

QList<Item> itemsOf(QMenu* menu)
{
    QList<Item> items;
    for (QAction* action : menu->actions())
        items.append(
            {action->isSeparator() ? QStringLiteral("-") : action->text(), action->shortcut(), action->data()});
    return items;
}

TEST_F(AppDelegateTest, MainMenuHoldsTheThreeMenusWithCommandAsControl)
{
    AppDelegate delegate(m_simulated.layers());
    std::unique_ptr<QMenuBar> bar(delegate.buildMainMenu());
    const QList<QAction*> menus = bar->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Wexora"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("编辑"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("窗口"));

    const auto check = [](QMenu* menu, const QList<std::tuple<QString, QString, QString>>& expected) {
        const auto items = itemsOf(menu);
        ASSERT_EQ(items.size(), expected.size()) << menu->title().toStdString();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const auto& [title, key, data] = expected[i];
            EXPECT_EQ(items[i].title, title);
            EXPECT_EQ(items[i].key.toString(QKeySequence::PortableText), key) << title.toStdString();
            EXPECT_EQ(items[i].data.toString(), data) << title.toStdString();
        }
    };
    check(menus[0]->menu(), {{"关于Wexora", "", ""},
                             {"检查更新…", "", ""},
                             {"-", "", ""},
                             {"我的方式…", "Ctrl+,", "voice"},
                             {"设置…", "", ""},
                             {"今日报告", "", ""},
                             {"-", "", ""},
                             {"隐藏", "Ctrl+H", ""},
                             {"退出Wexora", "Ctrl+Q", ""}});
    check(menus[1]->menu(), {{"撤销", "Ctrl+Z", ""},
                             {"重做", "Ctrl+Shift+Z", ""},
                             {"-", "", ""},
                             {"剪切", "Ctrl+X", ""},
                             {"拷贝", "Ctrl+C", ""},
                             {"粘贴", "Ctrl+V", ""},
                             {"全选", "Ctrl+A", ""}});
    check(menus[2]->menu(), {{"此刻", "Ctrl+1", "moment"},
                             {"我的想法", "Ctrl+2", "ideas"},
                             {"我的方式", "Ctrl+3", "voice"},
                             {"去实现", "Ctrl+4", "make"},
                             {"使用帮助", "Ctrl+5", "help"},
                             {"-", "", ""},
                             {"最小化", "Ctrl+M", ""},
                             {"关闭", "Ctrl+W", ""}});
}

TEST_F(AppDelegateTest, BeforeLaunchTheActionsDoNothing)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.showAgencyPage(QStringLiteral("ideas"));
    delegate.checkForUpdates();
    EXPECT_TRUE(delegate.handleReopen());
    EXPECT_EQ(delegate.product(), nullptr);
    EXPECT_EQ(m_simulated.updater.checks(), 0);
}

TEST_F(AppDelegateTest, LaunchInstallsTheMenuOnTheMainWindowAndKeepsRunningWithoutWindows)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    ProductController* product = delegate.product();
    ASSERT_NE(product, nullptr);
    ASSERT_NE(product->mainWindow(), nullptr);
    EXPECT_TRUE(product->mainWindow()->isVisible());
    EXPECT_EQ(product->mainWindow()->menuBar()->actions().size(), 3);
    // What a person sees: the menu bar over the (still empty) main window.
    product->mainWindow()->resize(720, 560);
    const QImage frame = product->mainWindow()->grab().toImage();
    EXPECT_FALSE(frame.isNull());
    frame.save(QStringLiteral("main-window-menus.png"));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    delegate.checkForUpdates();
    EXPECT_EQ(m_simulated.updater.checks(), 1);
}

TEST_F(AppDelegateTest, PageItemsOpenTheSameMainWindowOnTheirPage)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    MainWindow* window = delegate.product()->mainWindow();
    window->close();
    ASSERT_FALSE(window->isVisible());

    // ⌘2 on the closed window: the same object comes back on the page ideas.
    QMenu* windowMenu = window->menuBar()->actions()[2]->menu();
    windowMenu->actions()[1]->trigger();
    EXPECT_EQ(delegate.product()->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->page(), AgencyPage::ideas);

    // ⌘, is the voice page, like ⌘3.
    window->menuBar()->actions()[0]->menu()->actions()[3]->trigger();
    EXPECT_EQ(window->page(), AgencyPage::voice);

    // Anything but a page name does nothing.
    for (const QVariant& represented : {QVariant(QStringLiteral("settings")), QVariant(), QVariant(qint64(2))}) {
        window->close();
        delegate.showAgencyPage(represented);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->page(), AgencyPage::voice);
    }
}

TEST_F(AppDelegateTest, ReopenShowsTheMainWindowOnlyWhenNoMainCapableWindowIsVisible)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    ProductController& product = *delegate.product();
    MainWindow* window = product.mainWindow();

    // Only the popover (and other panels) on screen: the main window comes back.
    window->close();
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    product.popover().show();
    EXPECT_TRUE(delegate.handleReopen());
    EXPECT_TRUE(window->isVisible());

    // Miniaturised counts as not visible.
    window->showMinimized();
    EXPECT_TRUE(delegate.handleReopen());
    EXPECT_FALSE(window->isMinimized());

    // The settings window on screen can become main: nothing is opened.
    window->close();
    product.showSettingsWindow();
    EXPECT_TRUE(delegate.handleReopen());
    EXPECT_FALSE(window->isVisible());

    // Closing every window keeps the process: there is nothing to quit on.
    product.settingsWindow()->close();
    EXPECT_FALSE(AppDelegate::shouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, HideMinimiseAndCloseActOnTheWindowsAndNeverEndTheProcess)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    ProductController& product = *delegate.product();
    MainWindow* window = product.mainWindow();
    product.showReportWindow();
    QMenu* appMenu = window->menuBar()->actions()[0]->menu();
    QMenu* windowMenu = window->menuBar()->actions()[2]->menu();

    // Panels outside the window manager (the embedded tray icon, the pet) and tool windows stay; the
    // application's windows go, and a reopen brings them all back.
    QWidget unmanaged(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    unmanaged.show();
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    appMenu->actions()[7]->trigger(); // hide
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(product.reportWindow()->isVisible());
    EXPECT_TRUE(unmanaged.isVisible());
    EXPECT_TRUE(tool.isVisible());
    EXPECT_TRUE(delegate.handleReopen()) << "the unmanaged widget is no main window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(product.reportWindow()->isVisible());
    product.reportWindow()->close();

    ASSERT_TRUE(waitUntil([&] {
        QApplication::setActiveWindow(window);
        return QApplication::activeWindow() == window;
    }));
    windowMenu->actions()[6]->trigger(); // minimise the active window
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
    ASSERT_TRUE(waitUntil([&] {
        QApplication::setActiveWindow(window);
        return QApplication::activeWindow() == window;
    }));
    windowMenu->actions()[7]->trigger(); // close the active window: kept, not destroyed
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(product.mainWindow(), window);
}

TEST_F(AppDelegateTest, EveryOpenerBringsBackWhatHidingTookAway)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    ProductController& product = *delegate.product();
    product.showSettingsWindow();
    product.hideApplication();
    ASSERT_FALSE(product.mainWindow()->isVisible());
    ASSERT_FALSE(product.settingsWindow()->isVisible());

    // The settings window asked for through the tray: the main window returns with it.
    product.trayMenu()->actions()[2]->trigger();
    EXPECT_TRUE(product.settingsWindow()->isVisible());
    EXPECT_TRUE(product.mainWindow()->isVisible());

    // A window closed before hiding stays closed afterwards.
    product.settingsWindow()->close();
    product.hideApplication();
    product.showMainWindow();
    EXPECT_TRUE(product.mainWindow()->isVisible());
    EXPECT_FALSE(product.settingsWindow()->isVisible());
}

TEST_F(AppDelegateTest, TheMainMenusKeysActInTheSecondaryWindows)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    ProductController& product = *delegate.product();
    product.mainWindow()->close();
    product.showSettingsWindow();
    AgencyWindow* settings = product.settingsWindow();
    ASSERT_TRUE(waitUntil([&] {
        QApplication::setActiveWindow(settings);
        return QApplication::activeWindow() == settings;
    }));

    // Ctrl+2 in the settings window: the main window on the page ideas.
    QTest::keyClick(settings, Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(product.mainWindow()->isVisible());
    EXPECT_EQ(product.mainWindow()->page(), AgencyPage::ideas);

    // Ctrl+W closes the settings window itself, not the main window.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::setActiveWindow(settings);
        return QApplication::activeWindow() == settings;
    }));
    QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(product.mainWindow()->isVisible());
}

TEST_F(AppDelegateTest, EditCommandsActOnTheFocusedField)
{
    AppDelegate delegate(m_simulated.layers());
    delegate.applicationDidFinishLaunching();
    MainWindow* window = delegate.product()->mainWindow();
    auto* field = new QLineEdit(window);
    window->setCentralWidget(field);
    field->setText(QStringLiteral("护罩"));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::setActiveWindow(window);
        field->setFocus();
        return QApplication::focusWidget() == field;
    }));
    QMenu* edit = window->menuBar()->actions()[1]->menu();
    edit->actions()[6]->trigger(); // select all
    EXPECT_EQ(field->selectedText(), QStringLiteral("护罩"));
    edit->actions()[3]->trigger(); // cut
    EXPECT_TRUE(field->text().isEmpty());
    edit->actions()[0]->trigger(); // undo
    EXPECT_EQ(field->text(), QStringLiteral("护罩"));
}

} // namespace
} // namespace wexora

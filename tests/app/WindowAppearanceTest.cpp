#include "app/ProductController.h"

#include "SimulatedRootTest.h"

#include "app/AgencyWindow.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "design/AgencyPalette.h"
#include "design/AgencyWindowChrome.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "stores/ShieldStore.h"
#include "support/RunTask.h"
#include "support/TextContrast.h"
#include "windows/MemberFilterSheet.h"
#include "windows/ProtectedChatsView.h"
#include "windows/ReportView.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencyStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

namespace wexora {
namespace {

// Qt's own window colour, which no surface of ours may show.
const QColor kQtDefaultGrey(0xEF, 0xEF, 0xEF);

// What one rendered window shows: the colour most of it has, how much of it is Qt's grey or a system blue,
// and every enabled, wholly shown text widget whose strongest pixel does not stand 4.5:1 against the colour
// most of its own area has.
struct WindowReading {
    double greyShare = 0;
    double blueShare = 0;
    QStringList faintTexts;
    QRgb background = 0;
};

WindowReading readWindow(QWidget& window, const QString& name)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(renderPath(name));
    WindowReading reading;
    qint64 grey = 0;
    qint64 blue = 0;
    QHash<QRgb, int> all;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            ++all[p];
            if (QColor(p) == kQtDefaultGrey)
                ++grey;
            if (qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 30)
                ++blue;
        }
    }
    const double area = double(image.width()) * image.height();
    reading.greyShare = grey / area;
    reading.blueShare = blue / area;
    reading.background = contrast::mostCommon(all);
    reading.faintTexts = contrast::faintTexts(window, image, 4.5, [](const QWidget* widget) {
        const auto* label = qobject_cast<const AgencyLabel*>(widget);
        return label ? label->text() : QString();
    });
    return reading;
}

void expectReadable(QWidget& window, const QString& name, const AgencyPalette& palette)
{
    SCOPED_TRACE(name.toStdString());
    const WindowReading reading = readWindow(window, name);
    // No area is Qt's grey (the shading of Qt's own push buttons in an alert is a sliver of it).
    EXPECT_NE(QColor(reading.background), kQtDefaultGrey);
    EXPECT_LT(reading.greyShare, 0.02) << "Qt's default grey shows";
    EXPECT_LT(reading.blueShare, 0.001) << "a system blue shows";
    EXPECT_TRUE(reading.faintTexts.isEmpty()) << reading.faintTexts.join(QStringLiteral("; ")).toStdString();
    // The window's own background is the palette's, light or dark as asked.
    EXPECT_EQ(contrast::relativeLuminance(reading.background) < 0.2, palette.isDark)
        << QColor(reading.background).name().toStdString();
}

// The whole root over simulated layers; every window opens as the user opens it, in the root's own chrome.
class WindowAppearanceTest : public SimulatedRootTest {
protected:
    void seedChats(ProductController& product)
    {
        ProtectedChat group;
        group.title = QStringLiteral("产品周会群");
        group.kind = ProtectedChat::Kind::group;
        group.source = ChatSource::wecom;
        group.members = {QStringLiteral("王经理")};
        group.addedAt = QDateTime::currentDateTimeUtc();
        ProtectedChat direct = group;
        direct.title = QStringLiteral("李总");
        direct.kind = ProtectedChat::Kind::direct;
        direct.members.clear();
        direct.source = ChatSource::dingtalk;
        product.store().setChats({group, direct});
    }
};

ProtectedChatsView* chatsViewOf(ProductController& product)
{
    auto* chrome = qobject_cast<AgencyWindowChrome*>(product.chatsWindow()->content());
    return chrome ? qobject_cast<ProtectedChatsView*>(chrome->content()) : nullptr;
}

ReportView* reportViewOf(ProductController& product)
{
    auto* chrome = qobject_cast<AgencyWindowChrome*>(product.reportWindow()->content());
    return chrome ? qobject_cast<ReportView*>(chrome->content()) : nullptr;
}

TEST_F(WindowAppearanceTest, EveryWindowIsReadableInLightDarkAndTheDesktopsScheme)
{
    struct Case {
        const char* name;
        AgencyAppearance choice;
        ColorScheme desktop;
    };
    const Case cases[] = {
        {"light", AgencyAppearance::light, ColorScheme::dark},
        {"dark", AgencyAppearance::dark, ColorScheme::light},
        {"system-light", AgencyAppearance::system, ColorScheme::light},
        {"system-dark", AgencyAppearance::system, ColorScheme::dark},
    };
    ProductController product(layers());
    seedChats(product);
    product.start();
    for (const Case& c : cases) {
        const QString suffix = QString::fromLatin1(c.name);
        m_simulated.appearance.setColorScheme(c.desktop);
        product.agency().agency().setAppearance(c.choice);
        const AgencyPalette& palette = AgencyPalette::forScheme(resolvedScheme(c.choice, c.desktop));

        product.showSettingsWindow();
        expectReadable(*product.settingsWindow(), QStringLiteral("window-settings-") + suffix, palette);
        product.showReportWindow();
        expectReadable(*product.reportWindow(), QStringLiteral("window-report-") + suffix, palette);
        product.showChatsWindow();
        expectReadable(*product.chatsWindow(), QStringLiteral("window-chats-") + suffix, palette);

        // The member sheet of the group, over the chats window.
        ProtectedChatsView* chats = chatsViewOf(product);
        ASSERT_NE(chats, nullptr);
        chats->editMembers(ProtectedChat{.title = QStringLiteral("产品周会群"), .source = ChatSource::wecom}.id());
        ASSERT_NE(chats->memberSheet(), nullptr);
        QWidget* sheetWindow = chats->memberSheet()->window();
        sheetWindow->show();
        expectReadable(*sheetWindow, QStringLiteral("window-member-sheet-") + suffix, palette);
        sheetWindow->close();

        for (const AgencyPage page : {AgencyPage::moment, AgencyPage::voice, AgencyPage::help}) {
            product.setPage(page);
            product.showMainWindow();
            if (page == AgencyPage::voice) {
                // Clearing the user's content is the one destructive action of the page: its text is red.
                auto* clear = product.mainWindow()->findChild<StyledButton*>(QStringLiteral("voice-clear"));
                ASSERT_NE(clear, nullptr);
                EXPECT_EQ(clear->look().text, palette.danger);
            }
            expectReadable(*product.mainWindow(), QStringLiteral("window-main-%1-").arg(int(page)) + suffix, palette);
        }

        // Qt's own windows: an alert and the application palette they draw with.
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.canvas);
        EXPECT_EQ(QApplication::palette().color(QPalette::ButtonText), palette.ink);
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于Wexora"), QStringLiteral("Wexora 0.1.0"),
                                      QMessageBox::Ok, product.settingsWindow());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->show();
        expectReadable(*alert, QStringLiteral("window-alert-") + suffix, palette);
        alert->close();
    }
}

TEST_F(WindowAppearanceTest, OpenWindowsFollowTheDesktopAndTheChoiceLive)
{
    ProductController product(layers());
    product.start();
    product.showSettingsWindow();
    product.showReportWindow();
    product.showChatsWindow();
    const auto expectAll = [&](const AgencyPalette& palette, const QString& step) {
        for (AgencyWindow* window : {product.settingsWindow(), product.reportWindow(), product.chatsWindow()}) {
            SCOPED_TRACE((step + QLatin1Char(' ') + window->windowTitle()).toStdString());
            const WindowReading reading = readWindow(*window, QStringLiteral("live-") + step);
            EXPECT_EQ(contrast::relativeLuminance(reading.background) < 0.2, palette.isDark)
                << QColor(reading.background).name().toStdString();
            EXPECT_TRUE(reading.faintTexts.isEmpty()) << reading.faintTexts.join(QStringLiteral("; ")).toStdString();
        }
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.canvas);
    };
    expectAll(AgencyPalette::light(), QStringLiteral("start"));
    // "跟随系统": the desktop turns dark, and every open window with it.
    m_simulated.appearance.setColorScheme(ColorScheme::dark);
    expectAll(AgencyPalette::dark(), QStringLiteral("desktop-dark"));
    // An explicit choice wins over the desktop, at once.
    product.agency().agency().setAppearance(AgencyAppearance::light);
    expectAll(AgencyPalette::light(), QStringLiteral("chosen-light"));
    product.agency().agency().setAppearance(AgencyAppearance::system);
    expectAll(AgencyPalette::dark(), QStringLiteral("system-again"));
}

TEST_F(WindowAppearanceTest, TheSavedReportImageFollowsTheAppearance)
{
    ProductController product(layers());
    product.start();
    m_simulated.appearance.setColorScheme(ColorScheme::dark);
    product.showReportWindow();
    ReportView* report = reportViewOf(product);
    ASSERT_NE(report, nullptr);
    const QString target = m_simulated.dir.path() + QStringLiteral("/report.png");
    for (const auto& [choice, palette] : {std::pair(AgencyAppearance::system, AgencyPalette::dark()),
                                          std::pair(AgencyAppearance::light, AgencyPalette::light())}) {
        product.agency().agency().setAppearance(choice);
        QFile::remove(target);
        report->saveImage();
        // The save dialog the user sees, in the application's palette, answered as a user would.
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownTopLevel<QFileDialog>()) != nullptr; }));
        EXPECT_EQ(dialog->palette().color(QPalette::Window), palette.canvas);
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }));
        const QImage saved(target);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(QColor(saved.pixel(4, 4)), palette.canvas) << "the image's margin is the window's canvas";
    }
}

// The application as launched: the menu bar, its menu and the About box follow the dark desktop too, and the
// About box is wide enough for the window manager to show its whole title.
TEST_F(WindowAppearanceTest, TheMenuBarItsMenusAndTheAboutBoxFollowTheDesktop)
{
    m_simulated.appearance.setColorScheme(ColorScheme::dark);
    AppDelegate delegate(layers());
    delegate.applicationDidFinishLaunching();
    MainWindow* main = delegate.product()->mainWindow();
    ASSERT_NE(main, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->menuBar()->palette().color(QPalette::Window), AgencyPalette::dark().canvas);
    EXPECT_EQ(main->menuBar()->palette().color(QPalette::WindowText), AgencyPalette::dark().ink);
    expectReadable(*main, QStringLiteral("window-main-menubar-system-dark"), AgencyPalette::dark());

    QMenu* appMenu = main->menuBar()->actions().first()->menu();
    ASSERT_NE(appMenu, nullptr);
    appMenu->popup(main->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(waitUntil([&] { return appMenu->isVisible(); }));
    expectReadable(*appMenu, QStringLiteral("window-app-menu-system-dark"), AgencyPalette::dark());
    appMenu->hide();

    QAction* about = appMenu->actions().first();
    ASSERT_EQ(about->text(), QStringLiteral("关于Wexora"));
    about->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = shownTopLevel<QMessageBox>()) != nullptr; }));
    EXPECT_GE(box->width(), 280) << "room for the title beside the frame's buttons";
    expectReadable(*box, QStringLiteral("window-about-system-dark"), AgencyPalette::dark());
    box->close();
}

} // namespace
} // namespace wexora

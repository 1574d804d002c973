#include "design/AgencyAppearanceSource.h"
#include "design/AgencyThemed.h"
#include "design/AgencyWindowChrome.h"
#include "design/ApplicationAppearance.h"
#include "design/DesignScope.h"
#include "design/DesignWidget.h"
#include "design/NativePalette.h"
#include "platform/Appearance.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace wexora {
namespace {

// A component that counts how often the environment told it to redraw.
class Probe : public DesignWidget {
public:
    using DesignWidget::DesignWidget;
    int changes = 0;

protected:
    void onEnvironmentChanged() override
    {
        ++changes;
        DesignWidget::onEnvironmentChanged();
    }
};

class StoreStandIn : public AgencyAppearanceSource {
public:
    AgencyAppearance value = AgencyAppearance::system;
    AgencyAppearance appearance() const override { return value; }
    void set(AgencyAppearance next)
    {
        value = next;
        emit appearanceChanged(next);
    }
};

TEST(DesignEnvironment, OutsideEveryScopeTheDefaults)
{
    Probe probe;
    const auto& env = probe.environment();
    EXPECT_EQ(env.palette, AgencyPalette::light());
    EXPECT_FALSE(env.agencyDesign);
    EXPECT_EQ(env.skin.id, SkinID::glass);
    EXPECT_EQ(env.skin.background, Skin::glassLight().background);
    EXPECT_EQ(env.colorScheme, ColorScheme::light);
    EXPECT_FALSE(env.reduceMotion);
}

TEST(DesignEnvironment, FoundByWalkingUpAndInheritedThroughNestedScopes)
{
    DesignScope root;
    root.setSkin(Skin::fire());
    root.setColorScheme(ColorScheme::dark);
    auto* middle = new QWidget;
    auto* inner = new DesignScope(middle);
    inner->setReduceMotion(true);
    auto* probe = new Probe(inner);
    root.setContent(middle);
    root.show();

    EXPECT_EQ(DesignScope::nearest(probe), inner);
    EXPECT_EQ(probe->environment().skin.id, SkinID::fire); // from the root
    EXPECT_EQ(probe->environment().colorScheme, ColorScheme::dark);
    EXPECT_TRUE(probe->environment().reduceMotion); // from the inner scope
    EXPECT_FALSE(root.environment().reduceMotion);

    // A change further out reaches the component through the inner scope, live.
    const int before = probe->changes;
    root.setSkin(Skin::neon());
    EXPECT_EQ(probe->environment().skin.id, SkinID::neon);
    EXPECT_GT(probe->changes, before);
}

TEST(DesignEnvironment, MovingUnderAnotherScopeTakesItsValues)
{
    DesignScope first;
    first.setSkin(Skin::softLight());
    DesignScope second;
    second.setSkin(Skin::fire());
    auto* probe = new Probe(&first);
    EXPECT_EQ(probe->environment().skin.id, SkinID::soft);
    probe->setParent(&second);
    EXPECT_EQ(probe->environment().skin.id, SkinID::fire);
    const int before = probe->changes;
    second.setSkin(Skin::neon());
    EXPECT_GT(probe->changes, before);
    first.setSkin(Skin::glassDark());
    const int after = probe->changes;
    first.setSkin(Skin::softDark());
    EXPECT_EQ(probe->changes, after) << "no longer listens to its old scope";
}

TEST(AgencyThemed, ChoosesThePaletteFromTheChoiceAndTheSchemeAround)
{
    const struct {
        AgencyAppearance appearance;
        ColorScheme system;
        bool dark;
    } cases[] = {
        {AgencyAppearance::system, ColorScheme::dark, true},
        {AgencyAppearance::system, ColorScheme::light, false},
        {AgencyAppearance::light, ColorScheme::dark, false},
        {AgencyAppearance::dark, ColorScheme::light, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.appearance).toStdString());
        DesignScope root;
        root.setColorScheme(c.system);
        auto* themed = new AgencyThemed(c.appearance);
        auto* probe = new Probe;
        themed->setContent(probe);
        root.setContent(themed);
        const auto& env = probe->environment();
        EXPECT_EQ(env.palette.isDark, c.dark);
        EXPECT_TRUE(env.agencyDesign);
        EXPECT_EQ(env.colorScheme, c.dark ? ColorScheme::dark : ColorScheme::light);
        // Qt's own controls inside match, with ink as the accent.
        EXPECT_EQ(themed->palette().color(QPalette::Base), env.palette.editor);
        EXPECT_EQ(themed->palette().color(QPalette::Highlight), env.palette.ink);
    }
}

TEST(AgencyThemed, FollowsTheDesktopLive)
{
    ScriptedAppearance desktop(ColorScheme::light);
    DesignScope root;
    root.followAppearance(&desktop);
    auto* themed = new AgencyThemed(AgencyAppearance::system);
    auto* probe = new Probe;
    themed->setContent(probe);
    root.setContent(themed);
    root.show();
    EXPECT_FALSE(probe->environment().palette.isDark);
    const int before = probe->changes;
    desktop.setColorScheme(ColorScheme::dark);
    EXPECT_TRUE(probe->environment().palette.isDark);
    EXPECT_GT(probe->changes, before);
    desktop.setReduceMotion(true);
    EXPECT_TRUE(probe->environment().reduceMotion);
    // An explicit choice ignores the desktop.
    themed->setAppearance(AgencyAppearance::light);
    EXPECT_FALSE(probe->environment().palette.isDark);
}

TEST(AgencyWindowChrome, AnOpenWindowRestylesWhenTheChoiceChanges)
{
    StoreStandIn store;
    store.value = AgencyAppearance::light;
    auto* probe = new Probe;
    AgencyWindowChrome window(&store, probe);
    window.show();
    EXPECT_FALSE(probe->environment().palette.isDark);
    const int before = probe->changes;
    store.set(AgencyAppearance::dark);
    EXPECT_TRUE(probe->environment().palette.isDark);
    EXPECT_GT(probe->changes, before);
    EXPECT_EQ(window.palette().color(QPalette::Window), AgencyPalette::dark().canvas);
}

TEST(NativeAppearance, AppliedToTargetAndItsWindowAndSkippedWhenGone)
{
    QWidget window;
    auto* popover = new QWidget(&window);
    applyAgencyAppearance(AgencyAppearance::dark, popover);
    EXPECT_EQ(popover->palette().color(QPalette::Window), AgencyPalette::dark().canvas);
    EXPECT_EQ(window.palette().color(QPalette::Window), AgencyPalette::dark().canvas);
    applyAgencyAppearance(AgencyAppearance::light, popover);
    EXPECT_EQ(popover->palette().color(QPalette::Window), AgencyPalette::light().canvas);

    QPointer<QWidget> held = popover;
    int asked = 0;
    reapplyAgencyAppearance(held, [&] {
        ++asked;
        return AgencyAppearance::dark;
    });
    EXPECT_EQ(asked, 1);
    delete popover;
    reapplyAgencyAppearance(held, [&] {
        ++asked;
        return AgencyAppearance::dark;
    });
    EXPECT_EQ(asked, 1) << "a target that went away is skipped";
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

// The application's appearance: the choice resolved against the desktop, on Qt's own palette and on every
// outermost scope, followed live, and handed back at its end.
TEST(ApplicationAppearance, ResolvesTheChoiceAgainstTheDesktopEverywhereAndLive)
{
    const QColor before = QApplication::palette().color(QPalette::Window);
    StoreStandIn store;
    ScriptedAppearance desktop(ColorScheme::dark);
    auto* probe = new Probe;
    AgencyThemed window(AgencyAppearance::system, probe);
    QWidget plain; // a window with no palette of its own: an alert, a file dialog
    {
        ApplicationAppearance application(&store, &desktop);
        // Qt hands a new application palette to existing widgets through posted events.
        QCoreApplication::processEvents();
        EXPECT_TRUE(application.palette().isDark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), AgencyPalette::dark().canvas);
        EXPECT_EQ(plain.palette().color(QPalette::WindowText), AgencyPalette::dark().ink);
        EXPECT_TRUE(probe->environment().palette.isDark) << "system means the desktop's scheme";

        desktop.setColorScheme(ColorScheme::light);
        EXPECT_FALSE(probe->environment().palette.isDark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), AgencyPalette::light().canvas);

        store.set(AgencyAppearance::dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), AgencyPalette::dark().ink)
            << "the choice wins over the desktop, with no system blue";
        EXPECT_FALSE(probe->environment().palette.isDark) << "this window keeps its own system choice";

        // A target set to system takes no palette of its own and so follows the application's.
        QWidget target;
        applyAgencyAppearance(AgencyAppearance::system, &target);
        EXPECT_EQ(target.palette().color(QPalette::Window), AgencyPalette::dark().canvas);
        store.set(AgencyAppearance::light);
        QCoreApplication::processEvents();
        EXPECT_EQ(target.palette().color(QPalette::Window), AgencyPalette::light().canvas);
        desktop.setColorScheme(ColorScheme::dark);
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
    EXPECT_EQ(DesignScope::desktopAppearance(), nullptr);
    EXPECT_FALSE(probe->environment().palette.isDark) << "without a desktop, the defaults: light";
}

} // namespace
} // namespace wexora

#include "app/MenuBarPopoverView.h"

#include "app/MenuBarRowButton.h"
#include "app/MenuBarSection.h"
#include "design/AgencyKbd.h"
#include "design/AgencyPalette.h"
#include "design/AgencyThemed.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace wexora {
namespace {

// Renders the themed column at the popover's size, as it is shown, and keeps the picture for a look.
QImage render(QWidget& root, const QString& file)
{
    root.resize(282, 296);
    root.show();
    QApplication::processEvents();
    const QImage image = root.grab().toImage();
    image.save(file);
    return image;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST(MenuBarPopoverView, RowsInOrderWithLinesAboveEachGroupAndTheFooterOnly)
{
    std::unique_ptr<AgencyThemed> root(MenuBarPopoverView::makeRoot(AgencyAppearance::light, {}, std::nullopt));
    const QImage image = render(*root, QStringLiteral("popover-light.png"));
    auto* view = root->findChild<MenuBarPopoverView*>();
    ASSERT_NE(view, nullptr);
    QStringList titles;
    for (const MenuBarRowButton* row : view->rows())
        titles.append(row->title());
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("打开此刻"), QStringLiteral("回复选中的消息"), QStringLiteral("从剪贴板开始"),
                           QStringLiteral("我的想法"), QStringLiteral("我的方式"), QStringLiteral("使用帮助")}));
    // Two groups and the footer carry a top line; the header does not.
    const auto sections = view->findChildren<MenuBarSection*>();
    ASSERT_EQ(sections.size(), 3);
    const AgencyPalette& palette = AgencyPalette::light();
    for (const MenuBarSection* section : sections) {
        const QPoint top = section->mapTo(root.get(), QPoint(section->width() / 2, 0));
        EXPECT_TRUE(near(image.pixelColor(top), palette.stroke)) << top.y();
    }
    EXPECT_TRUE(near(image.pixelColor(140, 3), palette.surface));
    // Only the first row has the badge.
    for (const MenuBarRowButton* row : view->rows())
        EXPECT_EQ(row->findChild<AgencyKbd*>() != nullptr, row->row() == MenuBarRow::openMoment);
    // The whole column fits the popover.
    EXPECT_LE(view->sizeHint().height(), 296);
}

TEST(MenuBarPopoverView, HoverFillsTheRowWithSelectedAndLeavingClearsIt)
{
    std::unique_ptr<AgencyThemed> root(MenuBarPopoverView::makeRoot(AgencyAppearance::light, {}, std::nullopt));
    render(*root, QStringLiteral("popover-plain.png"));
    MenuBarRowButton* row = root->findChild<MenuBarPopoverView*>()->rows()[3];
    const QPoint probe = row->mapTo(root.get(), QPoint(row->width() - 12, row->height() / 2));
    row->setHovered(true);
    QImage hovered = render(*root, QStringLiteral("popover-hover.png"));
    EXPECT_TRUE(near(hovered.pixelColor(probe), AgencyPalette::light().selected));
    row->setHovered(false);
    EXPECT_TRUE(
        near(render(*root, QStringLiteral("popover-plain.png")).pixelColor(probe), AgencyPalette::light().surface));
}

TEST(MenuBarPopoverView, TheDarkChoiceDrawsDarkWhateverTheSystem)
{
    std::unique_ptr<AgencyThemed> root(MenuBarPopoverView::makeRoot(AgencyAppearance::dark, {}, std::nullopt));
    const QImage image = render(*root, QStringLiteral("popover-dark.png"));
    EXPECT_TRUE(near(image.pixelColor(140, 3), AgencyPalette::dark().surface));
}

TEST(MenuBarPopoverView, AClickClosesThenRunsTheRowWithTheSourceAppOnlyForQuickReply)
{
    QStringList steps;
    std::optional<SourceApp> replied;
    const MenuBarActions actions{
        .close = [&] { steps.append(QStringLiteral("close")); },
        .setPage = [&](AgencyPage page) { steps.append(toString(page)); },
        .openMomentWindow = [&] { steps.append(QStringLiteral("open")); },
        .replyToSelectedMessage = [&](SourceApp app) { replied = app; },
    };
    std::unique_ptr<AgencyThemed> root(MenuBarPopoverView::makeRoot(AgencyAppearance::light, actions, SourceApp(31)));
    render(*root, QStringLiteral("popover-click.png"));
    const auto rows = root->findChild<MenuBarPopoverView*>()->rows();
    const auto click = [](QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    };
    click(rows[4]);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("close"), QStringLiteral("voice"), QStringLiteral("open")}));
    click(rows[1]);
    ASSERT_TRUE(replied.has_value());
    EXPECT_EQ(*replied, SourceApp(31));
}

} // namespace
} // namespace wexora

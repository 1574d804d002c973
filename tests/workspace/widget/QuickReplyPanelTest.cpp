#include "workspace/AgencyQuickReplyView.h"

#include "design/AgencyEditor.h"
#include "design/AgencyThemed.h"
#include "design/StyledButton.h"
#include "doubles/MemoryPasteboard.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/WorkspaceTestSupport.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using testing::HeldMomentService;

QString renderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WORKSPACE_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

class QuickReplyPanelTest : public ::testing::Test {
protected:
    QuickReplyPanelTest() { reply.service = service; }

    QuickReplyContext context(bool writer)
    {
        QuickReplyContext result{QStringLiteral("企业微信"),
                                 QStringLiteral("项目群"),
                                 QStringLiteral("这个需求今天下班前能不能先给个初版？客户那边在催，"
                                                "我这边也需要先看一眼整体结构。"),
                                 {}};
        if (writer)
            result.putBack = [](QString) -> QCoro::Task<PutBackOutcome> { co_return PutBackOutcome::filled(); };
        return result;
    }

    // The view as the panel shows it, themed, drawn offscreen.
    QImage render(AgencyAppearance appearance, const QString& name)
    {
        AgencyThemed themed(appearance, new AgencyQuickReplyView(reply));
        themed.resize(AgencyQuickReplyView::kWidth, AgencyQuickReplyView::kHeight);
        themed.show();
        QCoreApplication::processEvents();
        QImage image(themed.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(appearance == AgencyAppearance::dark ? QColor(20, 20, 20) : QColor(235, 235, 235));
        QPainter painter(&image);
        themed.render(&painter);
        painter.end();
        EXPECT_TRUE(image.save(renderPath(name)));
        return image;
    }

    void TearDown() override { service->finishAll(); }

    std::shared_ptr<HeldMomentService> service = std::make_shared<HeldMomentService>();
    MemoryPasteboard pasteboard;
    AgencyQuickReplyController reply{&pasteboard, nullptr};
};

TEST_F(QuickReplyPanelTest, RendersEachStateLightAndDark)
{
    reply.present(context(true));
    render(AgencyAppearance::light, QStringLiteral("quick-reply-loading-light"));
    service->answer(
        0, MomentDraft{QStringLiteral("收到。我先确认一下范围：今天先给结构和主要页面，细节明天补齐，可以吗？"),
                       std::nullopt});
    render(AgencyAppearance::light, QStringLiteral("quick-reply-ready-light"));
    render(AgencyAppearance::dark, QStringLiteral("quick-reply-ready-dark"));

    reply.service = nullptr;
    reply.present(context(false));
    reply.putBackDraft();
    render(AgencyAppearance::light, QStringLiteral("quick-reply-signed-out-light"));
    render(AgencyAppearance::dark, QStringLiteral("quick-reply-signed-out-dark"));
}

TEST_F(QuickReplyPanelTest, PrimaryButtonFollowsTheDraftAndThePutBackWriter)
{
    reply.present(context(true));
    AgencyQuickReplyView view(reply);
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("放入输入框"));
    EXPECT_FALSE(view.primaryButton()->isEnabled());
    view.editor()->editor()->setPlainText(QStringLiteral("我手写的"));
    EXPECT_EQ(reply.draft(), QStringLiteral("我手写的"));
    EXPECT_TRUE(view.primaryButton()->isEnabled());

    reply.service = nullptr;
    reply.present(context(false));
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("复制回复"));
}

TEST_F(QuickReplyPanelTest, EscapeClosesAndGivesTheFocusBack)
{
    int restored = 0;
    reply.restoreFocus = [&restored] { ++restored; };
    AgencyQuickPanel panel(reply);
    panel.onEscape = [this] { reply.close(true); };
    reply.present(context(true));
    panel.present();
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(reply.isOpen());
    EXPECT_EQ(restored, 1);
    service->answer(0, MomentDraft{QStringLiteral("迟到的稿"), std::nullopt});
    EXPECT_TRUE(reply.draft().isEmpty());
}

TEST_F(QuickReplyPanelTest, PanelIsCentredInTheVisibleArea)
{
    EXPECT_EQ(AgencyQuickPanel::origin(QRect(0, 30, 1920, 1050)), QPoint(960 - 280, 30 + 525 - 290));
    EXPECT_EQ(AgencyQuickPanel::origin(QRect()), QPoint(100, 100));
}

} // namespace
} // namespace wexora

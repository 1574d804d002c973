#include "platform/gui/ClipboardPasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

using namespace wexora;

TEST(ClipboardPasteboardTest, CountsOwnWritesOnceAndOtherWritesToo)
{
    ClipboardPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    EXPECT_TRUE(pasteboard.setString(QStringLiteral("我们的")));
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("我们的"));
    // Somebody else writes: the count moves without us.
    QGuiApplication::clipboard()->setText(QStringLiteral("别人的"));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, start + 3);
    EXPECT_EQ(pasteboard.string(), std::nullopt);
}

TEST(ClipboardPasteboardTest, ItemsCopyAndRestoreEveryType)
{
    ClipboardPasteboard pasteboard;
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("原来的"));
    mime->setHtml(QStringLiteral("<b>原来的</b>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    const QList<PasteboardItem> saved = pasteboard.items();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().types.contains(QString::fromLatin1(Pasteboard::kPlainTextType)));
    EXPECT_TRUE(saved.first().types.contains(QStringLiteral("text/html")));

    pasteboard.clearContents();
    pasteboard.setString(QStringLiteral("临时"));
    pasteboard.clearContents();
    EXPECT_TRUE(pasteboard.writeItems(saved));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("原来的"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->html(), QStringLiteral("<b>原来的</b>"));
}

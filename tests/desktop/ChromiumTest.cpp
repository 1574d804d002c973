#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// Every element under `root` that carries `className` among its DOM classes, in tree order.
void findByClass(const AXElement& root, const QString& className, QList<AXElement>& found, int depth = 0)
{
    if (depth > 40) {
        return;
    }
    if (axStringListAttribute(root, QStringLiteral("AXDOMClassList")).contains(className)) {
        found.append(root);
    }
    for (const AXElement& child : axElementsAttribute(root, QStringLiteral("AXChildren"))) {
        findByClass(child, className, found, depth + 1);
    }
}

QList<AXElement> byClass(const AXElement& root, const char* className)
{
    QList<AXElement> found;
    findByClass(root, QString::fromLatin1(className), found);
    return found;
}

// Chromium as the Electron client stands in for Feishu's: its tree is on the bus only when it starts
// with ACCESSIBILITY_ENABLED=1.
class ChromiumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()) {
            GTEST_SKIP() << "Debian's chromium is not installed";
        }
        const QString page =
            QUrl::fromLocalFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/desktop/feishu-desktop.html")).toString();
        m_browser = std::make_unique<ClientProcess>(
            QStringLiteral("chromium"),
            QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                        QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("--window-size=1200,800"),
                        QStringLiteral("--app=") + page},
            QStringList{QStringLiteral("ACCESSIBILITY_ENABLED=1")});
        m_ax = AtSpiAccessibility::create();
        ASSERT_TRUE(m_ax->isProcessTrusted());
        m_app = m_ax->applicationElement(m_browser->pid());
        // The page's tree shows once Chromium has loaded it.
        ASSERT_TRUE(waitUntil(
            [&] {
                m_ax->clearCache();
                const auto names = byClass(m_app, "chatWindow_chatName");
                return !names.isEmpty();
            },
            std::chrono::seconds(40)));
    }

    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_browser;
    std::shared_ptr<AtSpiAccessibility> m_ax;
    AXElement m_app;
};

TEST_F(ChromiumTest, ReadsTheChatAndPutsATextIntoTheComposerBySelectAllAndPaste)
{
    const QList<AXElement> title = byClass(m_app, "chatWindow_chatName");
    ASSERT_EQ(title.size(), 1);
    EXPECT_EQ(axStringAttribute(title.first(), QStringLiteral("AXValue")), QStringLiteral("产品讨论组"));
    EXPECT_TRUE(axFrame(title.first()).has_value());
    const auto container = axElementAttribute(title.first(), QStringLiteral("AXParent"));
    ASSERT_TRUE(container.has_value());
    EXPECT_TRUE(
        axStringListAttribute(*container, QStringLiteral("AXDOMClassList")).contains(QStringLiteral("chatContainer")));

    QStringList texts;
    for (const AXElement& text : byClass(m_app, "message-text")) {
        texts.append(axStringAttribute(text, QStringLiteral("AXValue")).value_or(QString()));
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("明天的会议改到下午三点"), QStringLiteral("收到"),
                                  QStringLiteral("你这个方案到底有没有想清楚？")}));
    const QList<AXElement> self = byClass(m_app, "message-self");
    ASSERT_EQ(self.size(), 1);
    EXPECT_EQ(axStringAttribute(self.first(), QStringLiteral("AXDOMIdentifier")), QStringLiteral("msg-2"));

    const QList<AXElement> composers = byClass(m_app, "editor-kit-container");
    ASSERT_EQ(composers.size(), 1);
    const AXElement composer = composers.first();
    EXPECT_EQ(axStringAttribute(composer, QStringLiteral("AXRole")), QStringLiteral("AXTextArea"));
    // Chromium has no EditableText: the text goes in by keys.
    EXPECT_FALSE(axIsSettable(composer, QStringLiteral("AXValue")));
    ASSERT_TRUE(axSetAttribute(composer, QStringLiteral("AXFocused"), true));
    EXPECT_TRUE(waitUntil([&] {
        m_ax->clearCache();
        return axElementAttribute(m_app, QStringLiteral("AXFocusedUIElement")) == composer;
    }));

    ClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("下午三点可以")));
    X11KeyPoster keys(X11Connection::open());
    ASSERT_TRUE(keys.postKey(m_browser->pid(), KeyPoster::kKeyA, KeyPoster::kCommandFlag));
    ASSERT_TRUE(keys.postKey(m_browser->pid(), KeyPoster::kKeyV, KeyPoster::kCommandFlag));
    EXPECT_TRUE(waitUntil(
        [&] {
            m_ax->clearCache();
            return axStringAttribute(composer, QStringLiteral("AXValue")) == QStringLiteral("下午三点可以");
        },
        std::chrono::seconds(10)))
        << axStringAttribute(composer, QStringLiteral("AXValue")).value_or(QStringLiteral("(none)")).toStdString();
}

} // namespace

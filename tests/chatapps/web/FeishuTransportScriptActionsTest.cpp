#include "FeishuFixtureSite.h"
#include "ScriptPage.h"

#include "chatapps/FeishuRawWebMessage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace wexora;

namespace {

class TransportScriptActions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FeishuFixtureSite::serveFixture(FeishuFixtureSite::kNextMessenger, QStringLiteral("next-messenger.html"));
    }

    void SetUp() override { ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger)); }

    QJsonValue call(const QString& expression)
    {
        return page.call(QStringLiteral("window.__feishuTransport.") + expression);
    }

    QString textOf(const char* id)
    {
        return page.runInPage(QStringLiteral("document.getElementById('%1').innerText").arg(QLatin1String(id)))
            .toString();
    }

    ScriptPage page;
};

TEST_F(TransportScriptActions, WritesOnlyIntoTheEmptyComposerOfThePane)
{
    EXPECT_EQ(call(QStringLiteral("composerTextLength()")), QJsonValue(0));
    EXPECT_EQ(call(QStringLiteral("setComposerText('你好，明天见')")).toObject(),
              (QJsonObject{{"ok", true}, {"text", "你好，明天见"}}));
    EXPECT_EQ(textOf("pane-composer"), QStringLiteral("你好，明天见"));
    EXPECT_EQ(textOf("side-editor"), QString()); // lower on the page, but outside the pane
    EXPECT_EQ(call(QStringLiteral("composerTextLength()")), QJsonValue(6));
    // what the user typed is never overwritten
    EXPECT_EQ(call(QStringLiteral("setComposerText('别的')")).toObject(),
              (QJsonObject{{"ok", false}, {"error", "composer-not-empty"}}));
    EXPECT_EQ(textOf("pane-composer"), QStringLiteral("你好，明天见"));
}

TEST_F(TransportScriptActions, WithoutAPaneTheLowestEditableAreaIsTheComposer)
{
    const QString url = QStringLiteral("http://www.feishu.cn/editors/");
    FeishuFixtureSite::serveHtml(
        url, "<!DOCTYPE html><html><body style='margin:0'>"
             "<div id='low' contenteditable='true' style='position:absolute;top:600px;height:30px;width:200px'></div>"
             "<div id='high' contenteditable='true' style='position:absolute;top:100px;height:30px;width:200px'></div>"
             "</body></html>");
    ASSERT_TRUE(page.load(url));
    EXPECT_EQ(call(QStringLiteral("setComposerText('x1')")).toObject().value("ok"), QJsonValue(true));
    EXPECT_EQ(textOf("low"), QStringLiteral("x1"));
    EXPECT_EQ(textOf("high"), QString());

    const QString none = QStringLiteral("http://www.feishu.cn/no-editor/");
    FeishuFixtureSite::serveHtml(none, "<!DOCTYPE html><html><body><p>x</p></body></html>");
    ASSERT_TRUE(page.load(none));
    EXPECT_EQ(call(QStringLiteral("composerTextLength()")), QJsonValue(-1));
    EXPECT_EQ(call(QStringLiteral("setComposerText('x')")).toObject(),
              (QJsonObject{{"ok", false}, {"error", "no-composer"}}));
    EXPECT_EQ(call(QStringLiteral("sendText('x')")).toObject(), (QJsonObject{{"ok", false}, {"error", "no-composer"}}));
}

TEST_F(TransportScriptActions, SelectedTextOnlyFromMessageRows)
{
    page.runInPage(QStringLiteral("var r = document.createRange();"
                                  "r.selectNodeContents(document.querySelector('#m-101 .message-text'));"
                                  "getSelection().removeAllRanges(); getSelection().addRange(r); 0"));
    EXPECT_EQ(call(QStringLiteral("selectedText()")), QJsonValue(QStringLiteral("大家好")));

    // a selection that starts in the composer does not count, even when it reaches into the rows
    page.runInPage(QStringLiteral("var c = document.getElementById('pane-composer'); c.textContent = '草稿';"
                                  "var r = document.createRange(); r.setStart(c.firstChild, 0);"
                                  "r.setEnd(document.querySelector('#m-125 .message-text').firstChild, 2);"
                                  "getSelection().removeAllRanges(); getSelection().addRange(r); 0"));
    EXPECT_EQ(call(QStringLiteral("selectedText()")), QJsonValue(QString()));

    page.runInPage(QStringLiteral("getSelection().removeAllRanges(); 0"));
    EXPECT_EQ(call(QStringLiteral("selectedText()")), QJsonValue(QString()));
}

TEST_F(TransportScriptActions, SendTextReplacesTheDraftAndPressesEnter)
{
    page.runInPage(QStringLiteral("document.getElementById('pane-composer').textContent = '旧草稿'; 0"));
    EXPECT_EQ(call(QStringLiteral("sendText('发出去的话')")).toObject(), (QJsonObject{{"ok", true}}));
    const QJsonArray keys =
        QJsonDocument::fromJson(page.runInPage(QStringLiteral("JSON.stringify(window.__keys)")).toString().toUtf8())
            .array();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(
        keys[0].toObject(),
        (QJsonObject{{"key", "Enter"}, {"code", "Enter"}, {"keyCode", 13}, {"which", 13}, {"text", "发出去的话"}}));
}

TEST_F(TransportScriptActions, SelfCountCountsTheUsersOwnRows)
{
    EXPECT_EQ(call(QStringLiteral("selfCount('我回一句')")), QJsonValue(1));
    EXPECT_EQ(call(QStringLiteral("selfCount('  我回一句 ')")), QJsonValue(1));
    EXPECT_EQ(call(QStringLiteral("selfCount('大家好')")), QJsonValue(0)); // someone else's
}

TEST_F(TransportScriptActions, ImageSweepVisitsEachPendingRowOnceNewestFirst)
{
    const QString swept = QStringLiteral(
        "Array.prototype.filter.call(document.querySelectorAll('.im-image-message'), function (r) { return r.__wexoraSwept; })"
        ".map(function (r) { return r.id; }).join(',')");
    // m-110 is loaded and m-111 broken: only the two placeholders are pending
    EXPECT_EQ(call(QStringLiteral("imageSweepStep()")), QJsonValue(true));
    EXPECT_EQ(page.runIsolated(swept), QVariant(QStringLiteral("m-112")));
    EXPECT_EQ(call(QStringLiteral("imageSweepStep()")), QJsonValue(true));
    EXPECT_EQ(page.runIsolated(swept), QVariant(QStringLiteral("m-109,m-112")));
    EXPECT_EQ(call(QStringLiteral("imageSweepStep()")), QJsonValue(false));
    // the marks live in the script's own world
    EXPECT_EQ(page.runInPage(swept), QVariant(QString()));
}

TEST_F(TransportScriptActions, ScrollsTheMessagesToTheBottom)
{
    auto lastVisible = [&] {
        const auto rows = FeishuRawWebMessage::listFromJson(call(QStringLiteral("extractMessages()")));
        return rows && !rows->isEmpty() && rows->last().key == QStringLiteral("m-125") && rows->last().visible;
    };
    EXPECT_FALSE(lastVisible());
    EXPECT_EQ(call(QStringLiteral("scrollMessagesToBottom()")), QJsonValue(true));
    EXPECT_TRUE(lastVisible());

    const QString empty = QStringLiteral("http://www.feishu.cn/empty-chat/");
    FeishuFixtureSite::serveHtml(empty, "<!DOCTYPE html><html><body></body></html>");
    ASSERT_TRUE(page.load(empty));
    EXPECT_EQ(call(QStringLiteral("scrollMessagesToBottom()")), QJsonValue(true));
    EXPECT_EQ(call(QStringLiteral("imageSweepStep()")), QJsonValue(false));
}

TEST_F(TransportScriptActions, ImageDataScalesALoadedImageDown)
{
    auto image = [&](int maxSide) {
        const QJsonValue data =
            call(QStringLiteral("imageData('%1', %2)").arg(FeishuFixtureSite::kPhotoUrl).arg(maxSide));
        const QString text = data.toString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("data:image/jpeg;base64,"))) << text.left(40).toStdString();
        return QImage::fromData(QByteArray::fromBase64(text.section(QLatin1Char(','), 1).toLatin1()), "JPEG");
    };
    EXPECT_EQ(image(1000).size(), QSize(200, 100)); // never scaled up
    EXPECT_EQ(image(50).size(), QSize(50, 25));
    EXPECT_TRUE(call(QStringLiteral("imageData('http://www.feishu.cn/img/none.png', 100)")).isNull());
}

} // namespace

// One extractMessages round trip of the web transport (script run in the page, JSON back, rows decoded)
// on a conversation of 500 messages of every kind.

#include "chatapps/FeishuWebTransport.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "stores/EventLogger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

using namespace wexora;

namespace {

QString row(int i)
{
    const QString id = QStringLiteral("m-%1").arg(i);
    const QString side = i % 4 == 0 ? QStringLiteral("message-self") : QStringLiteral("message-not-self");
    const QString name =
        i % 7 == 1 ? QStringLiteral("<div class='message-info'><span class='n'>同事%1</span></div>").arg(i) : QString();
    QString body;
    switch (i % 10) {
    case 3:
        body = QStringLiteral("<div class='message-text'><p>第%1条 <a href='https://www.feishu.cn/docs/%1'>文档</a> "
                              "<b>重点</b></p><ul><li>要点一</li><li>要点二</li></ul></div>")
                   .arg(i);
        break;
    case 5:
        body = QStringLiteral("<div class='loading-img'></div>");
        break;
    case 7:
        body = QStringLiteral("<div class='messageFile_wrapper'><div class='messageFile_filename'>文件%1.pdf</div>"
                              "<div class='messageFile_fileSize'>2 MB</div></div>")
                   .arg(i);
        break;
    default:
        body = QStringLiteral(
                   "<div class='message-text'>这是第%1条消息，内容稍长一些，用来模拟真实的聊天记录（已编辑）</div>")
                   .arg(i);
    }
    QString html;
    if (i % 50 == 0)
        html += QStringLiteral("<div class='messageItem-divider'>%1月%2日</div>").arg(1 + i / 50).arg(1 + i % 28);
    html += QStringLiteral("<div class='messageList-row-wrapper'><div class='js-message-item %1' id='%2'>%3"
                           "<div class='message-section message-section-left'>%4</div></div></div>")
                .arg(side, id, name, body);
    return html;
}

QString conversationPage(int messages)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
                                  ".lark-chat-right-box{position:absolute;left:300px;top:0;width:960px;height:1000px}"
                                  ".messageList{height:900px;overflow-y:auto}</style></head><body>"
                                  "<div class='lark-chat-right-box'><div class='messageList'>");
    for (int i = 0; i < messages; ++i)
        html += row(i);
    html += QStringLiteral("</div></div></body></html>");
    return html;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void BM_FeishuExtractMessages500(benchmark::State& state)
{
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    CapturingSystemLog systemLog;
    EventLogger logger(paths, systemLog, SystemClock::shared());
    auto store = WebDataStore::inMemory();
    int rows = 0;
    {
        FeishuWebTransport transport(*store, logger);
        WebPage* page = transport.ensureWebView();
        bool loaded = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        page->setHtml(conversationPage(500), QUrl(QStringLiteral("https://www.feishu.cn/next/messenger/")));
        if (!spinUntil([&] { return loaded; }, 60000)) {
            state.SkipWithError("the page did not load");
            return;
        }
        for (auto _ : state) {
            bool done = false;
            transport.extractMessages([&](FeishuScriptResult<QList<FeishuRawWebMessage>> result) {
                rows = result ? static_cast<int>(result->size()) : -1;
                done = true;
            });
            if (!spinUntil([&] { return done; }, 60000)) {
                state.SkipWithError("no answer");
                break;
            }
        }
    }
    state.counters["rows"] = rows;
    if (rows != 500)
        state.SkipWithError("not every row came back");
}
BENCHMARK(BM_FeishuExtractMessages500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The native half of the round trip alone: the page's JSON text of 500 rows decoded into rows.
void BM_FeishuDecodeMessages500(benchmark::State& state)
{
    auto store = WebDataStore::inMemory();
    QTemporaryDir dir;
    FixedAppPaths paths(dir.path());
    CapturingSystemLog systemLog;
    EventLogger logger(paths, systemLog, SystemClock::shared());
    FeishuWebTransport transport(*store, logger);
    WebPage* page = transport.ensureWebView();
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page->setHtml(conversationPage(500), QUrl(QStringLiteral("https://www.feishu.cn/next/messenger/")));
    QVariant text;
    if (!spinUntil([&] { return loaded; }, 60000)) {
        state.SkipWithError("the page did not load");
        return;
    }
    page->evaluate(feishuscript::kExtractMessages, [&](const QVariant& value) { text = value; });
    if (!spinUntil([&] { return text.isValid(); }, 60000)) {
        state.SkipWithError("no answer");
        return;
    }
    for (auto _ : state) {
        auto rows = decodeScriptResult<QList<FeishuRawWebMessage>>(text);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["bytes"] = static_cast<double>(text.toString().toUtf8().size());
}
BENCHMARK(BM_FeishuDecodeMessages500)->Unit(benchmark::kMillisecond);

} // namespace

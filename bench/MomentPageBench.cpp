// The moment page laid out again across its two-column threshold (646 points wide: two columns; 645:
// stacked, side cards in a grid), with five saved drafts and a guide card. Goal: under 8 ms per relayout.
// A second measure adds the paint of the page, as the next frame draws it.
#include "BenchApplication.h"
#include "base/EventLog.h"
#include "design/AgencyAppearance.h"
#include "design/AgencyThemed.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentPage.h"
#include "moment/MomentSession.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

class SilentLog final : public EventLog {
public:
    void log(const QString&, const QString&, LogDetails) override {}
};

void BM_MomentPageRelayoutAcrossColumns(benchmark::State& state)
{
    ensureGuiApplication();
    MemoryPasteboard pasteboard;
    SilentLog log;
    MomentSession session(pasteboard, log);
    session.setSource(u"周五前能把报价和排期一起发我吗？我需要在周会前确认。"_s);
    AgencyThemed themed(AgencyAppearance::light);
    auto* page = new MomentPage(session, {});
    MomentPageState pageState;
    for (int i = 0; i < 5; ++i) {
        pageState.drafts.append({QUuid::createUuid(), u"第 %1 份草稿：周四前先同步进度。"_s.arg(i), MomentMode::reply,
                                 dateFromReferenceSeconds(819108000 - i * 60.0), std::nullopt});
    }
    page->setState(pageState);
    page->setGuideCard(new QLabel(u"第一次使用？试试示例"_s));
    themed.setContent(page);
    themed.resize(646, 900);
    themed.show();
    QApplication::processEvents();

    const bool paint = state.range(0) != 0;
    QImage frame(646, 900, QImage::Format_ARGB32_Premultiplied);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        themed.resize(wide ? 646 : 645, 900);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (page->geometry().twoColumns != wide) {
            state.SkipWithError("the page did not cross the threshold");
            break;
        }
        if (paint) {
            QPainter painter(&frame);
            themed.render(&painter);
        }
    }
}
BENCHMARK(BM_MomentPageRelayoutAcrossColumns)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora

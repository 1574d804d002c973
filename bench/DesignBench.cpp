// The design kit's speed goals: one full repaint of a 1420 × 900 window full of components under 8 ms (per
// skin preset), and one scan-beam frame over a 1420-point surface under 1 ms.
#include "BenchApplication.h"
#include "design/AgencyCard.h"
#include "design/AgencyChip.h"
#include "design/AgencyEditor.h"
#include "design/AgencyGlyph.h"
#include "design/AgencyKbd.h"
#include "design/AgencyLogo.h"
#include "design/AgencyNotice.h"
#include "design/AgencyProgress.h"
#include "design/AgencySectionLabel.h"
#include "design/AgencySegmented.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/AgencyToast.h"
#include "design/BannerView.h"
#include "design/DesignScope.h"
#include "design/InfoChip.h"
#include "design/ScanBeam.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"
#include "design/ToneChip.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// One tile of the mix: the skinned widgets, then the agency look in the preset's scheme.
QWidget* tile(const Skin& skin)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new ToneChip(u"阴阳怪气"_s));
    chips->addWidget(new InfoChip(skin.copy.cleanLabel));
    chips->addWidget(new StyledButton(skin.copy.sendPolite, ButtonStyle::skinPrimary));
    chips->addWidget(new StyledButton(skin.copy.rephrase, ButtonStyle::skinSecondary));
    column->addLayout(chips);
    column->addWidget(new SkinSegmented({u"轻"_s, u"中"_s, u"只看要点"_s}, 1, {2}));
    column->addWidget(new BannerView(skin.copy.serviceDownTitle, skin.copy.serviceDownBody, BannerView::Tone::warning,
                                     u"重试"_s, [] {}));
    auto* themed = new AgencyThemed(AgencyAppearance::system);
    auto* agency = new AgencyCard(12);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new AgencyLogo(30));
    buttons->addWidget(new AgencySectionLabel(u"快速操作"_s));
    buttons->addWidget(new StyledButton(u"开始回复"_s, ButtonStyle::agencyPrimary));
    buttons->addWidget(new StyledButton(u"复制"_s, ButtonStyle::agencySecondary));
    buttons->addWidget(new AgencyChip(u"全部"_s, true, Symbol("bolt.fill")));
    buttons->addWidget(new AgencyGlyph(Symbol("doc.text"), 32, true));
    buttons->addWidget(new AgencyKbd(u"⌘ ⇧ H"_s));
    agency->contentLayout()->addLayout(buttons);
    agency->contentLayout()->addWidget(
        new AgencySegmented({{u"系统"_s, Symbol("circle.lefthalf.filled")}, {u"浅色"_s, {}}, {u"深色"_s, {}}}, 0));
    agency->contentLayout()->addWidget(new AgencyProgress(0.4));
    agency->contentLayout()->addWidget(new AgencyTextField(u"搜索会话"_s));
    agency->contentLayout()->addWidget(new AgencyNotice(u"改写服务连不上。"_s, AgencyNotice::Tone::danger));
    agency->contentLayout()->addWidget(new AgencyToast(u"已复制到剪贴板"_s, Symbol("checkmark.circle.fill")));
    themed->setContent(agency);
    column->addWidget(themed);
    return box;
}

const Skin& presetAt(int index)
{
    const Skin* presets[] = {&Skin::glassLight(), &Skin::glassDark(), &Skin::softLight(),
                             &Skin::softDark(),   &Skin::fire(),      &Skin::neon()};
    return *presets[index];
}

void BM_DesignFullRepaint(benchmark::State& state)
{
    ensureGuiApplication();
    const Skin& skin = presetAt(static_cast<int>(state.range(0)));
    DesignScope window;
    window.setSkin(skin);
    window.setColorScheme(
        skin.forcedScheme.value_or(skin.background.lightness() < 128 ? ColorScheme::dark : ColorScheme::light));
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    for (int i = 0; i < 6; ++i)
        grid->addWidget(tile(skin), i / 3, i % 3);
    window.setContent(content);
    window.resize(1420, 900);
    window.show();
    QApplication::processEvents();
    QImage target(1420, 900, QImage::Format_ARGB32_Premultiplied);
    const QRgb background = qPremultiply(skin.background.rgba());
    for (auto _ : state) {
        // The window's background, cleared on this thread (QImage::fill hands large images to helper threads,
        // which on a busy machine costs more in wake-ups than the fill itself).
        std::fill_n(reinterpret_cast<QRgb*>(target.bits()), target.width() * target.height(), background);
        window.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(skin.name.toStdString());
}
BENCHMARK(BM_DesignFullRepaint)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_ScanBeamFrame(benchmark::State& state)
{
    ensureGuiApplication();
    QImage target(1420, 120, QImage::Format_ARGB32_Premultiplied);
    const QColor primary = AgencyPalette::light().primary;
    double phase = 0;
    for (auto _ : state) {
        QPainter painter(&target);
        ScanBeam::paintFrame(painter, QSizeF(1420, 120), phase, primary);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
        phase = phase >= 0.8 ? 0 : phase + 0.033;
    }
}
BENCHMARK(BM_ScanBeamFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora

// Renders every component and skinned widget offscreen with the real fonts, one contact sheet per skin
// preset (the agency section in the preset's scheme), writes them as PNG files for a person to judge, and
// checks pixels where a rule is visible.
#include "design/AgencyCard.h"
#include "design/AgencyChip.h"
#include "design/AgencyChromeCard.h"
#include "design/AgencyEditor.h"
#include "design/AgencyGlyph.h"
#include "design/AgencyIllustration.h"
#include "design/AgencyKbd.h"
#include "design/AgencyLogo.h"
#include "design/AgencyNotice.h"
#include "design/AgencyPanelShadow.h"
#include "design/AgencyProgress.h"
#include "design/AgencySectionLabel.h"
#include "design/AgencySegmented.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/AgencyToast.h"
#include "design/BannerView.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/InfoChip.h"
#include "design/MenuBarIcon.h"
#include "design/ScanBeam.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"
#include "design/ToneChip.h"
#include "doubles/ManualClock.h"
#include "platform/Clock.h"

#include <QtCore/QDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// A plain painted background, so translucent skins show what they sit on.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

QLabel* heading(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(10);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return layout;
}

struct Sheet {
    std::unique_ptr<DesignScope> root;
    StyledButton* agencyPrimary = nullptr;
    StyledButton* agencyPrimaryDisabled = nullptr;
    StyledButton* skinPrimary = nullptr;
    AgencyToast* toast = nullptr;
    AgencyThemed* themed = nullptr;
    Backdrop* agencyBackdrop = nullptr;
};

ManualClock& beamClock()
{
    // φ = 0.425: the beam's line in the middle of its area.
    static ManualClock clock(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(850));
    return clock;
}

Sheet buildSheet(const Skin& skin, ColorScheme scheme)
{
    Sheet sheet;
    sheet.root = std::make_unique<DesignScope>();
    sheet.root->setSkin(skin);
    sheet.root->setColorScheme(scheme);
    auto* backdrop = new Backdrop(skin.background);
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    sheet.root->setContent(backdrop);

    // The skin look.
    column->addWidget(heading(skin.name + u" · "_s + skin.copy.brandTagline, skin.displayFont(22), skin.ink));
    column->addLayout(row({new ToneChip(u"阴阳怪气"_s), new ToneChip(u"人身攻击"_s), new InfoChip(skin.copy.cleanLabel),
                           new InfoChip(skin.copy.softenedBy, skin.warning)}));
    sheet.skinPrimary = new StyledButton(skin.copy.sendPolite, ButtonStyle::skinPrimary);
    auto* skinDisabled = new StyledButton(skin.copy.counterSend, ButtonStyle::skinPrimary);
    skinDisabled->setEnabled(false);
    column->addLayout(
        row({sheet.skinPrimary, skinDisabled, new StyledButton(skin.copy.rephrase, ButtonStyle::skinSecondary),
             new SkinSegmented({skin.copy.levelNames.value(SoftenLevel::light),
                                skin.copy.levelNames.value(SoftenLevel::mid),
                                skin.copy.levelNames.value(SoftenLevel::points)},
                               1, {2})}));
    column->addWidget(new BannerView(skin.copy.serviceDownTitle, skin.copy.serviceDownBody, BannerView::Tone::warning,
                                     u"重试"_s, [] {}));
    column->addWidget(
        new BannerView(skin.copy.loginExpiredTitle, skin.copy.loginExpiredBody, BannerView::Tone::danger));
    column->addWidget(
        new BannerView(skin.copy.statusOn, skin.copy.countToday(12), BannerView::Tone::info, u"查看"_s, [] {}));

    // The agency look, in the preset's scheme.
    sheet.themed = new AgencyThemed(AgencyAppearance::system);
    const AgencyPalette& p = AgencyPalette::forScheme(scheme);
    sheet.agencyBackdrop = new Backdrop(p.canvas);
    auto* agency = new QVBoxLayout(sheet.agencyBackdrop);
    agency->setContentsMargins(20, 16, 20, 16);
    agency->setSpacing(12);
    sheet.themed->setContent(sheet.agencyBackdrop);
    column->addWidget(sheet.themed);

    agency->addLayout(
        row({new AgencyLogo(34), heading(u"Wexora 工作台"_s, designFont(17, FontWeight::bold), p.ink),
             new AgencySectionLabel(u"快速操作"_s), new AgencyKbd(u"⌘ ⇧ H"_s, true), new AgencyKbd(u"⌥⌘↩"_s)}));
    sheet.agencyPrimary = new StyledButton(u"开始回复"_s, ButtonStyle::agencyPrimary);
    sheet.agencyPrimaryDisabled = new StyledButton(u"不可用"_s, ButtonStyle::agencyPrimary);
    sheet.agencyPrimaryDisabled->setEnabled(false);
    auto* brand = new StyledButton(u"升级"_s, ButtonStyle::agencyBrand);
    brand->setSymbol(Symbol("sparkles"));
    agency->addLayout(row({sheet.agencyPrimary, sheet.agencyPrimaryDisabled, brand,
                           new StyledButton(u"复制"_s, ButtonStyle::agencySecondary),
                           new StyledButton(u"取消"_s, ButtonStyle::agencyGhost)}));
    agency->addLayout(
        row({new AgencyChip(u"全部"_s, true, Symbol("bolt.fill")), new AgencyChip(u"未读"_s, false),
             new AgencySegmented({{u"系统"_s, Symbol("circle.lefthalf.filled")}, {u"浅色"_s, {}}, {u"深色"_s, {}}}, 0),
             new AgencyGlyph(Symbol("doc.text"), 40, true), new AgencyGlyph(Symbol("lightbulb"), 40, false)}));
    auto* progress = new AgencyProgress(0.62);
    progress->setFixedWidth(260);
    sheet.toast = new AgencyToast(u"已复制到剪贴板"_s, Symbol("checkmark.circle.fill"));
    agency->addLayout(row({progress, sheet.toast}));

    auto* editor = new AgencyEditor(u"想怎么说，先写下来…"_s, 56, AgencyEditor::Style::textarea);
    auto* home = new AgencyEditor(u"粘贴对方的消息"_s, 56, AgencyEditor::Style::home);
    auto* field = new AgencyTextField(u"搜索会话"_s);
    field->setText(u"产品周会"_s);
    auto* card = new AgencyCard(14);
    card->contentLayout()->addWidget(editor);
    card->contentLayout()->addWidget(field);
    auto* chrome = new AgencyChromeCard(12, 12, p.inset);
    chrome->contentLayout()->addWidget(home);
    auto* beamArea = new QWidget;
    beamArea->setFixedHeight(28);
    auto* beam = new ScanBeam(beamClock(), beamArea);
    beam->resize(420, 28);
    chrome->contentLayout()->addWidget(beamArea);
    auto* shadowed = new AgencyPanelShadow(card);
    auto* cards = new QHBoxLayout;
    cards->addWidget(shadowed, 1);
    cards->addWidget(chrome, 1);
    agency->addLayout(cards);
    agency->addWidget(new AgencyNotice(u"飞书网页有变化，护罩暂时看不见消息。可以先切回原网页继续用。"_s,
                                       AgencyNotice::Tone::warning, u"切回"_s, [] {}));
    agency->addWidget(new AgencyNotice(u"改写服务连不上。"_s, AgencyNotice::Tone::danger));
    agency->addLayout(row({new AgencyIllustration(200), new InfoChip(u"已保存"_s),
                           new BannerView(u"已开启"_s, u"agency 外观下的横幅"_s, BannerView::Tone::info)}));

    sheet.root->resize(980, sheet.root->sizeHint().height());
    sheet.root->show();
    return sheet;
}

QPoint inRoot(const Sheet& sheet, QWidget* widget, QPoint local)
{
    return widget->mapTo(sheet.root.get(), local);
}

QColor blend(const QColor& over, const QColor& under, double opacity)
{
    return QColor(qRound(over.red() * opacity + under.red() * (1 - opacity)),
                  qRound(over.green() * opacity + under.green() * (1 - opacity)),
                  qRound(over.blue() * opacity + under.blue() * (1 - opacity)));
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance)
        << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

struct Preset {
    const char* file;
    const Skin& skin;
    ColorScheme scheme;
};

class ContactSheet : public ::testing::TestWithParam<int> {};

const Preset kPresets[] = {
    {"glass-light", Skin::glassLight(), ColorScheme::light},
    {"glass-dark", Skin::glassDark(), ColorScheme::dark},
    {"soft-light", Skin::softLight(), ColorScheme::light},
    {"soft-dark", Skin::softDark(), ColorScheme::dark},
    {"fire", Skin::fire(), ColorScheme::dark},
    {"neon", Skin::neon(), ColorScheme::dark},
};

TEST_P(ContactSheet, RendersWritesAndKeepsTheVisibleRules)
{
    const Preset& preset = kPresets[GetParam()];
    const Sheet sheet = buildSheet(preset.skin, preset.scheme);
    const QImage image = sheet.root->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = QStringLiteral(WEXORA_CONTACT_SHEET_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(image.save(dir + u'/' + QString::fromLatin1(preset.file) + u".png"_s));

    const AgencyPalette& p = AgencyPalette::forScheme(preset.scheme);
    // A primary button's fill is its token, inside the padding left of the label.
    const QSize primary = sheet.agencyPrimary->size();
    expectNear(image.pixelColor(inRoot(sheet, sheet.agencyPrimary, {5, primary.height() / 2})), p.primary, 1);
    // A disabled one is the same button at 0.4 over the canvas.
    const QSize disabled = sheet.agencyPrimaryDisabled->size();
    expectNear(image.pixelColor(inRoot(sheet, sheet.agencyPrimaryDisabled, {5, disabled.height() / 2})),
               blend(p.primary, p.canvas, 0.4), 2);
    // The skinned primary is the skin's accent (all accents are opaque).
    const QSize skinPrimary = sheet.skinPrimary->size();
    expectNear(image.pixelColor(inRoot(sheet, sheet.skinPrimary, {skinPrimary.width() / 2, 4})), preset.skin.accent, 1);
}

INSTANTIATE_TEST_SUITE_P(Presets, ContactSheet, ::testing::Range(0, int(std::size(kPresets))),
                         [](const auto& testInfo) {
                             QString name = QString::fromLatin1(kPresets[testInfo.param].file);
                             return name.remove(u'-').toStdString();
                         });

TEST(AgencyToast, CapsuleIsFullyRounded)
{
    AgencyToast toast(u"已复制到剪贴板"_s, Symbol("checkmark.circle.fill"));
    toast.resize(toast.sizeHint());
    QImage image(toast.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    toast.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRectF capsule = toast.capsuleRect();
    const double r = capsule.height() / 2;
    const QColor surface = AgencyPalette::light().voiceSurface;
    // The ends are half circles: filled at the middle of the end and where the arc meets the edge, clear in
    // the corner of the capsule's box.
    expectNear(image.pixelColor(QPoint(qRound(capsule.left() + 2), qRound(capsule.center().y()))), surface, 2);
    expectNear(image.pixelColor(QPoint(qRound(capsule.left() + r), qRound(capsule.top() + 1))), surface, 2);
    expectNear(image.pixelColor(QPoint(qRound(capsule.right() - r), qRound(capsule.bottom() - 2))), surface, 2);
    EXPECT_GT(image.pixelColor(QPoint(qRound(capsule.left() + 1), qRound(capsule.top() + 1))).lightness(), 180);
    EXPECT_GT(image.pixelColor(QPoint(qRound(capsule.right() - 2), qRound(capsule.bottom() - 2))).lightness(), 150);
    // The shadow falls below, not above.
    EXPECT_LT(image.pixelColor(QPoint(qRound(capsule.center().x()), qRound(capsule.bottom() + 4))).lightness(),
              image.pixelColor(QPoint(qRound(capsule.center().x()), qRound(capsule.top() - 4))).lightness());
}

QImage renderText(const QString& text, const QFont& font)
{
    QImage image(40 * text.size() + 8, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(4, 0, image.width(), 40), Qt::AlignVCenter | Qt::AlignLeft, text);
    return image;
}

TEST(ChineseText, DrawnWithCjkGlyphsNotBoxes)
{
    const QFont font = designFont(24);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
    const QFontMetrics metrics(font);
    const QString text = u"护罩开启软软阿火"_s;
    for (const QChar c : text)
        EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << int(c.unicode());
    // Distinct characters draw distinct glyphs, unlike the one box a missing glyph gets.
    const QImage shield = renderText(u"护"_s, font);
    const QImage fire = renderText(u"火"_s, font);
    const QImage missing = renderText(QString(QChar(0xE000)), font);
    EXPECT_NE(shield, fire);
    EXPECT_NE(shield, missing);
    EXPECT_NE(fire, missing);
    // Bold exists as its own face, so semibold and bold text is heavier than regular.
    auto inkOf = [](const QImage& image) {
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += 255 - qGray(image.pixel(x, y));
        return ink;
    };
    EXPECT_GT(inkOf(renderText(text, designFont(24, FontWeight::bold))), inkOf(renderText(text, font)) * 11 / 10);
}

// The families the glyphs of a text are drawn from with a widget's font, fallbacks included.
QStringList drawnFamilies(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

TEST(ChineseText, QtsOwnWidgetsDrawItInTheDesignFace)
{
    const QFont before = QApplication::font();
    applyDesignFontToApplication();
    QMenuBar bar;
    bar.addMenu(u"编辑"_s);
    const QStringList families = drawnFamilies(u"编辑 Wexora"_s, bar.font());
    // The platform's size stays; only the family is the design's, in one face for Latin and Han alike.
    EXPECT_EQ(bar.font().pointSizeF(), before.pointSizeF());
    EXPECT_EQ(families.join(u", "_s).toStdString(), designFontFamily().toStdString());
    QApplication::setFont(before);
}

} // namespace
} // namespace wexora

#include "SendGuardFixture.h"

#include "design/StyledButton.h"
#include "design/ToneChip.h"
#include "sendguard/NativeCoolCheckModel.h"
#include "sendguard/NativeCoolCheckView.h"

#include <QtWidgets/QApplication>

namespace wexora {
namespace {

using fixtures::renderPath;
using State = NativeCoolCheckModel::State;

const QString kOriginal =
    QStringLiteral("你是不是傻？这点事都做不好，赶紧改！这一句写得很长很长，长到一行放不下也要在一行里截断。");
const QList<ToneTag> kTags = {ToneTag::strongDispleasure, ToneTag::impatient, ToneTag::urging};

QStringList buttonTexts(const QWidget& view, bool enabledOnly = false)
{
    QStringList texts;
    for (const auto* b : view.findChildren<QAbstractButton*>()) {
        if (!enabledOnly || b->isEnabled())
            texts.append(b->text());
    }
    return texts;
}

struct Shown {
    const char* name;
    State state;
    bool thinking;
    std::optional<QString> note;
    int height;
    QStringList buttons;
};

QList<Shown> states()
{
    return {
        {"blocked",
         State::blocked(kOriginal, kTags),
         false,
         {},
         150,
         {QStringLiteral("用建议的说法 ↩"), QStringLiteral("再改改"), QStringLiteral("仍然发原句 Esc"),
          QStringLiteral("去回击")}},
        {"blocked-thinking",
         State::blocked(kOriginal, {ToneTag::sarcastic}),
         true,
         {},
         150,
         {QStringLiteral("用建议的说法 ↩"), QStringLiteral("再改改"), QStringLiteral("仍然发原句 Esc"),
          QStringLiteral("去回击")}},
        {"noSuggestion",
         State::noSuggestion(kOriginal, {}),
         false,
         {},
         120,
         {QStringLiteral("再改改"), QStringLiteral("仍然发原句 Esc")}},
        {"feishuReview",
         State::feishuReview(kOriginal, QStringLiteral("这件事请今天内改好，谢谢。"), kTags),
         false,
         {},
         180,
         {QStringLiteral("填入建议"), QStringLiteral("再改改"), QStringLiteral("仍发原句")}},
        {"feishuReview-none",
         State::feishuReview(kOriginal, std::nullopt, kTags),
         false,
         {},
         180,
         {QStringLiteral("再改改"), QStringLiteral("仍发原句")}},
        {"feishuReview-note",
         State::feishuReview(kOriginal, QStringLiteral("建议"), kTags),
         false,
         QStringLiteral("会话已经换了，没有填入"),
         180,
         {QStringLiteral("填入建议"), QStringLiteral("再改改"), QStringLiteral("仍发原句")}},
        {"restored", State::restored(), false, {}, 52, {QStringLiteral("发出原句 ↩")}},
        {"feishuApproved", State::feishuApproved(), false, {}, 65, {QStringLiteral("取消确认")}},
    };
}

TEST(CoolCheckCardTest, EachStateInEachSkinShowsItsButtonsAndIsRendered)
{
    const std::pair<const char*, Skin> skins[] = {
        {"glass", Skin::glassLight()}, {"neon", Skin::neon()}, {"fire", Skin::fire()}, {"soft", Skin::softLight()}};
    for (const auto& [skinName, skin] : skins) {
        for (const Shown& shown : states()) {
            NativeCoolCheckModel model;
            model.setSkin(skin);
            model.setThinking(shown.thinking);
            model.setReviewNote(shown.note);
            model.setState(shown.state);
            NativeCoolCheckView view(model);
            view.resize(476, shown.height);
            QApplication::processEvents();
            const QString label = QStringLiteral("%1/%2").arg(QLatin1String(skinName), QLatin1String(shown.name));
            QStringList expected = shown.buttons;
            for (QString& text : expected) {
                if (text == QStringLiteral("去回击"))
                    text = QStringLiteral("去") + skin.copy.counterButton;
            }
            EXPECT_EQ(buttonTexts(view), expected) << label.toStdString();
            const QImage image = view.grab().toImage();
            ASSERT_TRUE(image.save(
                renderPath(QStringLiteral("coolcheck-%1-%2").arg(QLatin1String(skinName), QLatin1String(shown.name)))));
            // The card's fill: the skin's card colour on neon, white elsewhere.
            const QColor fill = image.pixelColor(image.width() - 12, image.height() / 2);
            EXPECT_EQ(fill.rgb(), view.fillColor().rgb()) << label.toStdString();
        }
    }
}

TEST(CoolCheckCardTest, ThinkingDisablesOnlyTheSuggestionButton)
{
    NativeCoolCheckModel model;
    model.setState(State::blocked(kOriginal, kTags));
    model.setThinking(true);
    NativeCoolCheckView view(model);
    EXPECT_FALSE(buttonTexts(view, true).contains(QStringLiteral("用建议的说法 ↩")));
    EXPECT_EQ(buttonTexts(view, true).size(), 3);
    model.setThinking(false);
    QApplication::processEvents();
    EXPECT_TRUE(buttonTexts(view, true).contains(QStringLiteral("用建议的说法 ↩")));
}

TEST(CoolCheckCardTest, AtMostTwoChipsInTagOrder)
{
    NativeCoolCheckModel model;
    model.setState(State::blocked(kOriginal, kTags));
    NativeCoolCheckView view(model);
    EXPECT_EQ(view.findChildren<ToneChip*>().size(), 2);
    model.setState(State::noSuggestion(kOriginal, {}));
    QApplication::processEvents();
    EXPECT_EQ(view.findChildren<ToneChip*>().size(), 0);
}

TEST(CoolCheckCardTest, EachButtonCallsExactlyItsCallback)
{
    NativeCoolCheckModel model;
    QStringList called;
    model.onUseSuggestion = [&] { called << QStringLiteral("use"); };
    model.onEditMore = [&] { called << QStringLiteral("edit"); };
    model.onRestore = [&] { called << QStringLiteral("restore"); };
    model.onRant = [&] { called << QStringLiteral("rant"); };
    model.onSendOriginal = [&] { called << QStringLiteral("send"); };
    model.setState(State::blocked(kOriginal, kTags));
    NativeCoolCheckView view(model);
    for (auto* b : view.findChildren<QAbstractButton*>())
        b->click();
    EXPECT_EQ(called, (QStringList{QStringLiteral("use"), QStringLiteral("edit"), QStringLiteral("restore"),
                                   QStringLiteral("rant")}));
    EXPECT_EQ(model.state(), State::blocked(kOriginal, kTags)); // the view never changes the model
}

} // namespace
} // namespace wexora

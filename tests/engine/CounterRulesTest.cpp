#include "engine/CounterRules.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <string>
#include <vector>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

const QString kSample = u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s;
// Not the sample (one "？" fewer), but with a work noun, a deadline and two belittling fragments.
const QString kHostile = u"什么破方案？做了一周就这？今天下班前必须重新给我一版！"_s;
// No work noun, no deadline, no belittling fragment.
const QString kBare = u"你自己看着办"_s;
const QString kMeetingLine = u"组长：周三的评审上定了方向"_s;

CounterRequest request(const QString& incoming, CounterStyle style, CounterEdge edge, int variant = 0,
                       const QString& draft = {}, const QStringList& earlier = {})
{
    CounterRequest r;
    r.context.incoming = incoming;
    r.context.earlier = earlier;
    r.draft = draft;
    r.style = style;
    r.edge = edge;
    r.variant = variant;
    return r;
}

struct ShapeCase {
    CounterStyle style;
    CounterEdge edge;
    const char16_t* expected;
};

std::string name(const ShapeCase& c)
{
    return u8(toString(c.style)) + "_" + std::to_string(toInt(c.edge));
}

// The sample message with no draft and an even variant gets the canned texts.
const ShapeCase kCannedWithoutMeeting[] = {
    {CounterStyle::evidence, CounterEdge::restrained,
     u"这版是按【待补：之前确认方向的场合】定的方向做的。如果方向有变化，麻烦告诉我具体改哪里，我评估一下今天能改到什么程度。"},
    {CounterStyle::evidence, CounterEdge::firm,
     u"这版是按【待补：之前确认方向的场合】定的方向做的，之后需求又调整过【待补：次数】次。如果方向要变，麻烦先把新需求说明确，我再评估今天下班前能交到什么程度。"},
    {CounterStyle::evidence, CounterEdge::sharp,
     u"这版严格按【待补：之前确认方向的场合】的结论做的，期间需求改了【待补：次数】次，记录都在【待补：文档链接】。方向要变可以，先把新需求定下来；在那之前，今天下班前重做一版不现实。"},
    {CounterStyle::soul, CounterEdge::restrained,
     u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了，今天这版我能改得更准。"},
    {CounterStyle::soul, CounterEdge::firm,
     u"想确认一下，「就这」具体指哪部分？是方向不对，还是细节不够？方向是【待补：之前确认方向的场合】定的，如果要推翻，得先说清楚改成什么，不然今天这版也是白做。"},
    {CounterStyle::soul, CounterEdge::sharp,
     u"「就这」是指哪部分？方向是【待补：之前确认方向的场合】定的，要推翻就请说清楚新方向；标准说不清，今天下班前交十版也是白做。"},
    {CounterStyle::antiPUA, CounterEdge::restrained,
     u"收到。能具体说说哪里不满意吗？我按您的意见改，今天能交到什么程度，看完意见再跟您确认。"},
    {CounterStyle::antiPUA, CounterEdge::firm,
     u"方案可以批评，但「破方案」「就这」不是能用的反馈。请具体指出问题，我来改；今天能不能交，取决于改动范围，我看完意见再给您时间。"},
    {CounterStyle::antiPUA, CounterEdge::sharp,
     u"「破方案」「就这」是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"},
    {CounterStyle::thickBlack, CounterEdge::restrained,
     u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我今天集中改。"},
    {CounterStyle::thickBlack, CounterEdge::firm,
     u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。今天的结论我顺手整理成纪要发群里，方便大家对齐。"},
    {CounterStyle::thickBlack, CounterEdge::sharp,
     u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我今晚集中改；方向上的调整我会在纪要里写清楚是今天新定的，参加【待补：之前确认方向的场合】的人我也同步一下。"},
};

const ShapeCase kCannedWithMeeting[] = {
    {CounterStyle::evidence, CounterEdge::restrained,
     u"这版是按周三评审定的方向做的。如果方向有变化，麻烦告诉我具体改哪里，我评估一下今天能改到什么程度。"},
    {CounterStyle::evidence, CounterEdge::firm,
     u"这版是按周三评审定的方向做的，之后需求又调整过【待补：次数】次。如果方向要变，麻烦先把新需求说明确，我再评估今天下班前能交到什么程度。"},
    {CounterStyle::evidence, CounterEdge::sharp,
     u"这版严格按周三评审的结论做的，期间需求改了【待补：次数】次，记录都在【待补：文档链接】。方向要变可以，先把新需求定下来；在那之前，今天下班前重做一版不现实。"},
    {CounterStyle::soul, CounterEdge::restrained,
     u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了，今天这版我能改得更准。"},
    {CounterStyle::soul, CounterEdge::firm,
     u"想确认一下，「就这」具体指哪部分？是方向不对，还是细节不够？方向是周三评审定的，如果要推翻，得先说清楚改成什么，不然今天这版也是白做。"},
    {CounterStyle::soul, CounterEdge::sharp,
     u"「就这」是指哪部分？方向是周三评审定的，要推翻就请说清楚新方向；标准说不清，今天下班前交十版也是白做。"},
    {CounterStyle::antiPUA, CounterEdge::restrained,
     u"收到。能具体说说哪里不满意吗？我按您的意见改，今天能交到什么程度，看完意见再跟您确认。"},
    {CounterStyle::antiPUA, CounterEdge::firm,
     u"方案可以批评，但「破方案」「就这」不是能用的反馈。请具体指出问题，我来改；今天能不能交，取决于改动范围，我看完意见再给您时间。"},
    {CounterStyle::antiPUA, CounterEdge::sharp,
     u"「破方案」「就这」是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"},
    {CounterStyle::thickBlack, CounterEdge::restrained,
     u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我今天集中改。"},
    {CounterStyle::thickBlack, CounterEdge::firm,
     u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。今天的结论我顺手整理成纪要发群里，方便大家对齐。"},
    {CounterStyle::thickBlack, CounterEdge::sharp,
     u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我今晚集中改；方向上的调整我会在纪要里写清楚是今天新定的，参加周三评审的人我也同步一下。"},
};

// Any other message gets the generic texts, here with every piece present ...
const ShapeCase kRuleFull[] = {
    {CounterStyle::evidence, CounterEdge::restrained,
     u"这版方案是按周三评审定的方向做的。如果有需要调整的地方，麻烦具体指出来，我评估一下今天下班前能改好。"},
    {CounterStyle::evidence, CounterEdge::firm,
     u"这版方案是按周三评审定的方向做的。如果方向要变，麻烦先把新要求说明确，我再评估今天下班前能交到什么程度。"},
    {CounterStyle::evidence, CounterEdge::sharp,
     u"这版方案是按周三评审定的方向做的。要改可以，先把新要求定下来；在那之前，今天下班前重做不现实。"},
    {CounterStyle::soul, CounterEdge::restrained,
     u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了我能改得更准。"},
    {CounterStyle::soul, CounterEdge::firm,
     u"想确认一下，具体是哪部分不行？是方向不对，还是细节不够？标准说清楚，这一版才不会白做。"},
    {CounterStyle::soul, CounterEdge::sharp, u"具体是哪部分不行？标准是什么？标准说不清，今天下班前交几版也是白做。"},
    {CounterStyle::antiPUA, CounterEdge::restrained,
     u"收到。能具体说说哪里不满意吗？我按您的意见改，时间看完意见再跟您确认。"},
    {CounterStyle::antiPUA, CounterEdge::firm,
     u"方案可以批评，但「什么破方案」「就这」不是能用的反馈。请具体指出问题，我来改；今天下班前能不能交，取决于改动范围。"},
    {CounterStyle::antiPUA, CounterEdge::sharp,
     u"「什么破方案」「就这」是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"},
    {CounterStyle::thickBlack, CounterEdge::restrained,
     u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我集中改。"},
    {CounterStyle::thickBlack, CounterEdge::firm,
     u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。结论我会整理成纪要，方便大家对齐。"},
    {CounterStyle::thickBlack, CounterEdge::sharp,
     u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我集中改；调整的原因我会写进纪要，同步给相关的人。"},
};

// ... and here with none of them.
const ShapeCase kRuleBare[] = {
    {CounterStyle::evidence, CounterEdge::restrained,
     u"这件事是按【待补：之前确认的依据】做的。如果有需要调整的地方，麻烦具体指出来，我评估一下多久能改好。"},
    {CounterStyle::evidence, CounterEdge::firm,
     u"这件事是按【待补：之前确认的依据】做的。如果方向要变，麻烦先把新要求说明确，我再评估什么时候能交到什么程度。"},
    {CounterStyle::evidence, CounterEdge::sharp,
     u"这件事是按【待补：之前确认的依据】做的。要改可以，先把新要求定下来；在那之前，重做不现实。"},
    {CounterStyle::soul, CounterEdge::restrained,
     u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了我能改得更准。"},
    {CounterStyle::soul, CounterEdge::firm,
     u"想确认一下，具体是哪部分不行？是方向不对，还是细节不够？标准说清楚，这一版才不会白做。"},
    {CounterStyle::soul, CounterEdge::sharp, u"具体是哪部分不行？标准是什么？标准说不清，改几版也是白做。"},
    {CounterStyle::antiPUA, CounterEdge::restrained,
     u"收到。能具体说说哪里不满意吗？我按您的意见改，时间看完意见再跟您确认。"},
    {CounterStyle::antiPUA, CounterEdge::firm,
     u"工作可以批评，但情绪化的评价不是能用的反馈。请具体指出问题，我来改；什么时候能交，取决于改动范围。"},
    {CounterStyle::antiPUA, CounterEdge::sharp,
     u"情绪化的评价是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"},
    {CounterStyle::thickBlack, CounterEdge::restrained,
     u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我集中改。"},
    {CounterStyle::thickBlack, CounterEdge::firm,
     u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。结论我会整理成纪要，方便大家对齐。"},
    {CounterStyle::thickBlack, CounterEdge::sharp,
     u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我集中改；调整的原因我会写进纪要，同步给相关的人。"},
};

TEST(FallbackCounter, SampleMessageGetsTheCannedTextOfEachStyleAndEdge)
{
    for (const auto& c : kCannedWithoutMeeting)
        EXPECT_EQ(u8(fallbackCounter(request(kSample, c.style, c.edge))), u8(c.expected)) << name(c);
    for (const auto& c : kCannedWithMeeting) {
        const QStringList earlier{u"同事：收到"_s, kMeetingLine, u"组长：辛苦"_s};
        EXPECT_EQ(u8(fallbackCounter(request(kSample, c.style, c.edge, 0, {}, earlier))), u8(c.expected)) << name(c);
    }
}

TEST(FallbackCounter, OtherMessagesGetTheGenericTextOfEachStyleAndEdge)
{
    for (const auto& c : kRuleFull)
        EXPECT_EQ(u8(fallbackCounter(request(kHostile, c.style, c.edge, 0, {}, {kMeetingLine}))), u8(c.expected))
            << name(c);
    for (const auto& c : kRuleBare)
        EXPECT_EQ(u8(fallbackCounter(request(kBare, c.style, c.edge))), u8(c.expected)) << name(c);
}

TEST(FallbackCounter, SampleIsRecognisedByItsWordsOnly)
{
    const QString canned = fallbackCounter(request(kSample, CounterStyle::evidence, CounterEdge::restrained));
    ASSERT_EQ(u8(canned), u8(kCannedWithoutMeeting[0].expected));
    // Blanks and line breaks around it do not matter ...
    EXPECT_EQ(
        u8(fallbackCounter(request(u"  \n"_s + kSample + u" \n"_s, CounterStyle::evidence, CounterEdge::restrained))),
        u8(canned));
    // ... but a space inside it makes it another message.
    const QString split = u"这是什么破方案？？ 做了一周就这？今天下班前必须重新给我一版！"_s;
    EXPECT_EQ(
        u8(fallbackCounter(request(split, CounterStyle::evidence, CounterEdge::restrained))),
        u8(u"这版方案是按【待补：之前确认的依据】做的。如果有需要调整的地方，麻烦具体指出来，我评估一下今天下班前能改好。"));
}

TEST(FallbackCounter, EarlierMeetingIsTheNewestMatchingLine)
{
    struct Case {
        QStringList earlier;
        const char16_t* reference;
    };
    const Case cases[] = {
        {{u"组长：上周一的会议说过"_s, u"同事：好"_s, kMeetingLine, u"同事：收到"_s}, u"周三评审"},
        {{kMeetingLine, u"组长：昨天对齐过了"_s}, u"昨天对齐"},
        // The first match within the chosen line.
        {{u"组长：今早的会上和上周五的评审都说了"_s}, u"今早会上"},
        {{u"组长：改一下"_s}, u"【待补：之前确认方向的场合】"},
        {{}, u"【待补：之前确认方向的场合】"},
    };
    for (const auto& c : cases) {
        const QString text =
            fallbackCounter(request(kSample, CounterStyle::evidence, CounterEdge::restrained, 0, {}, c.earlier));
        EXPECT_EQ(u8(text), u8(u"这版是按"_s + QString::fromUtf16(c.reference) +
                               u"定的方向做的。如果方向有变化，麻烦告诉我具体改哪里，我评估一下今天能改到什么程度。"_s))
            << c.earlier.join(u'|').toStdString();
    }
    // The generic rules read the same line as their basis.
    const QStringList earlier{u"组长：前天会议定的"_s, u"同事：好"_s};
    EXPECT_EQ(u8(fallbackCounter(request(kBare, CounterStyle::evidence, CounterEdge::sharp, 0, {}, earlier))),
              u8(u"这件事是按前天会议定的方向做的。要改可以，先把新要求定下来；在那之前，重做不现实。"));
}

struct VariantCase {
    CounterStyle style;
    CounterEdge edge;
    const char16_t* expected;
};

TEST(FallbackCounter, OddVariantRephrasesTheGenericTextByStyle)
{
    const VariantCase cases[] = {
        {CounterStyle::evidence, CounterEdge::restrained,
         u"先对一下事实：这版方案是按【待补：之前确认的依据】做的。如果有需要调整的地方，麻烦具体指出来，我评估一下今天下班前能改好。"},
        {CounterStyle::soul, CounterEdge::restrained,
         u"先问清楚，您觉得主要是哪部分不行？方向还是细节？说清楚了我能改得更准。"},
        {CounterStyle::soul, CounterEdge::firm,
         u"我想问清楚，具体是哪部分不行？是方向不对，还是细节不够？标准说清楚，这一版才不会白做。"},
        {CounterStyle::antiPUA, CounterEdge::restrained,
         u"收到。可以具体说说哪里不满意吗？我按您的意见改，时间看完意见再跟您确认。"},
        {CounterStyle::antiPUA, CounterEdge::firm,
         u"方案可以批评，但「什么破方案」「就这」不是能用的反馈。具体问题请列出来，我来改；今天下班前能不能交，取决于改动范围。"},
        {CounterStyle::thickBlack, CounterEdge::restrained,
         u"您对质量要求高，这一点我很佩服。能不能抽 5 分钟指出最不满意的地方？我集中改。"},
        // Nothing to rephrase in this one.
        {CounterStyle::thickBlack, CounterEdge::sharp,
         u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我集中改；调整的原因我会写进纪要，同步给相关的人。"},
    };
    for (const auto& c : cases) {
        // The sample message too: an odd variant never gets the canned text.
        for (const QString& incoming : {kSample, kHostile}) {
            for (int variant : {1, 3}) {
                EXPECT_EQ(u8(fallbackCounter(request(incoming, c.style, c.edge, variant))), u8(c.expected))
                    << u8(toString(c.style)) << " variant " << variant;
            }
        }
    }
}

TEST(FallbackCounter, EvenVariantsGiveTheFirstVersion)
{
    for (auto style : allCases<CounterStyle>()) {
        for (auto edge : kAllCounterEdges) {
            EXPECT_EQ(u8(fallbackCounter(request(kSample, style, edge, 2))),
                      u8(fallbackCounter(request(kSample, style, edge, 0))));
            EXPECT_EQ(u8(fallbackCounter(request(kHostile, style, edge, 4))),
                      u8(fallbackCounter(request(kHostile, style, edge, 0))));
        }
    }
}

TEST(FallbackCounter, LabelsAreTheFirstTwoBelittlingFragmentsWithoutEdgeMarks)
{
    // Sarcasm, harsh punctuation (not a label), sarcasm, rhetorical: the first two labels win.
    const QString incoming = u"你可真行啊！！这个报告呵呵，就这？"_s;
    EXPECT_EQ(
        u8(fallbackCounter(request(incoming, CounterStyle::antiPUA, CounterEdge::sharp))),
        u8(u"「你可真行啊」「呵呵」是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"));
    // A rhetorical question loses its question mark.
    EXPECT_EQ(u8(fallbackCounter(request(u"代码就这？"_s, CounterStyle::antiPUA, CounterEdge::firm))),
              u8(u"代码可以批评，但「就这」不是能用的反馈。请具体指出问题，我来改；什么时候能交，取决于改动范围。"));
}

struct PolishCase {
    const char16_t* draft;
    CounterStyle style;
    CounterEdge edge;
    int variant;
    const char16_t* incoming;
    const char16_t* expected;
};

TEST(FallbackCounter, PolishKeepsTheDraftsStance)
{
    const char16_t* sample = u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！";
    const PolishCase cases[] = {
        // Refuse and delay: D from the incoming message, T from the draft's date word.
        {u"我今天交不了，明天再给你", CounterStyle::evidence, CounterEdge::firm, 0, sample,
         u"这版方案是按【待补：之前确认的依据】做的。按现在的安排，今天下班前我交不了。请把具体问题列出来，我明天给您改好的版本。"},
        {u"我今天交不了，明天再给你", CounterStyle::evidence, CounterEdge::restrained, 0, sample,
         u"这版方案是按【待补：之前确认的依据】做的。按现在的安排，今天下班前我这边很难完成。请把具体问题列出来，我明天给您改好的版本。"},
        {u"我今天交不了，明天再给你", CounterStyle::soul, CounterEdge::sharp, 0, sample,
         u"具体是哪部分不行？按现在的安排，今天下班前交不了，这一点没法让步。请把具体问题列出来，我明天给您改好的版本。"},
        // No deadline in the incoming message; the draft's deadline expression wins over its date word.
        {u"周五下班前交不了", CounterStyle::thickBlack, CounterEdge::firm, 0, u"你自己看着办",
         u"您对质量要求高，这点我一直认同。按现在的安排，这个时间我交不了。请把具体问题列出来，我周五下班前给您改好的版本。"},
        // Delay without any date leaves a gap.
        {u"晚点吧", CounterStyle::antiPUA, CounterEdge::restrained, 0, u"你自己看着办",
         u"收到。请把具体问题列出来，我【待补：能交的时间】给您改好的版本。"},
        // Stance sentences come in their own order: clarify, object, resources.
        {u"没人手，又改了，需求到底要什么", CounterStyle::evidence, CounterEdge::sharp, 0, u"你自己看着办",
         u"这件事是按【待补：之前确认的依据】做的。先把需求定下来再动手，避免反复返工。需求已经调整过多次，我需要一个确定的版本。另外需要补充【待补：需要的人手或资源】。"},
        // The rephrased version is what gets polished.
        {u"做不了", CounterStyle::evidence, CounterEdge::firm, 1, u"你自己看着办",
         u"先对一下事实：这件事是按【待补：之前确认的依据】做的。按现在的安排，这个时间我交不了。请把具体问题列出来，我【待补：能交的时间】给您改好的版本。"},
        // A draft with no stance leaves the generic text whole.
        {u"好的，我看看", CounterStyle::evidence, CounterEdge::restrained, 0, u"你自己看着办",
         u"这件事是按【待补：之前确认的依据】做的。如果有需要调整的地方，麻烦具体指出来，我评估一下多久能改好。"},
    };
    for (const auto& c : cases) {
        const auto r = request(QString::fromUtf16(c.incoming), c.style, c.edge, c.variant, QString::fromUtf16(c.draft));
        EXPECT_EQ(u8(fallbackCounter(r)), u8(c.expected)) << u8(c.draft);
    }
}

TEST(FallbackCounter, NeverEmpty)
{
    for (const QString& incoming : {kSample, kHostile, kBare, QString()}) {
        for (const QString& draft : {QString(), u"交不了"_s, u" \n "_s}) {
            for (auto style : allCases<CounterStyle>()) {
                for (auto edge : kAllCounterEdges) {
                    for (int variant : {0, 1}) {
                        EXPECT_FALSE(fallbackCounter(request(incoming, style, edge, variant, draft)).isEmpty());
                    }
                }
            }
        }
    }
}

TEST(HasDraft, BlankDraftsDoNotCount)
{
    CounterRequest r;
    EXPECT_FALSE(hasDraft(r));
    r.draft = u" \n\u3000\t"_s;
    EXPECT_FALSE(hasDraft(r));
    r.draft = u" 好 "_s;
    EXPECT_TRUE(hasDraft(r));
}

struct StanceCase {
    const char16_t* text;
    std::vector<StanceIntent> stance;
};

TEST(DetectStance, CuesOutsideReportedSpeechInCueOrder)
{
    const StanceCase cases[] = {
        {u"我今天交不了，明天再给你", {StanceIntent::refuse, StanceIntent::delay}},
        // What the other side said is not the user's stance.
        {u"你说下周再给，结果又改", {StanceIntent::object}},
        {u"对方说不行", {}},
        {u"不行,他说来不及", {StanceIntent::refuse}},
        {u"需求到底要什么\n加人吧，来不及了",
         {StanceIntent::delay, StanceIntent::needResources, StanceIntent::clarify}},
        {u"不行，不行！拒绝", {StanceIntent::refuse}},
        {u"好的收到", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        const auto stance = detectStance(QString::fromUtf16(c.text));
        EXPECT_EQ(std::vector<StanceIntent>(stance.begin(), stance.end()), c.stance) << u8(c.text);
    }
}

TEST(StanceSummary, SummarisesTheDraftsStance)
{
    struct Case {
        const char16_t* draft;
        std::optional<const char16_t*> summary;
    };
    const Case cases[] = {
        {u"不行，这个需求到底要什么", u"不接现在的要求，先把需求定下来"},
        {u"我今天交不了，明天再给你", u"不接现在的要求，明天给"},
        {u"晚点吧", u"要更多时间"},
        {u"下周三之前给，改来改去的我需要人手", u"下周三之前给，对反复修改有异议，要人手或资源"},
        {u"好的收到", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto summary = stanceSummary(QString::fromUtf16(c.draft));
        ASSERT_EQ(summary.has_value(), c.summary.has_value()) << u8(c.draft);
        if (summary) {
            EXPECT_EQ(u8(*summary), u8(*c.summary));
        }
    }
}

TEST(CounterTip, OneTipPerStyleWithTacticsForAntiPUA)
{
    struct Case {
        CounterStyle style;
        const char16_t* incoming;
        const char16_t* tip;
    };
    const Case cases[] = {
        {CounterStyle::evidence, u"这是垃圾方案，后果自负，今晚改完", u"用对方认过的事实说话，把时间的决定权拿回来"},
        {CounterStyle::soul, u"这是垃圾方案，后果自负，今晚改完", u"把模糊的指责逼成具体问题，球回到对方脚下"},
        {CounterStyle::thickBlack, u"这是垃圾方案，后果自负，今晚改完", u"面子给足，把球踢回去，再留个痕"},
        // An insult, a threat and the urging tag.
        {CounterStyle::antiPUA, u"这是垃圾方案，后果自负，今晚改完",
         u"对方套路：贬低劳动 + 制造紧迫 + 施压威胁。只接合理诉求，不接定性"},
        // Impatience with high urgency.
        {CounterStyle::antiPUA, u"马上改，别找借口", u"对方套路：制造紧迫 + 不让解释。只接合理诉求，不接定性"},
        {CounterStyle::antiPUA, u"你自己看着办", u"只接合理诉求，不接定性"},
    };
    for (const auto& c : cases) {
        const auto r = request(QString::fromUtf16(c.incoming), c.style, CounterEdge::firm);
        EXPECT_EQ(u8(counterTip(r)), u8(c.tip)) << u8(toString(c.style)) << " " << u8(c.incoming);
    }
}

TEST(FirstSentence, UpToTheFirstFullWidthEnd)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"好的。再见！", u"好的。"},
        {u"为什么？因为。", u"为什么？"},
        {u"行！", u"行！"},
        {u"ok? fine. 好的", u"ok? fine. 好的"},
        {u"", u""},
    };
    for (const auto& [text, first] : cases)
        EXPECT_EQ(u8(firstSentence(QString::fromUtf16(text))), u8(first)) << u8(text);
}

} // namespace
} // namespace wexora

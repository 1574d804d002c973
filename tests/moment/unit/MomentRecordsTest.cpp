#include "moment/MomentRecords.h"
#include "moment/MomentSession.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

const QUuid kId = QUuid::fromString(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s);

template <typename Enum>
QStringList names()
{
    QStringList all;
    for (Enum value : allCases<Enum>())
        all << toString(value);
    return all;
}

} // namespace

TEST(MomentRecords, EnumerationsAreStoredByTheirCaseNames)
{
    EXPECT_EQ(names<MomentEntry>(), (QStringList{u"manual"_s, u"clipboard"_s, u"im"_s, u"sample"_s, u"idea"_s}));
    EXPECT_EQ(names<MomentMode>(), (QStringList{u"reply"_s, u"rewrite"_s, u"see"_s}));
    EXPECT_EQ(names<QuickDirection>(), (QStringList{u"clarify"_s, u"boundary"_s}));
    EXPECT_EQ(names<MomentIntent>(), (QStringList{u"boundary"_s, u"dissatisfaction"_s, u"request"_s, u"soften"_s}));
    EXPECT_EQ(names<MomentSession::CandidateKind>(), (QStringList{u"close"_s, u"alt"_s}));
    EXPECT_EQ(names<MomentSession::Feedback>(),
              (QStringList{u"likeMe"_s, u"unlikeMe"_s, u"meaningKept"_s, u"meaningChanged"_s}));
    EXPECT_EQ(fromString<MomentSession::Feedback>(u"meaningKept"), MomentSession::Feedback::meaningKept);
    EXPECT_EQ(fromString<MomentSession::Feedback>(u"LikeMe"), std::nullopt);
    EXPECT_EQ(fromString<MomentMode>(u"summarize"), std::nullopt);
    EXPECT_EQ(intentLabel(MomentIntent::soften), u"缓和关系"_s);
}

TEST(MomentRecords, PromptSummaryTable)
{
    const struct {
        const char* name;
        VoicePreference preference;
        std::optional<QString> expected;
    } cases[] = {
        {"enabled, not confirmed", {true, false, u"温和"_s, {u"不加班"_s}, {}}, std::nullopt},
        {"confirmed, not enabled", {false, true, u"温和"_s, {u"不加班"_s}, {}}, std::nullopt},
        {"nothing to say", {true, true, {}, {}, {}}, std::nullopt},
        {"style only", {true, true, u"温和"_s, {}, {}}, u"风格：温和"_s},
        {"spaces count as a style", {true, true, u"  "_s, {}, {}}, u"风格：  "_s},
        {"boundaries only", {true, true, {}, {u"不加班"_s, u"不背锅"_s}, {}}, u"边界：不加班；不背锅"_s},
        {"both", {true, true, u"直接"_s, {u"不加班"_s}, {}}, u"风格：直接。边界：不加班"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.preference.promptSummary(), c.expected) << c.name;
}

TEST(MomentRecords, FilteringEvidenceKeepsOnlyLiteralSubstrings)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const SeeView view{{{a, u"要初稿"_s, u"把初稿发我"_s}, {b, u"改了排期"_s, u"排期改到周五"_s}, {c, u"无据"_s, {}}},
                       {u"读法"_s},
                       {u"问题"_s}};
    const SeeView filtered = filteringEvidence(view, u"明天能把初稿发我吗？排期要改。"_s);
    ASSERT_EQ(filtered.statements.size(), 3);
    EXPECT_EQ(filtered.statements[0], view.statements[0]);
    // A paraphrase is not evidence: the statement stays, its evidence goes.
    EXPECT_EQ(filtered.statements[1].id, b);
    EXPECT_EQ(filtered.statements[1].text, u"改了排期"_s);
    EXPECT_EQ(filtered.statements[1].evidence, std::nullopt);
    EXPECT_EQ(filtered.statements[2], view.statements[2]);
    EXPECT_EQ(filtered.interpretations, view.interpretations);
    EXPECT_EQ(filtered.questions, view.questions);

    // Exact characters: a full-width question mark is not the ASCII one.
    const SeeView punctuation{{{a, u"t"_s, u"吗?"_s}}, {}, {}};
    EXPECT_EQ(filteringEvidence(punctuation, u"好吗？"_s).statements[0].evidence, std::nullopt);

    const SeeView& sample = sampleSeeView();
    EXPECT_EQ(filteringEvidence(sample, MomentSession::sampleSource()), sample);
    EXPECT_EQ(sample.statements.size(), 2);
    EXPECT_EQ(sample.interpretations.size(), 1);
    EXPECT_EQ(sample.questions.size(), 2);
    EXPECT_EQ(&sampleSeeView(), &sample);
}

TEST(MomentRecords, ErrorMessages)
{
    using E = MomentServiceError;
    const std::pair<E, QString> cases[] = {
        {E::unauthorized, u"登录后才能生成。你的输入已保留。"_s},
        {E::unavailable, u"暂时连不上服务。输入已保留，可以重试。"_s},
        {E::timeout, u"生成超时了。输入已保留，可以重试。"_s},
        {E::badResponse, u"这次生成没有可用结果。可以重试。"_s},
        {E::tooLong, u"内容太长了，请精简后再试。"_s},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(momentErrorMessage(error), text) << toString(error).toStdString();
}

TEST(MomentRecords, SavedDraftIsWrittenCompactWithUpperCaseIdAndReferenceDate)
{
    const SavedDraft draft{kId, u"好的"_s, MomentMode::rewrite, dateFromReferenceSeconds(1.5), std::nullopt};
    const QByteArray json = encodeDrafts({draft});
    EXPECT_EQ(json,
              R"([{"createdAt":1.5,"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","mode":"rewrite","text":"好的"}])");
    const auto decoded = decodeDrafts(json);
    EXPECT_TRUE(decoded.whole);
    ASSERT_EQ(decoded.records.size(), 1);
    EXPECT_EQ(decoded.records[0], draft);

    SavedDraft withSource = draft;
    withSource.source = u"原话"_s;
    EXPECT_EQ(decodeDrafts(encodeDrafts({withSource})).records.value(0), withSource);

    // 2001-01-01 is the epoch of stored dates.
    const QDateTime created = QDateTime::fromString(u"2026-12-16T10:00:00.250Z"_s, Qt::ISODateWithMs);
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(created), 819108000.25);
    EXPECT_EQ(dateFromReferenceSeconds(819108000.25), created);
}

// The drafts list is written by hand for speed; it must be the bytes the JSON writer gives.
TEST(MomentRecords, DraftListIsWhatTheJsonWriterWrites)
{
    QList<SavedDraft> drafts;
    const QStringList texts{u"引号\"和\\反斜杠"_s,
                            u"换行\n制表\t回车\r"_s,
                            QString(QChar(1)) + QChar(0x1f) + QChar(0x7f),
                            u"👍🏽 emoji"_s,
                            u"\b\f"_s,
                            QString(QChar(0xd800)) + u"lone"_s,
                            QString(),
                            u"</script>/"_s};
    const double dates[] = {0, 1.5, -3.25, 819108000, 819108000.125, 1e-7, 123456789.987654, 4.0e15, -1e12};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (const double date : dates) {
            drafts.append({QUuid::createUuid(), texts[i], allCases<MomentMode>()[static_cast<size_t>(i % 3)],
                           dateFromReferenceSeconds(date), i % 2 ? std::optional<QString>(texts[i]) : std::nullopt});
        }
    }
    QJsonArray array;
    for (const SavedDraft& draft : drafts) {
        array.append(draft.toJson());
        const QByteArray one = QJsonDocument(QJsonArray{draft.toJson()}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(encodeDrafts({draft}).toStdString(), one.toStdString());
    }
    EXPECT_EQ(encodeDrafts(drafts), QJsonDocument(array).toJson(QJsonDocument::Compact));
    EXPECT_EQ(encodeDrafts({}), "[]");
}

TEST(MomentRecords, OneDamagedDraftCostsOnlyItself)
{
    const QByteArray stored = R"([
        {"id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","text":"lower-case id","mode":"reply","createdAt":10,"extra":1},
        {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA428","text":"unknown mode","mode":"summarize","createdAt":10},
        {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA429","mode":"reply","createdAt":10},
        {"id":"not-a-uuid","text":"t","mode":"reply","createdAt":10},
        {"id":"{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}","text":"braces","mode":"reply","createdAt":10},
        {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA42A","text":"date as text","mode":"reply","createdAt":"10"},
        {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA42B","text":"source not text","mode":"see","createdAt":1,"source":3},
        "not an object",
        {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA42C","text":"kept","mode":"see","createdAt":-3.25,"source":"s"}
    ])";
    const auto decoded = decodeDrafts(stored);
    EXPECT_FALSE(decoded.whole);
    EXPECT_EQ(decoded.skippedEntries, 7);
    ASSERT_EQ(decoded.records.size(), 2);
    EXPECT_EQ(decoded.records[0].id, kId);
    EXPECT_EQ(decoded.records[0].text, u"lower-case id"_s);
    EXPECT_EQ(decoded.records[1].text, u"kept"_s);
    EXPECT_EQ(decoded.records[1].source, u"s"_s);
    EXPECT_EQ(decoded.records[1].createdAt, dateFromReferenceSeconds(-3.25));

    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[{"), QByteArray()}) {
        const auto whole = decodeDrafts(bad);
        EXPECT_FALSE(whole.whole) << bad.constData();
        EXPECT_TRUE(whole.records.isEmpty());
    }
    EXPECT_TRUE(decodeDrafts("[]").whole);
}

TEST(MomentRecords, IdeasDecodeEntryByEntry)
{
    const SavedIdea idea{kId, u"周会前对齐"_s, dateFromReferenceSeconds(100)};
    EXPECT_EQ(encodeIdeas({idea}),
              R"([{"createdAt":100,"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","text":"周会前对齐"}])");
    const auto decoded =
        decodeIdeas(R"([{"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","createdAt":100},)"
                    R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","text":"周会前对齐","createdAt":100}])");
    EXPECT_EQ(decoded.skippedEntries, 1);
    EXPECT_EQ(decoded.records, QList<SavedIdea>{idea});
}

TEST(MomentRecords, VoicePreferenceCoding)
{
    VoicePreference preference{true, false, u"直接"_s, {u"不加班"_s}, std::nullopt};
    EXPECT_EQ(preference.encode(), R"({"boundaries":["不加班"],"confirmed":false,"enabled":true,"style":"直接"})");
    EXPECT_EQ(VoicePreference::decode(preference.encode()), preference);
    preference.updatedAt = dateFromReferenceSeconds(42.125);
    EXPECT_EQ(VoicePreference::decode(preference.encode()), preference);

    EXPECT_EQ(VoicePreference::decode(R"({"enabled":true,"confirmed":true,"style":""})"), std::nullopt)
        << "boundaries are required";
    EXPECT_EQ(VoicePreference::decode(R"({"enabled":true,"confirmed":true,"style":"","boundaries":[1]})"),
              std::nullopt);
    EXPECT_EQ(VoicePreference::decode(R"({"enabled":1,"confirmed":true,"style":"","boundaries":[]})"), std::nullopt);
    EXPECT_EQ(VoicePreference::decode("[]"), std::nullopt);
    EXPECT_EQ(VoicePreference::decode(R"({"enabled":false,"confirmed":false,"style":"","boundaries":[],"x":1})"),
              VoicePreference{});
}

} // namespace wexora

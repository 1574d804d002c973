#include "pet/WexoraPetAnimationCatalog.h"
#include "support/TempDir.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>

#include "pet/PetTestCases.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using State = WexoraPetAnimationManifest::State;

struct FrameCase {
    const char* name;
    State state;
    double elapsed;
    int frame;
};

State looping()
{
    return State{WexoraPetPose::idle, 0, 3, {100, 100, 200}, true};
}
State resting()
{
    return State{WexoraPetPose::happy, 1, 3, {100, 100, 200}, false};
}

class FrameIndex : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameIndex, PicksTheFrameForTheElapsedTime)
{
    EXPECT_EQ(petFrameIndex(GetParam().state, GetParam().elapsed), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameIndex,
    testing::Values(FrameCase{"loopFirst", looping(), 0.05, 0}, FrameCase{"loopSecond", looping(), 0.15, 1},
                    FrameCase{"loopThird", looping(), 0.35, 2}, FrameCase{"loopWraps", looping(), 0.45, 0},
                    FrameCase{"loopBoundary", looping(), 0.1, 1}, FrameCase{"restLast", resting(), 0.45, 2},
                    FrameCase{"restLong", resting(), 10, 2}, FrameCase{"restExactEnd", resting(), 0.4, 2},
                    FrameCase{"negative", looping(), -1, 0}, FrameCase{"notANumber", looping(), std::nan(""), 0},
                    FrameCase{"framesCapDurations", State{WexoraPetPose::sad, 0, 2, {100, 100, 200}, true}, 0.3, 1},
                    FrameCase{"noDurations", State{WexoraPetPose::sad, 0, 2, {}, true}, 0.3, 0},
                    FrameCase{"zeroTotal", State{WexoraPetPose::sad, 0, 2, {0, 0}, true}, 0.3, 0},
                    FrameCase{"noFrames", State{WexoraPetPose::sad, 0, 0, {100}, true}, 0.05, 0}),
    CaseName());

TEST(FrameIndex, TellsWhenTheNextFrameIsDue)
{
    EXPECT_EQ(petMsUntilNextFrame(looping(), 0.05), 50.0);
    EXPECT_EQ(petMsUntilNextFrame(looping(), 0.35), 50.0) << "the loop comes round to frame 0";
    EXPECT_EQ(petMsUntilNextFrame(looping(), -1), 100.0);
    EXPECT_EQ(petMsUntilNextFrame(resting(), 0.15), 50.0);
    EXPECT_EQ(petMsUntilNextFrame(resting(), 0.35), std::nullopt) << "resting on the last frame";
    const State capped{WexoraPetPose::sad, 0, 2, {100, 100, 200}, true};
    EXPECT_EQ(petMsUntilNextFrame(capped, 0.15), 250.0) << "the third duration still shows frame 1";
    EXPECT_EQ(petMsUntilNextFrame(State{WexoraPetPose::sad, 0, 1, {100}, true}, 0), std::nullopt);
}

QJsonObject stateJson(const QString& id)
{
    return {{"id", id}, {"row", 0}, {"frames", 2}, {"durationsMs", QJsonArray{100, 200}}, {"loop", true}};
}

QJsonObject manifestJson(QJsonArray states)
{
    return {{"version", 1},
            {"frameSize", QJsonObject{{"width", 32}, {"height", 32}}},
            {"spriteSheet", "pet.png"},
            {"columns", 2},
            {"rows", 1},
            {"states", states}};
}

struct DecodeCase {
    const char* name;
    QByteArray json;
    bool decodes;
};

QByteArray without(const QString& key)
{
    QJsonObject object = manifestJson({stateJson("idle")});
    object.remove(key);
    return QJsonDocument(object).toJson();
}

QByteArray stateWithout(const QString& key)
{
    QJsonObject state = stateJson("idle");
    state.remove(key);
    return QJsonDocument(manifestJson({state})).toJson();
}

QByteArray stateWith(const QString& key, const QJsonValue& value)
{
    QJsonObject state = stateJson("idle");
    state[key] = value;
    return QJsonDocument(manifestJson({state})).toJson();
}

class ManifestDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ManifestDecoding, DecodesOnlyWholeManifests)
{
    EXPECT_EQ(WexoraPetAnimationManifest::decode(GetParam().json).has_value(), GetParam().decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestDecoding,
    testing::Values(
        DecodeCase{"whole", QJsonDocument(manifestJson({stateJson("idle"), stateJson("happy")})).toJson(), true},
        DecodeCase{"unknownPose", QJsonDocument(manifestJson({stateJson("idle"), stateJson("dance")})).toJson(), false},
        DecodeCase{"noVersion", without("version"), false}, DecodeCase{"noFrameSize", without("frameSize"), false},
        DecodeCase{"noSheet", without("spriteSheet"), false}, DecodeCase{"noColumns", without("columns"), false},
        DecodeCase{"noStates", without("states"), false}, DecodeCase{"stateNoRow", stateWithout("row"), false},
        DecodeCase{"stateNoLoop", stateWithout("loop"), false},
        DecodeCase{"stateNoDurations", stateWithout("durationsMs"), false},
        DecodeCase{"fractionalRow", stateWith("row", 0.5), false},
        DecodeCase{"textDuration", stateWith("durationsMs", QJsonArray{100, "200"}), false},
        DecodeCase{"notJson", "{\"version\": 1,", false}, DecodeCase{"array", "[]", false}),
    CaseName());

TEST(ManifestDecoding, LooksUpTheFirstStateOfAPose)
{
    QJsonObject second = stateJson("idle");
    second["row"] = 3;
    const auto manifest =
        WexoraPetAnimationManifest::decode(QJsonDocument(manifestJson({stateJson("idle"), second})).toJson());
    ASSERT_TRUE(manifest);
    ASSERT_NE(manifest->state(WexoraPetPose::idle), nullptr);
    EXPECT_EQ(manifest->state(WexoraPetPose::idle)->row, 0);
    EXPECT_EQ(manifest->state(WexoraPetPose::sleepy), nullptr);
}

// The artwork the build ships: every pose has a state, the grid holds every frame, and the sheet is exactly
// the grid's size.
TEST(ShippedManifest, IsWhole)
{
    const WexoraPetAnimationCatalog catalog({QStringLiteral(WEXORA_PET_ASSETS_DIR)});
    ASSERT_TRUE(catalog.manifest());
    const WexoraPetAnimationManifest& manifest = *catalog.manifest();
    EXPECT_EQ(manifest.frameWidth, 32);
    EXPECT_EQ(manifest.frameHeight, 32);
    for (const WexoraPetPose pose : kAllPetPoses) {
        SCOPED_TRACE(petPoseName(pose).data());
        const State* state = manifest.state(pose);
        ASSERT_NE(state, nullptr);
        EXPECT_GE(state->row, 0);
        EXPECT_LT(state->row, manifest.rows);
        EXPECT_GE(state->frames, 2) << "every pose moves";
        EXPECT_LE(state->frames, manifest.columns);
        EXPECT_EQ(state->durationsMs.size(), state->frames);
        for (const int ms : state->durationsMs)
            EXPECT_GT(ms, 0);
        const bool loops = pose == WexoraPetPose::idle || pose == WexoraPetPose::thinking ||
                           pose == WexoraPetPose::protect || pose == WexoraPetPose::sleepy;
        EXPECT_EQ(state->loop, loops);
    }
    ASSERT_FALSE(catalog.spriteSheet().isNull());
    EXPECT_EQ(catalog.spriteSheet().width(), manifest.columns * 32);
    EXPECT_EQ(catalog.spriteSheet().height(), manifest.rows * 32);
    // The cells are drawn: every frame of every pose has pixels of its own.
    for (const WexoraPetPose pose : kAllPetPoses) {
        const State* state = manifest.state(pose);
        for (int frame = 0; frame < state->frames; ++frame) {
            const QImage cell = catalog.spriteSheet().copy(frame * 32, state->row * 32, 32, 32);
            int opaque = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    opaque += qAlpha(cell.pixel(x, y)) > 0;
            EXPECT_GT(opaque, 200) << petPoseName(pose).data() << " frame " << frame;
        }
    }
}

TEST(Catalog, WithoutAManifestDrawsNothingAndTapsLastNoTime)
{
    TempDir dir;
    const WexoraPetAnimationCatalog missing({dir.path()});
    EXPECT_FALSE(missing.manifest());
    EXPECT_EQ(missing.lengthMs(WexoraPetPose::happy), 0);
    EXPECT_EQ(missing.frameIndex(WexoraPetPose::idle, 5), 0);

    QFile broken(dir.path() + QStringLiteral("/pet.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"version\": 1, \"states\": [");
    broken.close();
    const WexoraPetAnimationCatalog undecodable({dir.path()});
    EXPECT_FALSE(undecodable.manifest());
    EXPECT_EQ(undecodable.lengthMs(WexoraPetPose::happy), 0);
}

TEST(Catalog, APoseWithoutStateAndAMissingSheetDrawNothing)
{
    TempDir dir;
    QFile file(dir.path() + QStringLiteral("/pet.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(manifestJson({stateJson("idle")})).toJson());
    file.close();
    const WexoraPetAnimationCatalog catalog({dir.path()});
    ASSERT_TRUE(catalog.manifest());
    EXPECT_TRUE(catalog.spriteSheet().isNull());
    EXPECT_EQ(catalog.lengthMs(WexoraPetPose::idle), 300);
    EXPECT_EQ(catalog.lengthMs(WexoraPetPose::happy), 0);
    EXPECT_EQ(catalog.frameIndex(WexoraPetPose::idle, 0.15), 1);
    EXPECT_EQ(catalog.frameIndex(WexoraPetPose::idle, 0.15, true), 0) << "reduced motion holds frame 0";
}

TEST(PetPose, ReadsOnlyItsOwnNames)
{
    for (const WexoraPetPose pose : kAllPetPoses)
        EXPECT_EQ(petPoseFromName(QString::fromLatin1(petPoseName(pose).data())), pose);
    EXPECT_FALSE(petPoseFromName(u"Idle"));
    EXPECT_FALSE(petPoseFromName(u""));
}

} // namespace
} // namespace wexora

#pragma once

#include "pet/WexoraPetPose.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace wexora {

// The pet artwork's manifest ("pet.json"): a grid of cells, one row per pose.
struct WexoraPetAnimationManifest {
    struct State {
        WexoraPetPose id = WexoraPetPose::idle;
        int row = 0;
        int frames = 0;
        QList<int> durationsMs;
        bool loop = false;
    };

    int version = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    QString spriteSheet;
    int columns = 0;
    int rows = 0;
    QList<State> states;

    // Every key is required; a state naming no pose makes the whole manifest undecodable.
    static std::optional<WexoraPetAnimationManifest> decode(const QByteArray& json);
    // The first state of the pose, or none.
    const State* state(WexoraPetPose pose) const;
};

// The frame a state shows `elapsed` seconds after its pose started: looping states wrap around, the others
// rest on their last frame; a negative time gives frame 0.
int petFrameIndex(const WexoraPetAnimationManifest::State& state, double elapsedSeconds);
// Milliseconds from `elapsed` until the state shows another frame; none when it never will (a resting pose on
// its last frame, a single frame).
std::optional<double> petMsUntilNextFrame(const WexoraPetAnimationManifest::State& state, double elapsedSeconds);

// The shipped artwork, found among the resources ("PetBustAssets"), read once per process and kept. A missing
// or undecodable manifest, or a pose without a state, draws nothing and counts as 0 ms long; the fault is
// logged once.
class WexoraPetAnimationCatalog {
public:
    // Reads the manifest and the sheet from the first folder that holds "pet.json".
    explicit WexoraPetAnimationCatalog(const QStringList& folders);

    // The process's catalog over the resources: the top, then "PetBustAssets".
    static const WexoraPetAnimationCatalog& shared();

    const std::optional<WexoraPetAnimationManifest>& manifest() const { return m_manifest; }
    // Null when the sheet is missing or unreadable.
    const QImage& spriteSheet() const { return m_sheet; }
    const WexoraPetAnimationManifest::State* state(WexoraPetPose pose) const;

    // The pose's frame at an elapsed time; 0 without a state or with reduced motion.
    int frameIndex(WexoraPetPose pose, double elapsedSeconds, bool reduceMotion = false) const;
    // The sum of the pose's durations, in milliseconds; 0 without a state.
    int lengthMs(WexoraPetPose pose) const;

private:
    std::optional<WexoraPetAnimationManifest> m_manifest;
    QImage m_sheet;
    mutable bool m_reportedMissingState = false;
};

// The pet's compiled-in artwork lives in a static library, whose resource objects the linker would drop: this
// registers them, once, before the first use.
void ensurePetResources();

} // namespace wexora

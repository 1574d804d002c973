#pragma once

namespace wexora {

// Where the scan beam is at a phase (0…1 of its two-second cycle) over an area `width` wide: the band eases
// from the leading to the trailing edge by φ = 0.85 and fades out by φ = 0.95.
struct ScanBeamGeometry {
    double fade = 1;      // opacity of the whole beam
    double progress = 0;  // q: 0…1 along the sweep
    double x = 0;         // where the bright line is
    double bandWidth = 0; // b: min(0.3 × width, 90)
    double offset = 0;    // x − b: where the band starts

    bool operator==(const ScanBeamGeometry&) const = default;

    static ScanBeamGeometry at(double phase, double width);
};

} // namespace wexora

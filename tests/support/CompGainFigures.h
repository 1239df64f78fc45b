#pragma once

#include <utility>
#include <vector>

namespace qn::test
{

/** A compressor setting and the level change in dB it gives a 1 kHz sine at -10 dBFS peak, settled. */
struct CompGainFigure
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    double expectedDb;
};

/** Figures worked out by hand from the gain curve and the detector; measured within 0.05 dB. */
inline std::vector<CompGainFigure> compGainFigures()
{
    return {
        { "defaults", {}, -4.97 },
        { "ratio 4, knee 0, blend 0", { { "ratio", 4.0f }, { "knee_db", 0.0f }, { "detector_blend", 0.0f } }, -7.50 },
        { "with range 3", { { "ratio", 4.0f }, { "knee_db", 0.0f }, { "detector_blend", 0.0f }, { "range_db", 3.0f } }, -3.00 },
        { "mix 0", { { "mix", 0.0f } }, 0.0 },
        { "automatic makeup", { { "makeup_auto", 1.0f } }, -4.97 + 25.0 / 18.0 },
        { "Punch", { { "style", 1.0f } }, -6.36 },
        { "Smooth", { { "style", 2.0f } }, -4.87 },
    };
}

} // namespace qn::test

/*
 * Turns the sixteen raw reads into a snapshot. Each row is first read into a table-ordered array,
 * then copied or thresholded into its named field.
 */
#include "modules/color/ColorParameterSnapshot.h"

#include <cmath>

namespace qn::color
{

ColorParameterSnapshot readColorParameters (const ColorRawReads& rawReads) noexcept
{
    std::array<float, numParameters> v {};

    for (size_t row = 0; row < v.size(); ++row)
        v[row] = rawReads[row].isValid() ? rawReads[row]() : colorParameterTable[row].defaultValue;

    const auto on = [&v] (size_t row) { return v[row] >= 0.5f; };

    ColorParameterSnapshot s;
    // Style 1.7 truncates to 1, while NaN, -0.5 or 2.5 all give 0.
    s.style = std::isfinite (v[0]) && v[0] >= 0.0f && v[0] <= 2.0f ? (std::int32_t) v[0] : 0;
    s.drive = v[1];
    s.character = v[2];
    s.tone = v[5];
    s.dynamics = v[3];
    s.dynamicsOn = on (4);
    s.mix = v[6];
    s.inputDb = v[9];
    s.outputDb = v[7];
    s.lowCutHz = v[10];
    s.highCutHz = v[12];
    s.compensate = on (8);
    s.lowCutOn = on (11);
    s.highCutOn = on (13);
    s.bypass = on (14);
    s.autoGain = on (15);
    return s;
}

} // namespace qn::color

#pragma once

#include <array>

namespace qn::color
{

/** One Color parameter: its id (also its state key), display name, plain range and default, and whether
    it takes whole steps (a 0..1 discrete row is an on/off switch).
*/
struct ColorParameterDescriptor
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    bool discrete;
};

/** Number of Color parameters. */
inline constexpr int numParameters = 16;

/** Every Color parameter; the index of a row is the parameter's index everywhere in the module (layout,
    raw reads, saved "PARAM" order), so rows are never reordered.
*/
inline constexpr std::array<ColorParameterDescriptor, numParameters> colorParameterTable { {
    { "style", "Style", 0.0f, 2.0f, 0.0f, true },
    { "drive", "Drive", 0.0f, 1.0f, 0.25f, false },
    { "character", "Character", -1.0f, 1.0f, 0.0f, false },
    { "dynamics", "Dynamics", -1.0f, 1.0f, 0.0f, false },
    { "dynamicsOn", "Dynamics On", 0.0f, 1.0f, 0.0f, true },
    { "tone", "Tone", -1.0f, 1.0f, 0.0f, false },
    { "mix", "Mix", 0.0f, 1.0f, 1.0f, false },
    { "outputDb", "Output", -18.0f, 18.0f, 0.0f, false },
    { "compensate", "Compensate", 0.0f, 1.0f, 0.0f, true },
    { "inputDb", "Input", -18.0f, 18.0f, 0.0f, false },
    { "lowCutHz", "Low Cut", 20.0f, 350.0f, 20.0f, false },
    { "lowCutOn", "Low Cut On", 0.0f, 1.0f, 0.0f, true },
    { "highCutHz", "High Cut", 3000.0f, 20000.0f, 20000.0f, false },
    { "highCutOn", "High Cut On", 0.0f, 1.0f, 0.0f, true },
    { "bypass", "Bypass", 0.0f, 1.0f, 0.0f, true },
    { "autoGain", "Auto Gain", 0.0f, 1.0f, 0.0f, true },
} };

} // namespace qn::color

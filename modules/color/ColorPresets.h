#pragma once

#include <array>
#include <cstdint>

namespace qn::color
{

class PluginProcessor;

/** A factory starting point: the seven values it sets; every other parameter goes to its default. */
struct ColorPreset
{
    std::int32_t style;
    float drive;
    float character;
    float dynamics;
    float tone;
    float mix;
    std::int32_t dynamicsOn;
};

inline constexpr int numColorPresets = 8;

inline constexpr std::array<ColorPreset, numColorPresets> colorPresets { {
    { 0, 0.20f, 0.0f, 0.0f, 0.0f, 1.0f, 0 },
    { 0, 0.30f, 0.15f, 0.0f, 0.05f, 1.0f, 0 },
    { 0, 0.35f, -0.20f, 0.0f, -0.10f, 1.0f, 0 },
    { 0, 0.48f, -0.20f, 0.20f, 0.0f, 0.80f, 1 },
    { 1, 0.25f, 0.20f, 0.0f, 0.0f, 1.0f, 0 },
    { 1, 0.45f, 0.35f, 0.0f, -0.10f, 0.80f, 0 },
    { 2, 0.30f, 0.40f, 0.0f, -0.10f, 1.0f, 0 },
    { 2, 0.65f, 0.50f, -0.20f, 0.0f, 0.75f, 1 },
} };

inline constexpr std::array<const char*, numColorPresets> colorPresetNames { {
    "Gentle Preamp", "Vocal Body", "Bass Definition", "Drum Edge", "Soft Tube", "Tube Weight", "Tape Round", "Tape Push",
} };

/** Loads preset index (0..7; anything else does nothing) as one parameter-state replacement: all sixteen
    parameters to their defaults, then the preset's seven. In own mode it runs as the undo transaction
    "Load preset", and the replacement leaves nothing to undo. False when nothing was loaded.
*/
bool loadColorPreset (PluginProcessor& processor, int index);

} // namespace qn::color

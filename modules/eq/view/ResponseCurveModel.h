#pragma once

#include "modules/eq/EqParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>

namespace qn::ui::model
{

/** The magnitude response of the 24 EQ bands and their sum in dB, for display only, on 1024 points of
    the EQ display axis. Fixed arrays, no heap: its user keeps it by value.
*/
struct ResponseCurveModel
{
    static constexpr int numPoints = 1024;
    static constexpr int numBands = qn::plugin::numBands;

    /** Returns a parameter's current plain value by id. */
    using Reader = std::function<float (const juce::String&)>;

    std::array<float, numPoints> sumDb {};
    std::array<std::array<float, numPoints>, numBands> bandDb {};

    /** Each band's "active" at the last update, bypass not taken into account. */
    std::array<bool, numBands> active {};

    /** What a band's curve was last computed from; an unchanged band keeps its curve (the display
        refreshes at 30 Hz and most bands rest). */
    struct DesignInputs
    {
        bool valid = false;
        std::int32_t type = 0;
        double freq = 0, gain = 0, q = 0, shape = 0, slope = 0, gainScale = 0, sampleRate = 0;

        bool operator== (const DesignInputs&) const = default;
    };

    std::array<DesignInputs, numBands> designInputs {};

    /** The frequency of grid point k: logarithmic from 10 Hz to the display top. */
    [[nodiscard]] static double gridFrequency (int k, double sampleRate) noexcept;

    /** Recomputes every curve. dynOffsetsDb is null or 24 offsets in dB, added to each band's gain before
        its design. Placement is ignored; a band whose design is not finite stays flat.
    */
    void update (const Reader& reader, double sampleRate, const float* dynOffsetsDb);

    /** The same over a parameter tree's raw values; an id the tree lacks reads 0. */
    void update (const juce::AudioProcessorValueTreeState& state, double sampleRate, const float* dynOffsetsDb);
};

} // namespace qn::ui::model

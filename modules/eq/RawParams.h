#pragma once

#include "engine/RawParameterRead.h"
#include "modules/common/RawParameterLookup.h"
#include "modules/eq/dsp/EqParameterFrame.h"

#include <array>
#include <functional>

namespace qn::plugin
{

/** Lock-free readers of all 388 EQ parameters in layout order: each band's 16 in key order (active, type,
    freq, gain, q, shape, slope, placement, bypass, dyn_active, dyn_range, dyn_auto, dyn_threshold,
    dyn_attack, dyn_release, prop_q), then out_gain, gain_scale, global_bypass and auto_gain.
    A reader returns the plain value: a bool reads 0 or 1, a choice its index.
*/
struct RawParams
{
    static constexpr int outGainIndex = numBands * numBandParameters;
    static constexpr int gainScaleIndex = outGainIndex + 1;
    static constexpr int globalBypassIndex = outGainIndex + 2;
    static constexpr int autoGainIndex = outGainIndex + 3;

    std::array<qn::parameters::RawParameterRead, numParameters> readers {};
};

using qn::parameters::readPlainFloat;

/** Fills the record by asking readerFor for every parameter id in record order. */
void fillRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& readerFor, RawParams& out);

/** Fills the record from a parameter tree state's raw values; an id the state lacks gets a null reader. */
void cacheRawParams (juce::AudioProcessorValueTreeState& state, RawParams& out);

/** One block's snapshot of every value (audio thread): one read per parameter, gain_scale read again at
    the end. A bell with proportional Q gets Q x 10^((6 - |gain x gain scale|) / 40), within 0.025 .. 40.
    A null reader reads as its parameter's default.
*/
[[nodiscard]] EqParameterFrame snapshotRawParams (const RawParams& raw) noexcept;

/** True when "global_bypass" reads at least 0.5. */
[[nodiscard]] bool globalBypassOn (const RawParams& raw) noexcept;

} // namespace qn::plugin

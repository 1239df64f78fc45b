/*
 * Turns the EQ's parameters into one flat table of readers and reads it once per block.
 * fillRawParams asks a lookup for each parameter id in layout order (each band's sixteen keys,
 * then the four global keys), and cacheRawParams supplies that lookup from a parameter tree state.
 * snapshotRawParams then reads every slot into an EqParameterFrame, using the table's defaults
 * wherever a reader is null, and globalBypassOn reads a single slot. The table must be filled
 * before either reader runs, and the key tables here fix the index of every slot.
 */
#include "modules/eq/RawParams.h"

#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

namespace
{
// One parameter's id suffix and the value that stands in for it when its reader is null.
struct KeyDefault
{
    const char* key;
    float defaultValue;
};

// A band's parameters in layout order, with the defaults a missing reader falls back on.
constexpr std::array<KeyDefault, numBandParameters> bandKeys { { { "active", 0.0f },
                                                                 { "type", 0.0f },
                                                                 { "freq", 1000.0f },
                                                                 { "gain", 0.0f },
                                                                 { "q", 0.7071f },
                                                                 { "shape", 0.5f },
                                                                 { "slope", 12.0f },
                                                                 { "placement", 0.0f },
                                                                 { "bypass", 0.0f },
                                                                 { "dyn_active", 0.0f },
                                                                 { "dyn_range", 0.0f },
                                                                 { "dyn_auto", 1.0f },
                                                                 { "dyn_threshold", -30.0f },
                                                                 { "dyn_attack", 20.0f },
                                                                 { "dyn_release", 150.0f },
                                                                 { "prop_q", 1.0f } } };

constexpr std::array<KeyDefault, 4> globalKeys { { { "out_gain", 0.0f }, { "gain_scale", 100.0f }, { "global_bypass", 0.0f }, { "auto_gain", 0.0f } } };

float defaultOf (int index) noexcept
{
    // Band slots repeat every numBandParameters, so the key comes from the remainder: with 16 per
    // band, index 18 is key 2, "freq", default 1000. Slots from outGainIndex on index the global
    // table, so gainScaleIndex gives 100.
    return index < RawParams::outGainIndex ? bandKeys[(size_t) (index % numBandParameters)].defaultValue
                                           : globalKeys[(size_t) (index - RawParams::outGainIndex)].defaultValue;
}

double read (const RawParams& raw, int index) noexcept
{
    const auto& r = raw.readers[(size_t) index];
    // A null reader never stops the snapshot; the slot reads its default instead.
    return r.isValid() ? (double) r() : (double) defaultOf (index);
}

std::int32_t choiceIndex (double value) noexcept
{
    // Non-finite values give choice 0, and the clamp keeps the cast to int32 in range; the cast
    // truncates, so 2.9 becomes 2.
    return std::isfinite (value) ? (std::int32_t) std::clamp (value, -1.0e6, 1.0e6) : 0;
}
} // namespace

void fillRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& readerFor, RawParams& out)
{
    // A slot is band × numBandParameters + key, so band 1's "q" (key 4) goes to slot 20.
    for (int band = 0; band < numBands; ++band)
        for (int k = 0; k < numBandParameters; ++k)
            out.readers[(size_t) (band * numBandParameters + k)] = readerFor (bandParameterId (band, bandKeys[(size_t) k].key));

    // The global readers follow all band slots, starting at outGainIndex in globalKeys order.
    for (size_t k = 0; k < globalKeys.size(); ++k)
        out.readers[(size_t) RawParams::outGainIndex + k] = readerFor (globalKeys[k].key);
}

void cacheRawParams (juce::AudioProcessorValueTreeState& state, RawParams& out)
{
    // The lambda holds the state by reference and is used only while the table is being filled.
    fillRawParams ([&state] (const juce::String& id) { return qn::parameters::rawParameterReadFromTree (state, id); }, out);
}

EqParameterFrame snapshotRawParams (const RawParams& raw) noexcept
{
    EqParameterFrame frame;
    // gain_scale is a percentage: 100 gives a factor of 1.0, which proportional Q uses.
    const auto gainScale = read (raw, RawParams::gainScaleIndex) / 100.0;

    for (int b = 0; b < numBands; ++b)
    {
        const auto base = b * numBandParameters;
        const auto value = [&] (int key) { return read (raw, base + key); };
        auto& band = frame.bands[(size_t) b];
        auto& dyn = frame.dynamics[(size_t) b];

        // Bool and switch parameters count as on from 0.5 upwards.
        band.active = value (0) >= 0.5;
        band.type = choiceIndex (value (1));
        band.freq = value (2);
        band.gain = value (3);
        band.q = value (4);
        band.shape = value (5);
        band.slope = value (6);
        band.placement = choiceIndex (value (7));
        band.bypass = value (8) >= 0.5;
        dyn.dynActive = value (9) >= 0.5;
        dyn.dynRange = value (10);
        dyn.dynAuto = value (11) >= 0.5;
        dyn.dynThreshold = value (12);
        dyn.dynAttack = value (13);
        dyn.dynRelease = value (14);

        // Proportional Q keeps a bell's Q at a scaled gain of 6 dB, narrower above and wider below.
        if (value (15) >= 0.5 && band.type == 0)
            band.q = proportionalBellQ (band.q, band.gain, gainScale);

        // Dynamics take freq and Q after the proportional adjustment, so they follow the same Q as
        // the static band.
        dyn.freq = band.freq;
        dyn.q = band.q;
    }

    frame.outputGainDb = read (raw, RawParams::outGainIndex);
    frame.gainScale = read (raw, RawParams::gainScaleIndex) / 100.0;
    return frame;
}

bool globalBypassOn (const RawParams& raw) noexcept
{
    return read (raw, RawParams::globalBypassIndex) >= 0.5;
}

} // namespace qn::plugin

/*
 * Computes each band's display magnitude curve, and their sum in dB, from parameter values read
 * through a callback. update reads every band's keys, adjusts Q for proportional bells and adds
 * any dynamic offset. A band is redesigned only when its design inputs changed; otherwise its
 * cached curve is reused. Disabled bands are zeroed and their cache is cleared. The tree overload
 * wraps raw parameter values in a Reader.
 */
#include "modules/eq/view/ResponseCurveModel.h"

#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>

namespace qn::ui::model
{

double ResponseCurveModel::gridFrequency (int k, double sampleRate) noexcept
{
    // k runs from 0 to 1023, so the fraction is 0 at the first point and 1 at the last; k = 512
    // gives about 0.5005.
    return qn::plugin::eqDisplayFrequencyAt ((double) k / (double) (numPoints - 1), sampleRate);
}

void ResponseCurveModel::update (const Reader& reader, double sampleRate, const float* dynOffsetsDb)
{
    using namespace qn::plugin;

    // gain_scale is read as a percentage, so 100 gives 1.0.
    const auto gainScale = (double) reader ("gain_scale") / 100.0;
    sumDb.fill (0.0f);

    BandSections design;

    for (int b = 0; b < numBands; ++b)
    {
        const auto read = [&] (const char* key) { return (double) reader (bandParameterId (b, key)); };

        // Every key is read, in this order, whether or not the band sounds.
        EqBandRecord band;
        band.active = read ("active") >= 0.5;
        band.bypass = read ("bypass") >= 0.5;
        band.type = (std::int32_t) read ("type");
        band.placement = (std::int32_t) read ("placement");
        band.freq = read ("freq");
        band.gain = read ("gain");
        const auto proportionalQ = read ("prop_q") >= 0.5;
        band.q = read ("q");
        band.shape = read ("shape");
        band.slope = read ("slope");

        // From the parameter gain: a dynamic offset moves the gain, not the width.
        if (band.type == EqBandType::bell && proportionalQ)
            band.q = proportionalBellQ (band.q, band.gain, gainScale);

        active[(size_t) b] = band.active;
        auto& curve = bandDb[(size_t) b];

        auto& inputs = designInputs[(size_t) b];

        if (! band.isEnabled())
        {
            // Clearing the inputs also forces a redesign when the band is enabled again, even if
            // its settings match the old ones.
            curve.fill (0.0f);
            inputs = {};
            continue;
        }

        if (dynOffsetsDb != nullptr)
            band.gain += (double) dynOffsetsDb[b];

        // Placement is not among the inputs, so changing only the placement keeps the cached
        // curve.
        const DesignInputs now { true, band.type, band.freq, band.gain, band.q, band.shape, band.slope, gainScale, sampleRate };

        if (now != inputs)
        {
            inputs = now;

            // When the design fails, the curve goes flat but the inputs stay stored, so the band
            // is not retried until one of them changes.
            if (designBandForResponse (band, sampleRate, gainScale, design))
                for (int k = 0; k < numPoints; ++k)
                    curve[(size_t) k] = (float) cascadeMagnitudeDb (design, gridFrequency (k, sampleRate), sampleRate);
            else
                curve.fill (0.0f);
        }

        // Unchanged bands still add their cached curve here, because sumDb was cleared at the
        // start of the update.
        for (int k = 0; k < numPoints; ++k)
            sumDb[(size_t) k] += curve[(size_t) k];
    }
}

void ResponseCurveModel::update (const juce::AudioProcessorValueTreeState& state, double sampleRate, const float* dynOffsetsDb)
{
    update ([&state] (const juce::String& id)
            {
                const auto* value = state.getRawParameterValue (id);
                return value != nullptr ? value->load() : 0.0f;
            },
            sampleRate,
            dynOffsetsDb);
}

} // namespace qn::ui::model

/*
 * Runs the compressor's audio path as a reference built from plain stages. Non-finite input is
 * zeroed, and a filtered copy of the main signal or the external sidechain feeds the reference
 * detector, which writes a gain in dB per channel and sample. The main signal is delayed by the
 * lookahead, while a dry copy is delayed further by the active oversampler's latency. The gain is
 * applied at 1x, 2x or 4x through JUCE oversamplers, with a saturator bank per rate, followed by
 * the processor's makeup and the delta, listen or dry/wet choice. Settings are read per call, so
 * prepare must come before process.
 */
#include "tests/support/ReferenceComp.h"

#include "modules/common/FastMath.h"

#include <algorithm>
#include <cmath>

namespace qn::test
{
namespace
{
    // The longest lookahead the lookahead line is sized for; the dry line adds it to the 4x
    // oversampler latency so either delay fits.
    constexpr float maxLookaheadMs = 15.0f;
} // namespace

ReferenceComp::ReferenceComp (qn::comp::QuarnelCompAudioProcessor& shadowed) : comp (shadowed)
{
    // Caches one reader per raw parameter of the shadowed processor, so each process call sees the
    // current settings without looking them up by id.
    qn::comp::cacheRawParams ([this] (const juce::String& id) { return comp.rawParameter (id); }, raw);
}

float ReferenceComp::read (qn::comp::RawParams::Index index) const
{
    return raw.readers[(size_t) index]();
}

int ReferenceComp::lookaheadSamplesFor (float lookaheadMs) const
{
    // Rounds milliseconds to samples, e.g. 5 ms at 48000 Hz gives 240; zero or negative times, or
    // a rate not yet prepared, give no lookahead.
    return lookaheadMs > 0.0f && sampleRate > 0.0 ? (int) std::lround ((double) lookaheadMs * sampleRate / 1000.0) : 0;
}

void ReferenceComp::prepare (double rate, int blockSize, int channels)
{
    sampleRate = rate;
    detector.prepare (sampleRate, channels);

    // Bank k runs at the base rate times 2^k, so bank 0 serves no oversampling, bank 1 serves 2x
    // and bank 2 serves 4x, matching the hq value used in process.
    for (size_t k = 0; k < saturators.size(); ++k)
    {
        saturators[k].assign ((size_t) channels, qn::comp::Saturator {});

        for (auto& saturator : saturators[k])
            saturator.sampleRate = sampleRate * (double) (1 << k);
    }

    for (size_t k = 0; k < oversamplers.size(); ++k)
    {
        // Oversampler k has k+1 half-band stages, giving factor 2 for k=0 and factor 4 for k=1;
        // both are built here so switching hq between pieces allocates nothing.
        oversamplers[k] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) channels, k + 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[k]->initProcessing ((size_t) blockSize);
    }

    for (auto* scratch : { &gainScratch, &sidechainScratch, &dryScratch })
        scratch->setSize (channels, blockSize);

    // The dry line must hold the lookahead plus the larger oversampler latency, the 4x one, with a
    // millisecond to spare.
    const auto fourTimesLatencyMs = oversamplers[1]->getLatencyInSamples() / sampleRate * 1000.0;
    lookaheadLine.prepare (sampleRate, maxLookaheadMs, channels);
    dryLine.prepare (sampleRate, (float) (fourTimesLatencyMs + maxLookaheadMs + 1.0), channels);
    sidechainFilters.assign ((size_t) channels, qn::dsp::SidechainFilter {});

    for (auto& filter : sidechainFilters)
        filter.prepare (sampleRate);
}

void ReferenceComp::process (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int n)
{
    using Raw = qn::comp::RawParams;
    const juce::ScopedNoDenormals noDenormals;

    // Non-finite samples are zeroed in place first, so NaN or infinity never reaches the delay
    // lines, filters or oversampler state.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
            main[ch][i] = std::isfinite (main[ch][i]) ? main[ch][i] : 0.0f;

    const auto settings = qn::comp::snapshotDetectorSettings (raw);
    const auto amount = std::clamp (read (Raw::colorAmount) / 100.0f, 0.0f, 1.0f);
    const auto character = std::clamp (read (Raw::colorCharacter) / 100.0f, -1.0f, 1.0f);
    const auto hq = (int) read (Raw::hq);
    const auto mix = read (Raw::mix);
    const auto hp = read (Raw::scHpHz);
    const auto lp = read (Raw::scLpHz);
    const auto external = read (Raw::scExternal) >= 0.5f;
    const auto listen = read (Raw::scListen) >= 0.5f;
    const auto delta = comp.isDeltaListening();

    const auto lookahead = lookaheadSamplesFor (read (Raw::lookaheadMs));
    // Only hq 1 and 2 run an oversampler; its latency is added to the dry delay so the dry copy
    // lines up with the wet signal after down-sampling.
    const auto oversamplerLatency = hq == 1 || hq == 2 ? oversamplers[(size_t) hq - 1]->getLatencyInSamples() : 0.0f;
    lookaheadLine.setDelay (lookahead);
    dryLine.setDelay (lookahead + (int) std::llround (oversamplerLatency));

    // The filter runs only when a corner has moved off the values tested here; otherwise the
    // sidechain passes unchanged.
    const auto filterActive = hp > 20.000002f || lp < 20000.0f;
    const auto cornersFinite = std::isfinite (hp) && std::isfinite (lp);
    auto* const* scratch = sidechainScratch.getArrayOfWritePointers();

    for (int k = 0; k < numChannels; ++k)
    {
        auto& filter = sidechainFilters[(size_t) k];

        if (cornersFinite)
        {
            // The corners are ordered, so a high-pass set above the low-pass still gives a valid
            // band; with a non-finite corner the filter keeps its last settings.
            filter.highPassHz = std::min (hp, lp);
            filter.lowPassHz = std::max (hp, lp);
            filter.update();
        }

        // An external sidechain with fewer channels than the main bus reuses its last channel, and
        // one with none gives silence; otherwise each main channel feeds its own detector channel.
        const float* input = external ? (sidechainChannels > 0 ? sidechain[std::min (k, sidechainChannels - 1)] : nullptr) : main[k];

        for (int i = 0; i < n; ++i)
        {
            const auto x = input != nullptr ? input[i] : 0.0f;
            scratch[k][i] = filterActive ? (float) filter.processSample ((double) x) : x;
        }
    }

    auto* const* gain = gainScratch.getArrayOfWritePointers();
    detector.process (sidechainScratch.getArrayOfReadPointers(), n, settings, gain);

    auto* const* dry = dryScratch.getArrayOfWritePointers();

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            // The dry copy is taken before the main sample is replaced by its lookahead-delayed
            // form.
            dry[ch][i] = dryLine.processSample (ch, main[ch][i]);
            main[ch][i] = lookaheadLine.processSample (ch, main[ch][i]);
        }

    // Applies the detector gain to a run at factor times the base rate: sample l maps to base
    // position l/factor and the dB gain is interpolated between neighbours, e.g. at factor 4
    // sample 6 sits at 1.5, halfway between g[1] and g[2]; the last base sample is held.
    const auto applyGain = [&] (float* samples, int numSamples, int factor, std::vector<qn::comp::Saturator>& states, int ch)
    {
        const auto* g = gain[ch];

        for (int l = 0; l < numSamples; ++l)
        {
            const auto pos = (float) l / (float) factor;
            const auto i0 = std::min (n - 1, (int) pos);
            const auto i1 = i0 + 1 < n ? i0 + 1 : i0;
            const auto gDb = g[i0] + (g[i1] - g[i0]) * (pos - (float) i0);
            const auto v = (gDb > -100.0f ? qn::dsp::fastGainFromDb (gDb) : 0.0f) * samples[l];
            // The saturator's drive follows the gain: 6 dB or more gives the full colour amount,
            // e.g. 3 dB gives half of it.
            samples[l] = amount > 0.0f ? states[(size_t) ch].processSample (v, std::min (std::abs (gDb) / 6.0f, 1.0f) * amount, character) : v;
        }
    };

    if (hq == 1 || hq == 2)
    {
        auto& oversampler = *oversamplers[(size_t) hq - 1];
        juce::dsp::AudioBlock<float> block (main, (size_t) numChannels, (size_t) n);
        // The block wraps main in place, so processSamplesDown writes the processed signal back
        // into main.
        auto up = oversampler.processSamplesUp (block);

        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (up.getChannelPointer ((size_t) ch), (int) up.getNumSamples(), 1 << hq, saturators[(size_t) hq], ch);

        oversampler.processSamplesDown (block);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            applyGain (main[ch], n, 1, saturators[0], ch);
    }

    // The processor's makeup: a figure the meters show, pinned by its own tests.
    if (const auto makeupDb = comp.makeupDb(); makeupDb != 0.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (main[ch], makeupDb > -100.0f ? std::pow (10.0f, 0.05f * makeupDb) : 0.0f, n);

    const auto wet = std::clamp (mix / 100.0f, 0.0f, 1.0f);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            auto& out = main[ch][i];

            // Delta subtracts the dry signal and takes precedence over listen, which outputs the
            // filtered sidechain; otherwise mix blends dry and wet, and 100 % or more leaves the
            // wet signal as is.
            if (delta)
                out -= dry[ch][i];
            else if (listen)
                out = scratch[ch][i];
            else if (wet <= 0.0f)
                out = dry[ch][i];
            else if (wet < 1.0f)
                out = dry[ch][i] * (1.0f - wet) + out * wet;
        }
}

} // namespace qn::test

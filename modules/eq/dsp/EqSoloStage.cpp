/*
 * Solos one band by band-passing the buffers in place at that band's frequency and Q, routed by
 * its placement. process checks the chosen band against the frame given by setFrame. It then walks
 * the block in pieces aligned to a 32-sample grid that carries over from block to block. At each
 * grid start, redesignIfNeeded rebuilds the two filter sections only when the band, frequency, Q
 * or placement differs from the stored key. runChunk then filters the samples. reset sets the key
 * to values no band can match, so the next grid start always redesigns.
 */
#include "modules/eq/dsp/EqSoloStage.h"

#include <algorithm>

namespace qn::plugin
{

void EqSoloStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Resetting clears the design key, so the first chunk after a rate change is designed for the
    // new rate.
    reset();
}

void EqSoloStage::reset() noexcept
{
    filter.clearState();
    filter.sectionCount = 2;
    position = 0;
    // A key of -1 can never equal a valid band index, so the next grid start always calls
    // designBandPass.
    keyBand = -1;
    keyFreq = -1.0;
    keyQ = -1.0;
    keyPlacement = 0;
}

bool EqSoloStage::process (float* left, float* right, int numSamples) noexcept
{
    // An out-of-range or inactive band resets the stage, so a later solo starts from cleared
    // filter state and a fresh design.
    if (soloBand < 0 || soloBand >= numBands || ! soloFrame.bands[(size_t) soloBand].active)
    {
        reset();
        return false;
    }

    const auto& band = soloFrame.bands[(size_t) soloBand];

    for (int done = 0; done < numSamples;)
    {
        if (position == 0)
            redesignIfNeeded (band);

        // Pieces end on grid boundaries. Example: position 20 and a 100-sample block give pieces
        // of 12, 32, 32 and 24 samples, leaving position at 24 for the next block.
        const auto length = std::min (chunkSamples - position, numSamples - done);
        runChunk (left + done, right != nullptr ? right + done : nullptr, length, band.placement);
        position = (position + length) % chunkSamples;
        done += length;
    }

    return true;
}

void EqSoloStage::redesignIfNeeded (const EqBandRecord& band) noexcept
{
    if (keyBand == soloBand && keyFreq == band.freq && keyQ == band.q && keyPlacement == band.placement)
        return;

    BandSections design;
    designBandPass (band.freq, band.q, 12.0, sampleRate, design);

    // Any section the design did not fill gets default-constructed coefficients, so both sections
    // always hold a defined setting.
    for (int i = 0; i < 2; ++i)
        filter.setCoefficients (i, i < design.count ? design.sections[(size_t) i] : SectionCoeffs {});

    filter.sectionCount = 2;
    keyBand = soloBand;
    keyFreq = band.freq;
    keyQ = band.q;
    keyPlacement = band.placement;
}

void EqSoloStage::runChunk (float* left, float* right, int numSamples, int placement) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i];

        // On a mono bus the placement is ignored and only lane 0 runs.
        if (right == nullptr)
        {
            left[i] = (float) filter.tick (DoublePair::of (l, 0.0)).lane0();
            continue;
        }

        const double r = right[i];

        switch (placement)
        {
            case EqPlacement::left:
                left[i] = (float) filter.tick (DoublePair::of (l, 0.0)).lane0();
                right[i] = 0.0f;
                break;
            case EqPlacement::right:
                left[i] = 0.0f;
                right[i] = (float) filter.tick (DoublePair::of (0.0, r)).lane1();
                break;
            case EqPlacement::mid:
                // Mid: the channel average runs through lane 0 and the result goes to both
                // outputs.
                left[i] = right[i] = (float) filter.tick (DoublePair::of ((l + r) / 2.0, 0.0)).lane0();
                break;
            case EqPlacement::side:
            {
                // Side: half the difference runs through lane 1 and is written back as +s left and
                // -s right. Example: l = 1 and r = 0 feed 0.5.
                const auto s = filter.tick (DoublePair::of (0.0, (l - r) / 2.0)).lane1();
                left[i] = (float) s;
                right[i] = (float) -s;
                break;
            }
            default:
            {
                const auto y = filter.tick (DoublePair::of (l, r));
                left[i] = (float) y.lane0();
                right[i] = (float) y.lane1();
                break;
            }
        }
    }

    // A non-finite input must not silence the solo until the next reset.
    if (filter.hasNonFiniteState())
        filter.clearState();
}

} // namespace qn::plugin

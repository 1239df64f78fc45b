/*
 * Per piece, the dry input is copied and the detector turns it into dynamic offsets that both
 * chains use. The main chain filters the channels in place. While a band's delta is active, the
 * reference chain filters a copy of dry with that band skipped. applyDelta then blends toward main
 * minus reference, or minus dry, and applySolo blends toward the solo stage's band-passed dry.
 * Each blend is a cosine/sine crossfade stepped per sample. Listening requests arrive as relaxed
 * atomics and are turned into activeDeltaBand and the skip mask only inside processPiece.
 */
#include "modules/eq/dsp/EqEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

namespace
{
constexpr double halfPi = 1.57079632679489661923;

void copySamples (const float* source, std::vector<float>& dest, int numSamples) noexcept
{
    std::copy (source, source + numSamples, dest.data());
}

/** cos and sin of mix * pi / 2, recomputed only when the mix moved. */
struct MixAngle
{
    // mix starts at -1, outside the 0..1 range that stepMix produces, so the first update always
    // computes c and s.
    double mix = -1.0, c = 1.0, s = 0.0;

    void update (double newMix) noexcept
    {
        if (newMix == mix)
            return;

        mix = newMix;
        c = std::cos (mix * halfPi);
        s = std::sin (mix * halfPi);
    }
};
} // namespace

EqEngine::EqEngine() = default;

void EqEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    // A negative size becomes 0, which makes process return at once.
    maxBlockSize = std::max (0, newMaxBlockSize);

    mainChain.prepare (sampleRate);
    referenceChain.prepare (sampleRate);
    detector.prepare (sampleRate);
    soloStage.prepare (sampleRate);

    // The buffers are sized here so that processPiece never allocates; process never hands it more
    // than maxBlockSize samples.
    for (auto* buffer : { &dryLeft, &dryRight, &referenceLeft, &referenceRight, &soloLeft, &soloRight })
        buffer->assign ((size_t) maxBlockSize, 0.0f);

    // At 48 kHz, 8 ms gives 384 samples; a length of 1 makes stepMix jump straight to its target.
    listenFadeLength = listenFadeMs > 0.0 ? std::max (1, (int) std::round (listenFadeMs / 1000.0 * sampleRate)) : 1;
    reset();
}

void EqEngine::reset() noexcept
{
    mainChain.reset();
    referenceChain.reset();
    detector.reset();
    soloStage.reset();
    deltaMix = 0.0;
    soloMix = 0.0;
    activeDeltaBand = -1;
    // With no band skipped and mirroring restored, the reference chain stays idle until a delta
    // starts.
    referenceChain.setSkipMask (0);
    referenceMirrorsMain = true;
}

void EqEngine::publishFrame (const EqParameterFrame& frame) noexcept
{
    mainChain.publishFrame (frame);

    // An idle reference chain takes the main chain's frames with its state when a delta starts.
    if (! referenceMirrorsMain)
        referenceChain.publishFrame (frame);

    detector.setRecords (frame.dynamics);
    soloStage.setFrame (frame);
}

void EqEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples <= 0 || maxBlockSize <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    for (int done = 0; done < numSamples;)
    {
        // Splits the block so that each piece fits the scratch buffers sized in prepare.
        const auto length = std::min (maxBlockSize, numSamples - done);
        processPiece (channels[0] + done, numChannels >= 2 ? channels[1] + done : nullptr, length);
        done += length;
    }
}

//==============================================================================
void EqEngine::processPiece (float* left, float* right, int numSamples) noexcept
{
    const bool stereo = right != nullptr;

    copySamples (left, dryLeft, numSamples);

    if (stereo)
        copySamples (right, dryRight, numSamples);

    detector.process (dryLeft.data(), stereo ? dryRight.data() : nullptr, numSamples);
    const auto* offsets = detector.hasActiveBands() ? detector.offsetsDb() : nullptr;

    // Only this thread turns the editor's request into the active band and the skip mask, so a request
    // can never race with the clean-up at the end of a delta fade.
    auto requested = requestedDeltaBand.load (std::memory_order_relaxed);

    // Out-of-range band numbers count as no request, as do negative ones through the test below.
    if (requested >= numBands)
        requested = -1;

    if (requested >= 0)
    {
        activeDeltaBand = requested;
        // The requested band's bit keeps the reference chain from running that band.
        referenceChain.setSkipMask (1u << requested);
    }
    else if (activeDeltaBand >= 0 && deltaAll.load (std::memory_order_relaxed))
    {
        // Delta of the whole EQ asked for after a band's delta: compare against dry from now on.
        activeDeltaBand = -1;
        referenceChain.setSkipMask (0);
    }

    if (activeDeltaBand >= 0 && referenceMirrorsMain)
    {
        // The state is copied before either chain runs this piece, so both start from the same
        // filter memories.
        referenceChain.copyStateFrom (mainChain);
        referenceMirrorsMain = false;
    }

    mainChain.process (left, right, numSamples, offsets);

    if (activeDeltaBand >= 0)
    {
        copySamples (dryLeft.data(), referenceLeft, numSamples);

        if (stereo)
            copySamples (dryRight.data(), referenceRight, numSamples);

        // The reference runs on a copy of dry, so the main output and the dry buffers are left
        // untouched.
        referenceChain.process (referenceLeft.data(), stereo ? referenceRight.data() : nullptr, numSamples, offsets);
    }

    applyDelta (left, right, numSamples, requested);
    applySolo (left, right, numSamples);

    // Once no delta band remains, publishFrame stops feeding the reference chain, and the next
    // delta starts it from the main chain's state.
    if (activeDeltaBand < 0)
        referenceMirrorsMain = true;
}

void EqEngine::stepMix (double& mix, double target) const noexcept
{
    if (listenFadeLength <= 1)
    {
        mix = target;
        return;
    }

    const auto step = 1.0 / listenFadeLength;
    // Moves one step of 1/listenFadeLength toward the target without overshooting it.
    mix = mix < target ? std::min (target, mix + step) : std::max (target, mix - step);

    // Lands exactly on the target after fadeLength steps, whatever the rounding of the sum.
    if (std::abs (target - mix) < 0.5 * step)
        mix = target;
}

void EqEngine::endDeltaIfFaded (int requestedBand) noexcept
{
    // A band's delta ends only when no band is requested and the mix has fully reached 0.
    if (activeDeltaBand >= 0 && requestedBand < 0 && deltaMix <= 0.0)
    {
        activeDeltaBand = -1;
        referenceChain.setSkipMask (0);
    }
}

void EqEngine::applyDelta (float* left, float* right, int numSamples, int requestedBand) noexcept
{
    const auto target = (requestedBand >= 0 || deltaAll.load (std::memory_order_relaxed)) ? 1.0 : 0.0;

    // Neither playing nor fading, so no sample changes; only a pending end of a band's delta is
    // handled.
    if (deltaMix <= 0.0 && target <= 0.0)
    {
        endDeltaIfFaded (requestedBand);
        return;
    }

    MixAngle angle;

    for (int i = 0; i < numSamples; ++i)
    {
        stepMix (deltaMix, target);
        angle.update (deltaMix);

        // Read per sample because endDeltaIfFaded can end the band's delta in the middle of the
        // piece.
        const bool againstDry = activeDeltaBand < 0;
        const double mainLeft = left[i];
        const double refLeft = againstDry ? dryLeft[(size_t) i] : referenceLeft[(size_t) i];
        // At mix 0 the output is main, at mix 1 it is main minus reference; halfway both weights
        // are about 0.707.
        left[i] = (float) (mainLeft * angle.c + (mainLeft - refLeft) * angle.s);

        if (right != nullptr)
        {
            const double mainRight = right[i];
            const double refRight = againstDry ? dryRight[(size_t) i] : referenceRight[(size_t) i];
            right[i] = (float) (mainRight * angle.c + (mainRight - refRight) * angle.s);
        }

        endDeltaIfFaded (requestedBand);
    }
}

void EqEngine::applySolo (float* left, float* right, int numSamples) noexcept
{
    const auto band = soloBand.load (std::memory_order_relaxed);

    if (band < 0 && soloMix <= 0.0)
        return;

    const bool stereo = right != nullptr;
    copySamples (dryLeft.data(), soloLeft, numSamples);

    if (stereo)
        copySamples (dryRight.data(), soloRight, numSamples);

    soloStage.setSoloBand (band);
    // The solo target is 1 only when a band is selected and the stage accepts it; a refused band
    // fades the solo out.
    const bool accepted = band >= 0 && soloStage.process (soloLeft.data(), stereo ? soloRight.data() : nullptr, numSamples);
    const auto target = accepted ? 1.0 : 0.0;

    // No solo is selected or accepted and nothing is left to fade, so the output stays as it is.
    if (soloMix <= 0.0 && target <= 0.0)
        return;

    MixAngle angle;

    for (int i = 0; i < numSamples; ++i)
    {
        stepMix (soloMix, target);
        angle.update (soloMix);
        // Constant-power blend from the EQ output (cos weight) to the soloed dry signal (sin
        // weight).
        left[i] = (float) (soloLeft[(size_t) i] * angle.s + left[i] * angle.c);

        if (stereo)
            right[i] = (float) (soloRight[(size_t) i] * angle.s + right[i] * angle.c);
    }
}

} // namespace qn::plugin

/*
 * Computes per-band dynamic gain offsets from the dry input. process lists the bands whose record
 * has dynamics on, then walks the block on a 32-sample grid that persists across blocks. At each
 * grid start it redesigns the band-pass and ballistics of any listed band whose record differs
 * from the one in force. runChunk filters the mono input through each listed band, follows its
 * envelope and learns the automatic reference. Offsets and levels are derived once, from the final
 * envelopes, at the end of the block. The constructor prepares for 48 kHz; prepare must run again
 * at the real rate.
 */
#include "modules/eq/dsp/EqDynamicsDetector.h"

#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

namespace
{
double sanitised (float x) noexcept
{
    // NaN and infinities become 0.0, so a bad sample counts as silence and never reaches the
    // filter state.
    return std::isfinite (x) ? (double) x : 0.0;
}

double levelDbOf (double envelope) noexcept
{
    // 20 log10 (x) through the natural log, the cheaper library call in the per-sample loop.
    constexpr double dbPerNeper = 8.6858896380650365530;
    // The 1e-12 floor keeps the log finite on a zero envelope, which reads as -240 dB.
    return dbPerNeper * std::log (envelope + 1.0e-12);
}
} // namespace

EqDynamicsDetector::EqDynamicsDetector() noexcept
{
    prepare (48000.0);
}

void EqDynamicsDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // A one-pole coefficient with a 1.5 s time constant, about 1.39e-5 at 48 kHz.
    referenceCoefficient = 1.0 - std::exp (-1.0 / (1.5 * sampleRate));
    // 14400 samples at 48 kHz.
    warmUpLength = (int) std::round (0.3 * sampleRate);
    reset();
}

void EqDynamicsDetector::reset() noexcept
{
    for (auto& b : bands)
    {
        for (auto& s : b.sections)
            s.resetState();

        b.envelope = 0.0;
        b.referenceDb = -120.0;
        b.warmedUp = false;
        b.warmUpCounter = 0;
        b.attackCoefficient = 0.0;
        b.releaseCoefficient = 0.0;
    }

    offsets.fill (0.0);
    levels.fill (-120.0);
    current.fill ({});
    inForce.fill ({});
    numActive = 0;
    position = 0;
}

void EqDynamicsDetector::process (const float* left, const float* right, int numSamples) noexcept
{
    numActive = 0;

    for (int k = 0; k < numBands; ++k)
    {
        if (current[(size_t) k].dynActive)
        {
            // Compacts the enabled band indices so that the per-sample loops visit only those
            // bands.
            activeBands[(size_t) numActive++] = k;
        }
        else
        {
            // Switched off: the band's last offset must not keep moving its gain.
            offsets[(size_t) k] = 0.0;
            levels[(size_t) k] = -120.0;
        }
    }

    for (int done = 0; done < numSamples;)
    {
        if (position == 0)
            updateCoefficients();

        // A block that ends mid-chunk leaves position there, so the next block resumes the same
        // grid and skips the coefficient update on its first samples. For example, 100 samples
        // from position 0 run as 32, 32, 32 and 4, leaving position at 4.
        const auto length = std::min (chunkSamples - position, numSamples - done);
        runChunk (left + done, right != nullptr ? right + done : nullptr, length);
        position = (position + length) % chunkSamples;
        done += length;
    }

    // Only the block's last offset and level are read, so they are worked out once here.
    for (int j = 0; j < numActive; ++j)
    {
        const auto k = (size_t) activeBands[(size_t) j];
        const auto& record = current[k];
        const auto& band = bands[k];
        const auto level = levelDbOf (band.envelope);
        // Automatic mode compares against the learned reference, otherwise against the record's
        // fixed threshold.
        const auto over = level - (record.dynAuto ? band.referenceDb : record.dynThreshold);
        levels[k] = level;
        // The offset grows linearly with the excess, reaching the full range at 12 dB over and
        // holding it above that: 6 dB over with a range of 8 gives 4.
        offsets[k] = record.dynRange * std::min (1.0, std::max (0.0, over) / 12.0);
    }
}

void EqDynamicsDetector::updateCoefficients() noexcept
{
    for (int j = 0; j < numActive; ++j)
    {
        const auto k = activeBands[(size_t) j];

        // Only bands whose record changed since it was last put in force are redesigned.
        if (! (current[(size_t) k] == inForce[(size_t) k]))
            updateBand (k);
    }
}

void EqDynamicsDetector::updateBand (int k) noexcept
{
    const auto& record = current[(size_t) k];
    auto& band = bands[(size_t) k];
    inForce[(size_t) k] = record;

    BandSections design;
    // The detector always listens through a 12 dB/oct band-pass at the band's frequency and Q,
    // whatever the band's own type.
    designBandPass (record.freq, record.q, 12.0, sampleRate, design);

    for (int i = 0; i < 2; ++i)
    {
        const auto c = i < design.count ? design.sections[(size_t) i] : SectionCoeffs {};
        band.sections[(size_t) i].setCoefficients ({ c.b0, c.b1, c.b2, c.a1, c.a2 });
    }

    auto attackMs = record.dynAttack, releaseMs = record.dynRelease;

    if (record.dynAuto)
    {
        const auto root = std::sqrt (std::max (1.0, record.freq));
        // Automatic timing scales with 1/sqrt(freq). At 100 Hz, attack 80 ms clamps to 50 ms and
        // release 800 ms clamps to 400 ms; at 10 kHz they are 8 ms and 80 ms.
        attackMs = std::clamp (800.0 / root, 5.0, 50.0);
        releaseMs = std::clamp (8000.0 / root, 60.0, 400.0);
    }

    // A one-pole coefficient whose time constant is the given milliseconds at the current rate.
    band.attackCoefficient = 1.0 - std::exp (-1.0 / (attackMs / 1000.0 * sampleRate));
    band.releaseCoefficient = 1.0 - std::exp (-1.0 / (releaseMs / 1000.0 * sampleRate));
}

void EqDynamicsDetector::runChunk (const float* left, const float* right, int numSamples) noexcept
{
    if (numActive == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = right != nullptr ? (sanitised (left[i]) + sanitised (right[i])) / 2.0 : sanitised (left[i]);
        const bool audible = std::abs (x) > 0.001;

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bands[(size_t) activeBands[(size_t) j]];
            auto e = x;

            // The input is sanitised and the band-pass stable, so the state needs no check.
            for (auto& s : band.sections)
                e = s.processUnchecked (e);

            const auto magnitude = std::abs (e);
            // The attack coefficient applies while the magnitude is above the envelope, the
            // release coefficient while it is below.
            band.envelope += (magnitude - band.envelope) * (magnitude > band.envelope ? band.attackCoefficient : band.releaseCoefficient);

            // The reference learns only from audible input.
            if (! audible)
                continue;

            const auto level = levelDbOf (band.envelope);

            if (band.warmedUp)
            {
                band.referenceDb += (level - band.referenceDb) * referenceCoefficient;
            }
            else
            {
                // A counter of zero marks a warm-up not yet begun, so it is armed on the first
                // audible sample after a reset. For the next warmUpLength audible samples the
                // reference tracks the level exactly, then it switches to the slow 1.5 s follow.
                if (band.warmUpCounter == 0)
                    band.warmUpCounter = warmUpLength;

                band.referenceDb = level;

                if (--band.warmUpCounter <= 0)
                    band.warmedUp = true;
            }
        }
    }
}

} // namespace qn::plugin

/*
 * Runs the EQ bands in series over a stereo or mono block, in fixed 32-sample chunks whose grid
 * carries over from block to block. At each chunk start the newest published frame is taken from a
 * three-slot buffer. The band values, output gain and dynamic offsets then glide one step, and
 * steady bands whose inputs moved are redesigned; per-band bit masks track all of this. Each chunk
 * flattens steady bands into biquad sections run four at a time in a wavefront, runs fading or
 * non-stereo bands sample by sample, and applies the output gain. After the chunk, any band whose
 * state went non-finite is cleared.
 */
#include "modules/eq/dsp/EqBandChain.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qn::plugin
{

namespace
{
using Section = BandFilterSet::Section;

/** A probe that turns NaN when x is infinite or NaN (x * 0), summed over states. */
DoublePair nonFiniteProbe (DoublePair a, DoublePair b) noexcept
{
    // x * 0 is 0 for any finite x but NaN for infinity or NaN, so the sum is NaN exactly when some
    // state lane is not finite.
    const auto zero = DoublePair::broadcast (0.0);
    return a * zero + b * zero;
}

bool isNaN (DoublePair probe) noexcept
{
    const auto a = probe.lane0(), b = probe.lane1();
    // Only NaN compares unequal to itself.
    return a != a || b != b;
}

/** Runs the chunk through one section, sample by sample; true when its state turned non-finite. */
bool runSection (Section& c, DoublePair* buffer, int numSamples) noexcept
{
    // The state lives in locals during the loop and is written back to the section afterwards.
    auto s1 = DoublePair::load (c.s1), s2 = DoublePair::load (c.s2);

    for (int i = 0; i < numSamples; ++i)
        buffer[i] = BandFilterSet::tickSection (c, s1, s2, buffer[i]);

    s1.store (c.s1);
    s2.store (c.s2);
    return isNaN (nonFiniteProbe (s1, s2));
}

/** Runs the chunk through four sections in a wavefront: at step t section j takes sample t - j, which
    section j - 1 finished one step earlier. The four recurrences of a step do not wait for each other,
    so they overlap instead of queueing behind each other sample by sample.
*/
bool runFourSections (Section* const* group, DoublePair* buffer, int numSamples) noexcept
{
    auto& c0 = *group[0];
    auto& c1 = *group[1];
    auto& c2 = *group[2];
    auto& c3 = *group[3];

    // Below four samples the wavefront cannot fill, so each section runs the chunk in turn; the
    // run is the left operand of || so it is never skipped once a flag is set.
    if (numSamples < 4)
    {
        bool nonFinite = false;

        for (int j = 0; j < 4; ++j)
            nonFinite = runSection (*group[j], buffer, numSamples) || nonFinite;

        return nonFinite;
    }

    auto s10 = DoublePair::load (c0.s1), s20 = DoublePair::load (c0.s2);
    auto s11 = DoublePair::load (c1.s1), s21 = DoublePair::load (c1.s2);
    auto s12 = DoublePair::load (c2.s1), s22 = DoublePair::load (c2.s2);
    auto s13 = DoublePair::load (c3.s1), s23 = DoublePair::load (c3.s2);
    const auto tick = BandFilterSet::tickSection;

    // Fill the wavefront: section j takes samples 0 .. 2 - j.
    buffer[0] = tick (c0, s10, s20, buffer[0]);
    buffer[1] = tick (c0, s10, s20, buffer[1]);
    buffer[2] = tick (c0, s10, s20, buffer[2]);
    buffer[0] = tick (c1, s11, s21, buffer[0]);
    buffer[1] = tick (c1, s11, s21, buffer[1]);
    buffer[0] = tick (c2, s12, s22, buffer[0]);

    // x1, x2, x3: what sections 0, 1 and 2 handed on to the next section for its coming step.
    auto x1 = buffer[2], x2 = buffer[1], x3 = buffer[0];

    // At step t section 0 takes sample t, section 1 sample t-1, section 2 t-2 and section 3 t-3.
    // The ticks go from section 3 back to section 0, so each one reads the value its predecessor
    // produced in the previous step before that value is overwritten. Section 3's result is final
    // and goes back into the buffer.
    for (int t = 3; t < numSamples; ++t)
    {
        buffer[t - 3] = tick (c3, s13, s23, x3);
        x3 = tick (c2, s12, s22, x2);
        x2 = tick (c1, s11, s21, x1);
        // buffer[t] is still raw input here, since no section has reached sample t yet.
        x1 = tick (c0, s10, s20, buffer[t]);
    }

    // Drain: sections 1 .. 3 catch up on the last samples.
    const auto n = numSamples;
    // After the loop section 0 has done every sample, and x1, x2, x3 hold the pending outputs of
    // sections 0, 1 and 2 for samples n-1, n-2 and n-3. With n = 4 the loop runs once (t = 3) and
    // the drain finishes samples 1 to 3.
    buffer[n - 1] = x1;
    buffer[n - 2] = x2;
    buffer[n - 3] = x3;
    // Each section takes a sample only after its predecessor has: section 2 takes n-1 only after
    // section 1 has finished it.
    buffer[n - 1] = tick (c1, s11, s21, buffer[n - 1]);
    buffer[n - 2] = tick (c2, s12, s22, buffer[n - 2]);
    buffer[n - 1] = tick (c2, s12, s22, buffer[n - 1]);
    buffer[n - 3] = tick (c3, s13, s23, buffer[n - 3]);
    buffer[n - 2] = tick (c3, s13, s23, buffer[n - 2]);
    buffer[n - 1] = tick (c3, s13, s23, buffer[n - 1]);

    // Writing the register state back lets the next chunk continue the recurrences.
    s10.store (c0.s1);
    s20.store (c0.s2);
    s11.store (c1.s1);
    s21.store (c1.s2);
    s12.store (c2.s1);
    s22.store (c2.s2);
    s13.store (c3.s1);
    s23.store (c3.s2);

    // One probe sum over all eight states is enough, because any NaN or infinity turns the whole
    // sum into NaN.
    return isNaN (nonFiniteProbe (s10, s20) + nonFiniteProbe (s11, s21) + nonFiniteProbe (s12, s22) + nonFiniteProbe (s13, s23));
}

/** Steady sections waiting to run over the chunk: four run as one wavefront, fewer one by one. */
struct SectionGroup
{
    std::array<Section*, 4> sections {};
    int size = 0;
    // Sticky across flushes, so filterBands reports a bad state from any group of the chunk.
    bool turnedNonFinite = false;

    [[gnu::always_inline]] void flush (DoublePair* buffer, int numSamples) noexcept
    {
        if (size == 4)
        {
            turnedNonFinite = runFourSections (sections.data(), buffer, numSamples) || turnedNonFinite;
        }
        else
        {
            for (int k = 0; k < size; ++k)
                turnedNonFinite = runSection (*sections[(size_t) k], buffer, numSamples) || turnedNonFinite;
        }

        // Emptied after running, so the next added section starts a new group.
        size = 0;
    }

    [[gnu::always_inline]] void add (Section& section, DoublePair* buffer, int numSamples) noexcept
    {
        // A band's sections are appended in order, and a group may span the end of one band and
        // the start of the next; series order holds because groups run in the order they filled.
        sections[(size_t) size++] = &section;

        if (size == (int) sections.size())
            flush (buffer, numSamples);
    }
};

} // namespace

EqBandChain::EqBandChain() noexcept
{
    reset();
}

void EqBandChain::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Per-chunk coefficient for the 15 ms glide: at 48 kHz it is 1 - exp(-32/720), about 0.0435
    // per chunk. A non-positive smoothingMs gives 1, a jump straight to the target.
    smoothingCoefficient = smoothingMs > 0.0 ? 1.0 - std::exp (-chunkSamples / (smoothingMs / 1000.0 * sampleRate)) : 1.0;
    // 5 ms glide for the dynamic offsets: 1 - exp(-32/240), about 0.125 per chunk at 48 kHz.
    offsetCoefficient = 1.0 - std::exp (-chunkSamples / (0.005 * sampleRate));
    // Fade length: 1200 samples at 48 kHz, never less than one.
    transitionSamples = std::max (1, (int) std::round (0.025 * sampleRate));
    reset();
}

void EqBandChain::reset() noexcept
{
    for (auto& s : slots)
        s.clearState();

    // Invalid keys never match in redesignSteadyBands, so the next redesign of each band goes
    // ahead.
    for (auto& keys : designKeys)
        keys = {};

    smoothed.fill ({});
    outputGainDb = 0.0;
    chunkGain = 1.0;
    previousChunkGain = 1.0;
    chunkHasGain = false;
    chunkGainMoves = false;
    held = {};
    hasFrame = false;
    position = 0;
    smoothedOffsetsDb.fill (0.0);
    settledMask = 0;
    smoothingIdleMask = 0;
    enabledMask = 0;
    transitionMask = 0;
    nonZeroOffsetMask = 0;
    chunkGainDb = 0.0;
}

void EqBandChain::publishFrame (const EqParameterFrame& frame) noexcept
{
    frameSlots[(size_t) producerIndex] = frame;
    // The frame is written into the producer slot, and the producer index, flagged with bit 2, is
    // swapped into the shared word; the index that was shared comes back as the next slot to
    // write. A frame published before the consumer took the previous one replaces it, so only the
    // newest is adopted.
    producerIndex = sharedWord.exchange (producerIndex | 4) & 3;
}

void EqBandChain::copyStateFrom (const EqBandChain& other) noexcept
{
    sampleRate = other.sampleRate;
    smoothingMs = other.smoothingMs;
    smoothingCoefficient = other.smoothingCoefficient;
    offsetCoefficient = other.offsetCoefficient;
    transitionSamples = other.transitionSamples;
    slots = other.slots;
    designKeys = other.designKeys;
    smoothed = other.smoothed;
    outputGainDb = other.outputGainDb;
    chunkGain = other.chunkGain;
    previousChunkGain = other.previousChunkGain;
    chunkHasGain = other.chunkHasGain;
    chunkGainMoves = other.chunkGainMoves;
    held = other.held;
    hasFrame = other.hasFrame;
    position = other.position;
    smoothedOffsetsDb = other.smoothedOffsetsDb;
    settledMask = other.settledMask;
    smoothingIdleMask = other.smoothingIdleMask;
    enabledMask = other.enabledMask;
    transitionMask = other.transitionMask;
    nonZeroOffsetMask = other.nonZeroOffsetMask;
    chunkGainDb = other.chunkGainDb;
    frameSlots = other.frameSlots;
    producerIndex = other.producerIndex;
    consumerIndex = other.consumerIndex;
    // The triple buffer's slots and indices are copied too, so a frame waiting in the other chain
    // waits here as well; skipMask and redesignEveryChunk stay this chain's own.
    sharedWord.store (other.sharedWord.load());
}

//==============================================================================
void EqBandChain::process (float* left, float* right, int numSamples, const double* dynamicOffsetsDb) noexcept
{
    // Valid only during this call; cleared below so that a later block without offsets sees null.
    offsetsDb = dynamicOffsetsDb;

    for (int done = 0; done < numSamples;)
    {
        if (position == 0)
            startChunk();

        // The chunk grid continues across blocks. With position 20 and a 50-sample block, 12
        // samples close the current chunk, a full chunk of 32 follows, and 6 samples open the next
        // one, leaving position 6.
        const auto length = std::min (chunkSamples - position, numSamples - done);
        runChunk (left + done, right != nullptr ? right + done : nullptr, length);
        position = (position + length) % chunkSamples;
        done += length;
    }

    offsetsDb = nullptr;
}

void EqBandChain::startChunk() noexcept
{
    // Bit 2 says a frame waits; swapping in the consumer index without the flag takes the newest
    // slot and clears the flag in one step.
    if ((sharedWord.load() & 4) != 0)
    {
        consumerIndex = sharedWord.exchange (consumerIndex) & 3;
        adoptFrame (frameSlots[(size_t) consumerIndex]);
    }

    // Order matters: the adopted frame sets the targets, the glides step toward them, and the
    // redesign then uses the stepped values.
    smoothParameters();
    smoothDynamicOffsets();
    redesignSteadyBands();

    // A gliding output gain moves across the chunk from the last chunk's value, so that it does not step
    // every 32 samples.
    chunkGainMoves = outputGainDb != chunkGainDb;

    if (chunkGainMoves)
    {
        previousChunkGain = chunkGain;
        takeChunkGain (outputGainDb);
    }
}

void EqBandChain::takeChunkGain (double db) noexcept
{
    chunkGainDb = db;
    chunkGain = std::pow (10.0, db / 20.0);
    // Gains within 1e-12 of unity skip the multiply altogether.
    chunkHasGain = std::abs (chunkGain - 1.0) > 1.0e-12;
}

void EqBandChain::adoptFrame (const EqParameterFrame& frame) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        const auto& next = frame.bands[(size_t) k];
        const auto& before = held.bands[(size_t) k];
        auto& slot = slots[(size_t) k];
        auto& values = smoothed[(size_t) k];
        const auto takeValues = [&] { values = { next.freq, next.gain, next.q, next.shape }; };

        // The first frame jumps straight to its values and designs without clearing state; nothing
        // fades.
        if (! hasFrame)
        {
            takeValues();

            if (next.isEnabled())
                design (k, slot.activeSet, next, frame.gainScale, false);
        }
        else if (before.isEnabled() && next.isEnabled())
        {
            // A changed type, placement or slope designs the other set from cleared state and
            // crossfades to it, with the smoothed values jumping to the new ones. Any other change
            // to a band that stays enabled is left to the glide.
            if (before.type != next.type || before.placement != next.placement || before.slope != next.slope)
            {
                takeValues();
                const auto other = 1 - slot.activeSet;
                design (k, other, next, frame.gainScale, true);
                slot.targetSet = other;
                slot.beginTransition (BandTransition::crossfade, transitionSamples);
                transitionMask |= 1u << k;
            }
        }
        else if (before.isEnabled())
        {
            // Switched off: the band keeps its design and fades out, staying in the chain through
            // transitionMask until the fade ends.
            slot.beginTransition (BandTransition::fadeOut, transitionSamples);
            transitionMask |= 1u << k;
        }
        else if (next.isEnabled())
        {
            // Switched on: the values jump instead of gliding from stale ones, and the active set
            // is designed from cleared state before the fade in.
            takeValues();
            design (k, slot.activeSet, next, frame.gainScale, true);
            slot.beginTransition (BandTransition::fadeIn, transitionSamples);
            transitionMask |= 1u << k;
        }
    }

    // The first frame's output gain is where the chain starts, not a move.
    if (! hasFrame)
    {
        outputGainDb = frame.outputGainDb;
        takeChunkGain (outputGainDb);
        previousChunkGain = chunkGain;
    }

    held = frame;
    hasFrame = true;
    // Clearing these masks makes every enabled band glide again and be considered for redesign
    // against the new targets.
    settledMask = 0;
    smoothingIdleMask = 0;
    enabledMask = 0;

    for (int k = 0; k < numBands; ++k)
        if (held.bands[(size_t) k].isEnabled())
            enabledMask |= 1u << k;
}

void EqBandChain::smoothParameters() noexcept
{
    const auto c = smoothingCoefficient;

    // A step that changed nothing will change nothing again until the targets move.
    for (auto bits = enabledMask & ~smoothingIdleMask; bits != 0; bits &= bits - 1)
    {
        // bits &= bits - 1 drops the lowest set bit and countr_zero gives its band index, so only
        // the listed bands are visited.
        const auto k = std::countr_zero (bits);
        const auto& target = held.bands[(size_t) k];
        auto& v = smoothed[(size_t) k];
        const auto before = v;
        v.freq += (target.freq - v.freq) * c;
        v.gain += (target.gain - v.gain) * c;
        v.q += (target.q - v.q) * c;
        v.shape += (target.shape - v.shape) * c;

        // Once a step leaves all four values bit-identical the band is marked idle and skipped
        // until adoptFrame clears the mask; any move marks it for redesign.
        if (v.freq != before.freq || v.gain != before.gain || v.q != before.q || v.shape != before.shape)
            settledMask &= ~(1u << k);
        else
            smoothingIdleMask |= 1u << k;
    }

    // The output gain glides every chunk, whether the bands are idle or not.
    outputGainDb += (held.outputGainDb - outputGainDb) * c;
}

void EqBandChain::smoothDynamicOffsets() noexcept
{
    // Without offsets only the bands still gliding back to 0 dB need a step.
    const auto bits = offsetsDb != nullptr ? (std::uint32_t) ((1ull << numBands) - 1) : nonZeroOffsetMask;

    for (auto b = bits; b != 0; b &= b - 1)
    {
        const auto k = std::countr_zero (b);
        const auto target = offsetsDb != nullptr ? offsetsDb[k] : 0.0;
        auto& offset = smoothedOffsetsDb[(size_t) k];
        const auto before = offset;
        offset += (target - offset) * offsetCoefficient;

        if (offset != before)
            settledMask &= ~(1u << k);

        // Tracked so that later chunks without offsets keep stepping a band until its offset lands
        // exactly on 0 dB.
        if (offset != 0.0)
            nonZeroOffsetMask |= 1u << k;
        else
            nonZeroOffsetMask &= ~(1u << k);
    }
}

void EqBandChain::redesignSteadyBands() noexcept
{
    // With the test switch on, every band counts as unsettled and the key check below is bypassed.
    const auto unsettled = redesignEveryChunk ? ~0u : ~settledMask;

    // Bands in a transition are left out, since their sets were designed when the frame was
    // adopted.
    for (auto bits = enabledMask & ~transitionMask & unsettled; bits != 0; bits &= bits - 1)
    {
        const auto k = std::countr_zero (bits);
        const auto& slot = slots[(size_t) k];
        const auto& band = held.bands[(size_t) k];
        // Marked settled before the design; the glides clear the bit again if the inputs move.
        settledMask |= 1u << k;
        const auto& v = smoothed[(size_t) k];
        // The designed gain is the smoothed gain plus the band's smoothed dynamic offset, so a
        // moving offset alone triggers a redesign.
        const auto gain = v.gain + smoothedOffsetsDb[(size_t) k];
        const auto& key = designKeys[(size_t) k][(size_t) slot.activeSet];

        // Smoothed values settle on a fixed point; redesigning with identical inputs would change nothing.
        if (! redesignEveryChunk && key.valid && key.freq == v.freq && key.gain == gain && key.q == v.q && key.shape == v.shape && key.type == band.type
            && key.placement == band.placement && key.slope == band.slope && key.gainScale == held.gainScale)
            continue;

        auto record = band;
        record.freq = v.freq;
        record.q = v.q;
        record.shape = v.shape;
        record.gain = gain;
        // Redesigned in place without clearing state, so the filter keeps running through the
        // change.
        design (k, slot.activeSet, record, held.gainScale, false);
    }
}

void EqBandChain::design (int band, int set, const EqBandRecord& record, double gainScale, bool clearState) noexcept
{
    auto& key = designKeys[(size_t) band][(size_t) set];
    installBandDesign (slots[(size_t) band].sets[(size_t) set], record, sampleRate, gainScale, clearState);
    // The key records the inputs as they were passed, whatever installBandDesign did with them.
    key = { true, record.type, record.placement, record.freq, record.gain, record.q, record.shape, record.slope, gainScale };
}

void EqBandChain::runChunk (float* left, float* right, int numSamples) noexcept
{
    RunningBands running;
    collectRunningBands (running);

    // With nothing to filter and a unity gain that does not move, the samples stay exactly as they
    // are.
    if (running.count == 0 && ! chunkHasGain && ! chunkGainMoves)
        return;

    const bool mono = right == nullptr;
    // process never passes more than chunkSamples samples, so this stack buffer always holds the
    // whole call.
    std::array<DoublePair, chunkSamples> buffer;

    DoublePair::fromChannels (left, right, buffer.data(), numSamples);
    const auto sectionsTurnedNonFinite = filterBands (running, buffer.data(), numSamples, mono);
    applyChunkGain (buffer.data(), numSamples);
    DoublePair::toChannels (buffer.data(), left, right, numSamples);
    finishBands (running, sectionsTurnedNonFinite);
}

void EqBandChain::collectRunningBands (RunningBands& running) noexcept
{
    // Enabled bands plus bands still fading out, minus the skipped ones, in ascending index, which
    // is the series order.
    for (auto bits = (enabledMask | transitionMask) & ~skipMask; bits != 0; bits &= bits - 1)
    {
        const auto k = std::countr_zero (bits);
        running.bands[(size_t) running.count] = k;
        running.slots[(size_t) running.count++] = &slots[(size_t) k];
    }
}

/** Steady bands that filter both channels alike are flattened into their sections and run four at a time;
    a band in a transition or with another placement runs on its own, sample by sample. True when a
    section's state turned non-finite.
*/
bool EqBandChain::filterBands (RunningBands& running, DoublePair* buffer, int numSamples, bool mono) noexcept
{
    SectionGroup group;

    for (int j = 0; j < running.count; ++j)
    {
        auto& slot = *running.slots[(size_t) j];
        auto& set = slot.sets[(size_t) slot.activeSet];

        // Flattening needs a steady band and, on a stereo bus, stereo placement; on mono every
        // steady band qualifies.
        running.ranAsSections[(size_t) j] = slot.transition == BandTransition::steady && (mono || set.placement == EqPlacement::stereo);

        if (running.ranAsSections[(size_t) j])
        {
            for (int k = 0; k < set.sectionCount; ++k)
                group.add (set.sections[(size_t) k], buffer, numSamples);
        }
        else
        {
            // Pending sections run first so that the per-sample band sees their output, which
            // keeps the series order.
            group.flush (buffer, numSamples);

            for (int i = 0; i < numSamples; ++i)
                buffer[i] = slot.processSample (buffer[i], mono);
        }
    }

    // Runs the sections still waiting at the end of the band list.
    group.flush (buffer, numSamples);
    return group.turnedNonFinite;
}

void EqBandChain::applyChunkGain (DoublePair* buffer, int numSamples) const noexcept
{
    if (chunkGainMoves)
    {
        // This call may be part of a chunk: the ramp goes by the position in the chunk.
        const auto step = (chunkGain - previousChunkGain) / (double) chunkSamples;

        for (int i = 0; i < numSamples; ++i)
            buffer[i] = buffer[i] * DoublePair::broadcast (previousChunkGain + step * (double) (position + i + 1));
    }
    else if (chunkHasGain)
    {
        const auto gain = DoublePair::broadcast (chunkGain);

        for (int i = 0; i < numSamples; ++i)
            buffer[i] = buffer[i] * gain;
    }
}

/** The section groups already told whether any of their states went bad; only then are their bands looked
    at one by one. Bands that ran on their own are always checked.
*/
void EqBandChain::finishBands (const RunningBands& running, bool sectionsTurnedNonFinite) noexcept
{
    for (int j = 0; j < running.count; ++j)
    {
        auto& slot = *running.slots[(size_t) j];
        const auto k = running.bands[(size_t) j];

        // Flattened bands are inspected only when some group reported a bad state. A non-finite
        // band has its state cleared, is marked for redesign and is taken out of transitionMask.
        if ((! running.ranAsSections[(size_t) j] || sectionsTurnedNonFinite) && slot.hasNonFiniteState())
        {
            slot.clearState();
            settledMask &= ~(1u << k);
            transitionMask &= ~(1u << k);
        }
        else if (slot.transition != BandTransition::steady)
        {
            // finishChunk advances the fade by this chunk; once the band is steady it leaves
            // transitionMask and is marked for redesign. A faded-out band is not in enabledMask,
            // so from then on it no longer runs.
            slot.finishChunk();

            if (slot.transition == BandTransition::steady)
            {
                settledMask &= ~(1u << k);
                transitionMask &= ~(1u << k);
            }
        }
    }
}

} // namespace qn::plugin

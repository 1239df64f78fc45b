/*
 * Processes audio for the Color module. prepare picks an oversampling factor from the sample rate
 * and sizes every buffer, and applyParameters turns a sanitised snapshot into ramp targets.
 * process splits each host block into sub-blocks that end where the oversampled ramps do. For each
 * one it scales the input, upsamples, runs the low cut, one of three saturator styles, dynamics
 * and the post tone section, downsamples, matches loudness and blends with a latency-aligned dry
 * path under the bypass ramp. Four chain forms trade generality for speed. While a reader asks for
 * activity, peak holds and envelopes run and are published through atomics with a sequence count.
 */
#include "modules/color/ColorEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::color
{
namespace
{
    // The largest maxBlockSize that prepare accepts; every per-block buffer is sized to
    // maxBlockSize.
    constexpr std::int32_t maxSupportedBlock = 1048576;

    // A non-finite value takes the fallback rather than a clamped bound, so a NaN drive becomes
    // 0.25.
    float sanitized (float value, float low, float high, float fallback) noexcept
    {
        return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
    }

    double decibelsToGain (double db) noexcept
    {
        // Decibels to amplitude: 6 dB gives about 1.995 and -18 dB about 0.126.
        return std::pow (10.0, db / 20.0);
    }

    /** One saturator's wet sample and its dry companion; the ramping form sets its parameters first. */
    template <bool Ramping, typename Shaper>
    void runShaper (Shaper& shaper, float v, float drive, float character, float& wet, float& dry) noexcept
    {
        // The ramping form sets the shaper's drive and character before every sample; otherwise
        // they were already set once, by designSettledStages or shapeRamping.
        if constexpr (Ramping)
            shaper.setParams (drive, character);

        wet = shaper.process (v);
        // The dry companion is what the saturation measure compares the wet sample against, as the
        // absolute value of wet minus dry.
        dry = shaper.processDry (v);
    }

    template <bool Ramping>
    void runStyle (StyleShapers& shapers, int style, int channel, float v, float drive, float character, float& wet, float& dry) noexcept
    {
        const auto c = (std::size_t) channel;

        // Style 1 is Tube, 2 is Tape and any other value is Preamp; clearStyle and the chunked
        // forms use the same mapping.
        switch (style)
        {
            case 1: runShaper<Ramping> (shapers.tube[c], v, drive, character, wet, dry); break;
            case 2: runShaper<Ramping> (shapers.tape[c], v, drive, character, wet, dry); break;
            default: runShaper<Ramping> (shapers.preamp[c], v, drive, character, wet, dry); break;
        }
    }

    /** A style's wet samples and dry companions over a chunk, through its block form where it has one. */
    template <typename Shaper>
    void shapeChunk (Shaper& shaper, const float* in, float* wet, float* dry, std::int32_t n, double* work) noexcept
    {
        // Chosen at compile time: a shaper with a block form takes the whole chunk. Any other
        // shaper runs a sample loop that skips the dry companion when dry is null, as it is with
        // the display off.
        if constexpr (requires { shaper.processBlock (in, wet, dry, n, work); })
        {
            shaper.processBlock (in, wet, dry, n, work);
        }
        else
        {
            for (std::int32_t i = 0; i < n; ++i)
            {
                wet[i] = shaper.process (in[i]);

                if (dry != nullptr)
                    dry[i] = shaper.processDry (in[i]);
            }
        }
    }

    // Both channel slots are cleared whatever the channel count; callers use this to start an
    // incoming style from silence before its warm-up.
    void clearStyle (StyleShapers& shapers, int style) noexcept
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            switch (style)
            {
                case 1: shapers.tube[c].clearStates(); break;
                case 2: shapers.tape[c].clearStates(); break;
                default: shapers.preamp[c].clearStates(); break;
            }
        }
    }

    /** What the saturation envelope follows: how much the saturator adds against the level, gated below
        -80 dBFS.
    */
    double saturationTarget (double level, double saturation) noexcept
    {
        // The first factor is 1 for levels of 1e-4 (-80 dBFS) and above, and falls linearly to 0
        // below that. The second factor is the saturation relative to the level plus 0.03, clamped
        // to 0..1. Example: level 0.5 and saturation 0.1 give 1 times 0.1/0.53, about 0.19.
        return std::clamp (10000.0 * level, 0.0, 1.0) * std::clamp (saturation / (level + 0.03), 0.0, 1.0);
    }

    double followEnvelope (double state, double value, double attack, double release) noexcept
    {
        // A one-pole follower with separate coefficients for rising and falling values; a
        // coefficient near 1 follows slowly. Coefficient 0.9, state 0 and value 1 give 0.1.
        const auto c = value > state ? attack : release;
        return (1.0 - c) * value + c * state;
    }

    /** One step of the activity display's envelopes: the level, then the saturation it shows. */
    [[gnu::always_inline]] inline void stepActivity (double& level, double& saturation, double levelIn, double saturationIn,
                                                     double attack, double release) noexcept
    {
        // The saturation target uses the level that was just updated, so the two envelopes move in
        // step.
        level = followEnvelope (level, levelIn, attack, release);
        saturation = followEnvelope (saturation, saturationTarget (level, saturationIn), attack, release);

        // Rarely taken, so branches keep the flushes off the recursions' critical paths.
        if (level < 1.0e-9)
            level = 0.0;

        if (saturation < 1.0e-9)
            saturation = 0.0;
    }
} // namespace

// Non-finite rates and rates outside 32..192 kHz give 0, which prepare rejects. Up to 80 kHz the
// factor is 8, up to 160 kHz it is 4, and above that 2. So 44.1 kHz runs at 352.8 kHz, and both 96
// kHz and 192 kHz run at 384 kHz.
std::int32_t chooseOversamplingFactor (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate < 32000.0 || sampleRate > 192000.0)
        return 0;

    if (sampleRate <= 80000.0)
        return 8;

    return sampleRate <= 160000.0 ? 4 : 2;
}

std::vector<qn::dsp::HalfBandStageDesign> colorOversamplingStages (int numStages, bool handBuilt)
{
    // Without the hand-built designs, the library's maximum-quality stages are used.
    if (! handBuilt)
        return qn::dsp::maximumQualityStages (numStages);

    std::vector<qn::dsp::HalfBandStageDesign> designs;

    for (int j = 0; j < numStages; ++j)
    {
        const auto step = (float) j;
        // The first stage takes 0.05, -90, 0.0001 and -75. Later stages take 0.1 and 0.12, with
        // both dB values 10 higher per stage, so stage 2 gets -70 and -55.
        designs.push_back ({ j == 0 ? 0.05f : 0.1f, -90.0f + 10.0f * step, j == 0 ? 0.0001f : 0.12f, -75.0f + 10.0f * step });
    }

    return designs;
}

ColorParameterSnapshot sanitizeParameters (ColorParameterSnapshot p) noexcept
{
    // An out-of-range style falls back to 0, the Preamp shapers.
    if (p.style < 0 || p.style > 2)
        p.style = 0;

    // Non-finite fields take the defaults given here: drive 0.25, mix 1, the cuts 20 Hz and 20
    // kHz, and 0 for the rest. Finite fields are clamped, so an input of 24 dB becomes 18.
    p.drive = sanitized (p.drive, 0.0f, 1.0f, 0.25f);
    p.character = sanitized (p.character, -1.0f, 1.0f, 0.0f);
    p.tone = sanitized (p.tone, -1.0f, 1.0f, 0.0f);
    p.dynamics = sanitized (p.dynamics, -1.0f, 1.0f, 0.0f);
    p.mix = sanitized (p.mix, 0.0f, 1.0f, 1.0f);
    p.inputDb = sanitized (p.inputDb, -18.0f, 18.0f, 0.0f);
    p.outputDb = sanitized (p.outputDb, -18.0f, 18.0f, 0.0f);
    p.lowCutHz = sanitized (p.lowCutHz, 20.0f, 350.0f, 20.0f);
    p.highCutHz = sanitized (p.highCutHz, 3000.0f, 20000.0f, 20000.0f);
    return p;
}

//==============================================================================
void ColorEngine::PeakHold::update (float v, std::int32_t length) noexcept
{
    // Holds a peak for length calls. A value at or above the peak replaces it and restarts the
    // hold; when the hold runs out, the current value replaces the peak even if lower. With length
    // 3 and 0.8 held, three calls with 0.2 keep 0.8 for two calls and drop to 0.2 on the third.
    if (holdLeft > 0)
        --holdLeft;

    if (v >= peak || holdLeft == 0)
    {
        peak = v;
        holdLeft = length;
    }
}

std::unique_ptr<ColorEngine> ColorEngine::create()
{
    return std::make_unique<ColorEngine>();
}

ColorEngine::ColorEngine()
{
    // Snapped to the default snapshot's targets, so processing starts without glides.
    setRampTargets();

    for (auto& ramp : ramps)
        ramp.snap();
}

ColorEngine::~ColorEngine() = default;

bool ColorEngine::prepare (const ColorPrepareSpec& newSpec)
{
    // Cleared first, so a rejected spec leaves the engine refusing to process until a later
    // prepare succeeds.
    prepared = false;
    latency = 0;

    const auto chosen = chooseOversamplingFactor (newSpec.sampleRate);

    // Only powers of two up to 32 pass; buildOversampler uses log2 of the factor as its stage
    // count.
    if (chosen == 0 || chosen > 32 || (chosen & (chosen - 1)) != 0)
        return false;

    if (newSpec.numChannels < 1 || newSpec.numChannels > 2 || newSpec.maxBlockSize < 1 || newSpec.maxBlockSize > maxSupportedBlock)
        return false;

    spec = newSpec;
    // Peak holds last 150 ms of host samples. Ramps take 20 ms at either rate: 48 kHz with 8x
    // oversampling gives 7680 oversampled and 960 host samples.
    holdLength = std::max (1, (std::int32_t) std::ceil (0.15 * spec.sampleRate));
    factor = chosen;
    osRate = spec.sampleRate * factor;
    osRampLength = std::max (1, (std::int32_t) std::lround (0.02 * osRate));
    baseRampLength = std::max (1, (std::int32_t) std::lround (0.02 * spec.sampleRate));

    buildOversampler();
    // The oversampler's latency in host samples sets the length of the dry and reference delays
    // below.
    latency = (std::int32_t) std::lround (oversampler->getLatencyInSamples());

    // Reallocated only when the channel count or the maximum block size changes.
    if (scratch.getNumChannels() != spec.numChannels || scratch.getNumSamples() != spec.maxBlockSize)
        scratch.setSize (spec.numChannels, spec.maxBlockSize);

    for (std::size_t c = 0; c < 2; ++c)
    {
        // Histories as long as the latency delay the dry and reference signals into line with the
        // downsampled wet signal. Both channel slots are sized, even in mono.
        dryHistory[c].assign ((std::size_t) latency, 0.0f);
        referenceHistory[c].assign ((std::size_t) latency, 0.0f);
        dryBlock[c].assign ((std::size_t) spec.maxBlockSize, 0.0f);
        referenceBlock[c].assign ((std::size_t) spec.maxBlockSize, 0.0f);
        nonFinite[c].assign ((std::size_t) spec.maxBlockSize, 0);
        tones[c].prepare (osRate);
    }

    // Neutral fills: gains of 1 and a bypass weight of 0.
    inputGainBlock.assign ((std::size_t) spec.maxBlockSize, 1.0f);
    outputGainBlock.assign ((std::size_t) spec.maxBlockSize, 1.0f);
    matcherGains.assign ((std::size_t) spec.maxBlockSize, 1.0f);
    bypassBlock.assign ((std::size_t) spec.maxBlockSize, 0.0f);

    shapers.prepare (osRate);
    transient.prepare (osRate, spec.numChannels);
    matcher.prepare (spec.sampleRate, spec.numChannels);

    // At the oversampled rate, a style switch warms up for 50 ms and fades for 20 ms, which is
    // 19200 and 7680 samples at 384 kHz. The envelopes have 5 ms attack and 100 ms release time
    // constants, and a display request lasts one second of host samples.
    warmUpLength = (std::int32_t) (0.05 * osRate);
    fadeLength = std::max (1, (std::int32_t) (0.02 * osRate));
    envelopeAttack = std::exp (-1.0 / (0.005 * osRate));
    envelopeRelease = std::exp (-1.0 / (0.1 * osRate));
    displayLength = std::max (1, (std::int32_t) spec.sampleRate);

    prepared = true;
    // Called after prepared is set, because reset does nothing on an unprepared engine.
    reset();
    return true;
}

void ColorEngine::buildOversampler()
{
    using Oversampling = juce::dsp::Oversampling<float>;
    const auto type = Oversampling::filterHalfBandPolyphaseIIR;
    // log2 of the factor, so 8x gives 3 stages.
    const auto stages = (std::size_t) std::lround (std::log2 ((double) factor));
    const auto channels = (std::size_t) spec.numChannels;

    // Rates below 44.1 kHz, and more than four stages, use the hand-built stage designs.
    handBuiltStages = stages > 4 || spec.sampleRate < 44100.0;
    const auto designs = colorOversamplingStages ((int) stages, handBuiltStages);

    if (! handBuiltStages)
    {
        // The library's maximum-quality design with integer latency, built from the stage count
        // alone.
        oversampler = std::make_unique<Oversampling> (channels, stages, type, true, true);
    }
    else
    {
        oversampler = std::make_unique<Oversampling> (channels);

        for (const auto& d : designs)
            oversampler->addOversamplingStage (type, d.widthUp, d.stopbandUpDb, d.widthDown, d.stopbandDownDb);

        oversampler->setUsingIntegerLatency (true);
    }

    // The framework's object gives the design and the reported latency; our loop runs its filters, so
    // its own buffers need hold no more than a sample.
    oversampler->initProcessing (1);
    // The engine's own half-band filters are prepared from the oversampler and the stage designs;
    // the ready result is only checked by the debug assertion.
    [[maybe_unused]] const auto ready = halfBand.prepare (*oversampler, designs, spec.numChannels, spec.maxBlockSize,
                                                                qn::dsp::HalfBandLatency::integer);
    jassert (ready);
}

void ColorEngine::reset() noexcept
{
    if (! prepared)
        return;

    // Clears every recursive state and delay, re-seeds the dynamics and the matcher from the
    // current parameters, and cancels any style switch, so processing restarts from silence at the
    // current settings.
    halfBand.reset();
    shapers.clearStates();

    for (auto& tone : tones)
        tone.clearStates();

    transient.reset();
    transient.setTargets (parameters.dynamics, parameters.dynamicsOn);
    matcher.reset();
    matcher.setEnabled (parameters.autoGain && parameters.mix > 0.0f && ! parameters.bypass);

    for (std::size_t c = 0; c < 2; ++c)
    {
        std::fill (dryHistory[c].begin(), dryHistory[c].end(), 0.0f);
        std::fill (referenceHistory[c].begin(), referenceHistory[c].end(), 0.0f);
    }

    clearDisplay();
    displayLeft = 0;
    // The target style becomes current at once, so no crossfade follows a reset.
    currentStyle = nextStyle = parameters.style;
    switchLeft = 0;

    setRampTargets();

    for (auto& ramp : ramps)
        ramp.snap();

    // The settled design is redone on the next settled sub-block.
    settledDesigned = false;

    // Here rather than on the audio thread's first block.
    for (auto& tone : tones)
        tone.designFor (ramps[lowCutHzRamp].current, ramps[toneRamp].current, ramps[highCutHzRamp].current);

    refreshGains();

    // The published activity reads as zeros, and the sequence step tells a reader that it changed.
    for (auto& value : activity.values)
        value.store (0.0f, std::memory_order_relaxed);

    activity.sequence.fetch_add (1);
}

void ColorEngine::setRampTargets() noexcept
{
    const auto& p = parameters;
    // Switches ramp between 0 and 1, so turning one on or off glides over the ramp's length.
    const auto on = [] (bool b) { return b ? 1.0 : 0.0; };

    ramps[driveRamp].setTarget (p.drive, osRampLength);
    ramps[characterRamp].setTarget (p.character, osRampLength);
    ramps[toneRamp].setTarget (p.tone, osRampLength);
    ramps[mixRamp].setTarget (p.mix, osRampLength);
    // Input, output and bypass ramp per host sample; the other ramps step per oversampled sample,
    // all over 20 ms.
    ramps[inputDbRamp].setTarget (p.inputDb, baseRampLength);
    ramps[outputDbRamp].setTarget (p.outputDb, baseRampLength);
    ramps[bypassRamp].setTarget (on (p.bypass), baseRampLength);
    ramps[lowCutHzRamp].setTarget (p.lowCutHz, osRampLength);
    ramps[highCutHzRamp].setTarget (p.highCutHz, osRampLength);
    ramps[lowCutOnRamp].setTarget (on (p.lowCutOn), osRampLength);
    ramps[highCutOnRamp].setTarget (on (p.highCutOn), osRampLength);
    ramps[compensateRamp].setTarget (on (p.compensate), osRampLength);
}

void ColorEngine::applyParameters (ColorParameterSnapshot snapshot) noexcept
{
    // The comparison uses sanitised values. The dynamics amount and the cut frequencies count only
    // when their section is on in the old or the new snapshot, so moving a disabled cut's
    // frequency does not make the matcher adapt.
    const auto s = sanitizeParameters (snapshot);
    const auto& o = parameters;

    // Changes that alter the sound make the auto gain adapt fast; level-only changes after it do not.
    const auto soundChanged = s.style != o.style || s.drive != o.drive || s.character != o.character || s.tone != o.tone
                           || s.dynamicsOn != o.dynamicsOn || s.mix != o.mix || s.inputDb != o.inputDb
                           || s.compensate != o.compensate || s.lowCutOn != o.lowCutOn || s.highCutOn != o.highCutOn
                           || ((s.dynamicsOn || o.dynamicsOn) && s.dynamics != o.dynamics)
                           || ((s.lowCutOn || o.lowCutOn) && s.lowCutHz != o.lowCutHz)
                           || ((s.highCutOn || o.highCutOn) && s.highCutHz != o.highCutHz);

    if (soundChanged)
    {
        matcher.boost();
        ++boosts;
    }

    parameters = s;
    setRampTargets();
    transient.setTargets (s.dynamics, s.dynamicsOn);
    // Loudness matching runs only with auto gain on, some wet mix and no bypass.
    matcher.setEnabled (s.autoGain && s.mix > 0.0f && ! s.bypass);
}

void ColorEngine::refreshGains() noexcept
{
    // pow runs only when the ramp's value has changed. rampHostGains calls this for every sample,
    // so a ramp at rest costs one comparison.
    if (const auto in = ramps[inputDbRamp].current; in != cachedInputDb)
    {
        cachedInputDb = in;
        inputGain = (float) decibelsToGain (in);
    }

    if (const auto out = ramps[outputDbRamp].current; out != cachedOutputDb)
    {
        cachedOutputDb = out;
        outputGain = (float) decibelsToGain (out);
    }
}

std::int32_t ColorEngine::oversampledRampsLeft() const noexcept
{
    // The remaining length of the longest-running oversampled ramp; the three host-rate ramps are
    // not counted.
    std::int32_t left = 0;

    for (int r = 0; r < numRamps; ++r)
        if (r != inputDbRamp && r != outputDbRamp && r != bypassRamp)
            left = std::max (left, ramps[(std::size_t) r].remaining);

    return left;
}

float ColorEngine::styleGain (int style, float drive, float character, double compensate) noexcept
{
    // The compensation gain for the style and settings, combined with the style's rise by the
    // compensate ramp's value.
    const auto gain = compensation.compensationGain (style, drive, character);
    return DriveCompensation::withRise (gain, compensation.rise (style), compensate);
}

//==============================================================================
void ColorEngine::process (float* const* channels, std::int32_t numSamples) noexcept
{
    // With an unprepared engine, an empty block or null pointers, the block is left untouched.
    if (! canProcess (channels, numSamples))
        return;

    const juce::ScopedNoDenormals noDenormals;
    subBlocks = 0;
    startDisplayBlock();

    for (std::int32_t p = 0; p < numSamples;)
    {
        const auto n = subBlockLength (numSamples - p);
        processSubBlock (channels, p, n);
        p += n;
        ++subBlocks;
    }

    endDisplayBlock (numSamples);
    publish();
}

bool ColorEngine::canProcess (const float* const* channels, std::int32_t numSamples) const noexcept
{
    // Only the first numChannels pointers are checked.
    if (! prepared || numSamples < 1 || channels == nullptr)
        return false;

    for (int c = 0; c < spec.numChannels; ++c)
        if (channels[c] == nullptr)
            return false;

    return true;
}

std::int32_t ColorEngine::subBlockLength (std::int32_t left) const noexcept
{
    // Example: factor 8 with 100 oversampled ramp samples left gives (100+7)/8 = 13 host samples,
    // or 104 oversampled. The ramp finishes inside this sub-block, and its last 4 samples are
    // static.
    const auto n = std::min (spec.maxBlockSize, left);

    // A sub-block ends where the last running oversampled ramp ends, so the next one is static.
    if (const auto rampLeft = oversampledRampsLeft(); rampLeft >= 1)
        return std::min (n, (rampLeft + factor - 1) / factor);

    return n;
}

void ColorEngine::processSubBlock (float* const* channels, std::int32_t offset, std::int32_t n) noexcept
{
    // Host ramps at rest use one gain for the whole sub-block; moving ones first fill per-sample
    // gain and bypass blocks.
    const auto gainsStatic = hostGainsStill();

    if (gainsStatic)
        refreshGains();
    else
        rampHostGains (n);

    for (int c = 0; c < spec.numChannels; ++c)
        takeInput ((std::size_t) c, channels[c] + offset, n, gainsStatic);

    // The chain form is chosen once per sub-block, before upsampling.
    runOversampled (takeChainForm (n), n);
    // The matcher gets the delayed scaled input and the downsampled wet signal from scratch, and
    // writes per-sample gains into matcherGains, which giveOutput applies.
    matchLoudness (n);

    // Unheard, only the display still wants the output.
    if (outputHeard || displaying)
        for (int c = 0; c < spec.numChannels; ++c)
            giveOutput ((std::size_t) c, channels[c] + offset, n, gainsStatic);
}

bool ColorEngine::hostGainsStill() const noexcept
{
    return ! ramps[inputDbRamp].isRunning() && ! ramps[outputDbRamp].isRunning() && ! ramps[bypassRamp].isRunning();
}

void ColorEngine::rampHostGains (std::int32_t n) noexcept
{
    // Steps the three host-rate ramps once per sample and records the gains and bypass weight that
    // each sample needs.
    for (std::int32_t k = 0; k < n; ++k)
    {
        ramps[inputDbRamp].next();
        ramps[outputDbRamp].next();
        ramps[bypassRamp].next();
        refreshGains();
        inputGainBlock[(std::size_t) k] = inputGain;
        outputGainBlock[(std::size_t) k] = outputGain;
        bypassBlock[(std::size_t) k] = (float) ramps[bypassRamp].current;
    }
}

ColorEngine::ChainForm ColorEngine::takeChainForm (std::int32_t n) noexcept
{
    // While ramps move, the saturators and style gains follow them sample by sample, and the settled
    // design is due again once they rest.
    if (rampingForced || oversampledRampsLeft() > 0)
    {
        settledDesigned = false;
        // rampingPerSample selects the sample-by-sample form over the chunked one.
        return rampingPerSample ? ChainForm::rampingPerSample : ChainForm::ramping;
    }

    designSettledStages();
    // The settled form runs only with no style switch pending and every input sample finite;
    // otherwise the per-sample form runs.
    return canRunSettled (n) ? ChainForm::settled : ChainForm::perSample;
}

void ColorEngine::designSettledStages() noexcept
{
    if (settledDesigned)
        return;

    const auto drive = (float) ramps[driveRamp].current;
    const auto character = (float) ramps[characterRamp].current;
    // The shapers take the resting drive and character once, not per sample.
    shapers.setParams (drive, character);

    // Every style's gain, so that a style change starting while the ramps rest finds its own.
    for (int s = 0; s < 3; ++s)
        styleGains[(std::size_t) s] = styleGain (s, drive, character, ramps[compensateRamp].current);

    settledDesigned = true;
}

void ColorEngine::runOversampled (ChainForm form, std::int32_t n) noexcept
{
    // Runs in pieces when the half-band filters support it, unless wholeSubBlocks asks for a
    // single pass.
    if (halfBand.runsInPieces() && ! wholeSubBlocks)
    {
        runOversampledInPieces (form, n);
        return;
    }

    // Single pass: upsample the whole sub-block from scratch, run the chain in place, then
    // downsample back into scratch.
    auto up = halfBand.processUp (scratch.getArrayOfReadPointers(), n);
    runChain (form, up, 0);
    halfBand.processDown (scratch.getArrayOfWritePointers(), n);
}

void ColorEngine::runOversampledInPieces (ChainForm form, std::int32_t n) noexcept
{
    // Two chunks' worth of host samples at a time (measured a little faster than one or four), each
    // piece's downsampling run together with the next piece's upsampling: the same samples as the
    // whole sub-block's, the two directions overlapping.
    auto up = halfBand.upBlock (n);
    // piece is counted in host samples, and each piece upsamples to 2 * chunkLength oversampled
    // samples.
    const auto piece = 2 * chunkLength / factor;
    halfBand.upPiece (scratch.getArrayOfReadPointers(), 0, std::min (piece, n));

    for (std::int32_t start = 0; start < n; start += piece)
    {
        const auto count = std::min (piece, n - start);
        // The piece's oversampled slice; start is passed as the host base, so the chain reads the
        // right non-finite flags.
        auto block = up.getSubBlock ((std::size_t) (start * factor), (std::size_t) (count * factor));
        runChain (form, block, start);

        if (const auto next = start + count; next < n)
            halfBand.downThenUpPiece (scratch.getArrayOfWritePointers(), start, count, scratch.getArrayOfReadPointers(), next,
                                      std::min (piece, n - next));
        else
            halfBand.downPiece (scratch.getArrayOfWritePointers(), start, count);
    }

    halfBand.finishPieces();
}

void ColorEngine::runChain (ChainForm form, juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept
{
    // The channel count becomes a template argument, so mono loops run one channel.
    if (spec.numChannels == 1)
        runChainOf<1> (form, block, base);
    else
        runChainOf<2> (form, block, base);
}

template <int Channels>
void ColorEngine::runChainOf (ChainForm form, juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept
{
    switch (form)
    {
        case ChainForm::perSample: processChain<Channels, false> (block, base); break;
        case ChainForm::settled: processSettledChain<Channels> (block); break;
        case ChainForm::rampingPerSample: processChain<Channels, true> (block, base); break;
        case ChainForm::ramping: processRampingChain<Channels> (block, base); break;
    }
}

void ColorEngine::matchLoudness (std::int32_t n) noexcept
{
    // In mono, channel 0 is passed as both sides.
    const auto right = spec.numChannels > 1 ? 1 : 0;
    matcher.processBlock (referenceBlock[0].data(), referenceBlock[(std::size_t) right].data(), scratch.getReadPointer (0),
                          scratch.getReadPointer (right), matcherGains.data(), n);
}

namespace
{
/** The input with non-finite samples as 0, their places flagged, and the oversampler's input: the input
    clamped to +-1e6 times the input gain (gains per sample, or the first for all).
*/
template <bool GainsStatic>
void sanitizeInput (const float* __restrict in, std::uint8_t* __restrict bad, float* __restrict scaled, const float* __restrict gains,
                    std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        const auto x = in[k];
        // False for infinities and for NaN, since every comparison with NaN is false.
        const auto finite = std::abs (x) <= std::numeric_limits<float>::max();
        const auto v = finite ? x : 0.0f;
        bad[k] = finite ? 0 : 1;
        // Finite samples are clamped to ±1e6 before the gain; the flags keep the non-finite places
        // for the chain's restart.
        scaled[k] = (GainsStatic ? gains[0] : gains[k]) * std::clamp (v, -1.0e6f, 1.0e6f);
    }
}

/** The output: the wet samples times the loudness match and output gains, blended to the dry samples by
    the bypass weight, non-finite ones as 0 (gains and weights per sample, or the first for all).
*/
template <bool GainsStatic>
void blendOutput (const float* __restrict wet, const float* __restrict dry, const float* __restrict matched, const float* __restrict gains,
                  const float* __restrict bypass, float* __restrict out, std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        // The static forms read element 0 of the gain and bypass arrays, which callers point at a
        // single value.
        const auto b = GainsStatic ? bypass[0] : bypass[k];
        const auto y = wet[k] * matched[k] * (GainsStatic ? gains[0] : gains[k]);
        // A bypass weight of 1 gives the dry sample exactly and 0 gives the wet one, with a linear
        // blend between: b 0.25 gives y + 0.25 (dry - y).
        const auto mixed = b == 1.0f ? dry[k] : (b != 0.0f ? y + b * (dry[k] - y) : y);
        // A non-finite result becomes 0.
        out[k] = std::abs (mixed) <= std::numeric_limits<float>::max() ? mixed : 0.0f;
    }
}

/** The n samples value (j) delayed by history's length: the history first, then the values; the history
    then holds the last of them.
*/
template <typename Value>
void delayThrough (std::vector<float>& history, Value value, float* __restrict out, std::int32_t n) noexcept
{
    // Example: with history length 3, n 5 gives h0 h1 h2 v0 v1 and leaves v2 v3 v4; n 2 gives h0
    // h1 and leaves h2 v0 v1. A zero-length history passes the values straight through.
    const auto length = (std::int32_t) history.size();
    const auto fromHistory = std::min (length, n);
    std::copy (history.begin(), history.begin() + fromHistory, out);

    for (std::int32_t k = fromHistory; k < n; ++k)
        out[k] = value (k - length);

    if (n >= length)
    {
        for (std::int32_t j = 0; j < length; ++j)
            history[(std::size_t) j] = value (n - length + j);
    }
    else
    {
        std::copy (history.begin() + n, history.end(), history.begin());

        for (std::int32_t j = 0; j < n; ++j)
            history[(std::size_t) (length - n + j)] = value (j);
    }
}
} // namespace

void ColorEngine::takeInput (std::size_t c, const float* in, std::int32_t n, bool gainsStatic) noexcept
{
    // These pointers are taken before sanitizeInput fills the flags and scratch that the lambdas
    // below read.
    const auto* const bad = nonFinite[c].data();
    const auto* const scaled = scratch.getReadPointer ((int) c);

    if (gainsStatic)
        sanitizeInput<true> (in, nonFinite[c].data(), scratch.getWritePointer ((int) c), &inputGain, n);
    else
        sanitizeInput<false> (in, nonFinite[c].data(), scratch.getWritePointer ((int) c), inputGainBlock.data(), n);

    // The raw input with flagged samples as 0 and no input gain: the dry path.
    const auto sanitized = [in, bad] (std::int32_t k) { return bad[k] != 0 ? 0.0f : in[k]; };

    if (displaying)
        for (std::int32_t k = 0; k < n; ++k)
            inputHolds[c].update (std::abs (sanitized (k)), holdLength);

    // The dry path is delayed in full only when the output is heard or displayed. Otherwise only
    // its history is kept current, so the delay is right when the output is heard again.
    if (outputHeard || displaying)
        delayThrough (dryHistory[c], sanitized, dryBlock[c].data(), n);
    else
        keepDryHistory (c, in, n);

    // The reference, which is the scaled input delayed like the dry path, always runs because
    // matchLoudness reads it.
    delayThrough (referenceHistory[c], [scaled] (std::int32_t k) { return scaled[k]; }, referenceBlock[c].data(), n);
}

void ColorEngine::keepDryHistory (std::size_t c, const float* in, std::int32_t n) noexcept
{
    // What delayThrough leaves in the history, without the delayed block nobody reads.
    auto& history = dryHistory[c];
    const auto* const bad = nonFinite[c].data();
    const auto length = (std::int32_t) history.size();
    // Example: history length 3 with n 2 gives kept 1. The last old sample moves to the front and
    // the two new ones follow, just as delayThrough would leave it.
    const auto kept = std::max (0, length - n);
    std::copy (history.end() - kept, history.end(), history.begin());

    for (std::int32_t j = kept; j < length; ++j)
    {
        const auto k = n - length + j;
        history[(std::size_t) j] = bad[k] != 0 ? 0.0f : in[k];
    }
}

void ColorEngine::giveOutput (std::size_t c, float* out, std::int32_t n, bool gainsStatic) noexcept
{
    // With gains at rest the bypass ramp is at rest too, so its current value serves every sample.
    const auto bypassNow = (float) ramps[bypassRamp].current;
    const auto* const wet = scratch.getReadPointer ((int) c);

    if (gainsStatic)
        blendOutput<true> (wet, dryBlock[c].data(), matcherGains.data(), &outputGain, &bypassNow, out, n);
    else
        blendOutput<false> (wet, dryBlock[c].data(), matcherGains.data(), outputGainBlock.data(), bypassBlock.data(), out, n);

    if (displaying)
        for (std::int32_t k = 0; k < n; ++k)
            outputHolds[c].update (std::abs (out[k]), holdLength);
}

void ColorEngine::startDisplayBlock() noexcept
{
    // The relaxed load skips the exchange on most blocks; each request restarts a full second of
    // display.
    if (displayAsked.load (std::memory_order_relaxed) && displayAsked.exchange (false, std::memory_order_relaxed))
        displayLeft = displayLength;

    displaying = displayLeft > 0;
}

void ColorEngine::endDisplayBlock (std::int32_t numSamples) noexcept
{
    if (! displaying)
        return;

    displayLeft = std::max (0, displayLeft - numSamples);

    // Nobody reads it any more: the next reader sees silence and the display starts again from there.
    if (displayLeft == 0)
        clearDisplay();
}

void ColorEngine::clearDisplay() noexcept
{
    inputHolds = {};
    outputHolds = {};
    levelEnvelope = saturationEnvelope = 0.0;
}

template <int Channels, bool Ramping>
void ColorEngine::processChain (juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept
{
    const auto length = (std::int32_t) block.getNumSamples();
    std::array<float*, 2> io { block.getChannelPointer (0), Channels > 1 ? block.getChannelPointer (1) : nullptr };
    const auto style = parameters.style;
    // baseCountdown counts the oversampled samples within each host sample; baseIndex is the host
    // sample within the sub-block.
    auto baseCountdown = factor;
    auto baseIndex = (std::size_t) base;

    for (std::int32_t i = 0; i < length; ++i)
    {
        // A non-finite input restarts that channel's recursive states from silence.
        if (baseCountdown == factor)
        {
            // Checked on each host sample's first oversampled sample; only the flagged channel's
            // shapers and tone filters restart.
            for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
            {
                if (nonFinite[c][baseIndex] != 0)
                {
                    shapers.clearChannel ((int) c);
                    tones[c].clearStates();
                }
            }
        }

        // A new style starts only when no switch is running: the incoming style is cleared and
        // switchLeft is set to warm-up plus fade.
        if (switchLeft == 0 && style != currentStyle)
        {
            nextStyle = style;
            clearStyle (shapers, nextStyle);
            switchLeft = warmUpLength + fadeLength;
        }

        if constexpr (Ramping)
        {
            for (int r = 0; r < numRamps; ++r)
                if (r != inputDbRamp && r != outputDbRamp && r != bypassRamp)
                    ramps[(std::size_t) r].next();
        }

        const auto drive = (float) ramps[driveRamp].current;
        const auto character = (float) ramps[characterRamp].current;
        const auto compensate = ramps[compensateRamp].current;
        const auto lowCutHz = ramps[lowCutHzRamp].current;
        const auto lowCutOn = ramps[lowCutOnRamp].current;
        // fadeWeight stays 0 through the warm-up and then rises linearly to 1: with fadeLength 4,
        // switchLeft values 4, 3, 2 and 1 give 0.25, 0.5, 0.75 and 1.
        const auto fadeWeight = switchLeft > 0 && switchLeft <= fadeLength ? (float) (fadeLength - switchLeft + 1) / (float) fadeLength : 0.0f;

        std::array<float, 2> x {}, v {}, wet {};
        float saturation = 0.0f;
        float level = 0.0f;

        for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
        {
            x[c] = io[c][i];
            v[c] = tones[c].processLowCut (x[c], lowCutHz, lowCutOn);

            float p = 0.0f, q = 0.0f;
            runStyle<Ramping> (shapers, currentStyle, (int) c, v[c], drive, character, p, q);
            // The ramping form computes the style gain per sample; otherwise the gains cached by
            // designSettledStages are used.
            const auto g = Ramping ? styleGain (currentStyle, drive, character, compensate) : styleGains[(std::size_t) currentStyle];
            // d measures saturation as the wet sample's distance from its dry companion, before
            // the style gain.
            auto d = std::abs (p - q);
            auto w = p * g;

            if (switchLeft > 0)
            {
                float p2 = 0.0f, q2 = 0.0f;
                runStyle<Ramping> (shapers, nextStyle, (int) c, v[c], drive, character, p2, q2);
                const auto g2 = Ramping ? styleGain (nextStyle, drive, character, compensate) : styleGains[(std::size_t) nextStyle];
                // Both the measure and the scaled wet sample crossfade into the incoming style's
                // values.
                d += fadeWeight * (std::abs (p2 - q2) - d);
                w += fadeWeight * (p2 * g2 - w);
            }

            wet[c] = w;
            saturation = d > saturation ? d : saturation;
            // level is the loudest channel's input before the low cut.
            level = std::max (level, std::abs (x[c]));
        }

        // One dynamics gain serves both channels; in mono the second channel's entries stay 0.
        const auto k = transient.process (v[0], v[1], wet[0], wet[1]);
        const auto tone = ramps[toneRamp].current;
        const auto highCutHz = ramps[highCutHzRamp].current;
        const auto highCutOn = ramps[highCutOnRamp].current;
        const auto mix = (float) ramps[mixRamp].current;

        for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
        {
            tones[c].setToneAndHighCut (tone, highCutHz);
            const auto y = tones[c].processPost (wet[c] * k, tone, highCutOn);
            // Mix blends the processed sample with the oversampled input taken before the low cut.
            io[c][i] = (y - x[c]) * mix + x[c];
        }

        if (displaying)
            stepActivity (levelEnvelope, saturationEnvelope, level, saturation, envelopeAttack, envelopeRelease);

        if (--baseCountdown == 0)
        {
            ++baseIndex;
            baseCountdown = factor;
        }

        // When the switch counts out, the incoming style becomes the current one.
        if (switchLeft > 0 && --switchLeft == 0)
            currentStyle = nextStyle;
    }
}

bool ColorEngine::canRunSettled (std::int32_t numSamples) const noexcept
{
    // Not allowed during a switch, or while a new style is waiting to start.
    if (switchLeft != 0 || parameters.style != currentStyle)
        return false;

    // A non-finite input restarts recursive states mid-block: the per-sample form handles that.
    for (std::size_t c = 0; c < (std::size_t) spec.numChannels; ++c)
        for (std::int32_t k = 0; k < numSamples; ++k)
            if (nonFinite[c][(std::size_t) k] != 0)
                return false;

    return true;
}

template <int Channels>
void ColorEngine::processSettledChain (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto length = (std::int32_t) block.getNumSamples();
    std::array<float*, 2> io { block.getChannelPointer (0), Channels > 1 ? block.getChannelPointer (1) : nullptr };

    // Runs in pieces of chunkLength, the size the chunk buffers hold.
    for (std::int32_t start = 0; start < length; start += chunkLength)
    {
        const auto n = std::min (chunkLength, length - start);
        processSettledChunk<Channels> ({ io[0] + start, Channels > 1 ? io[1] + start : nullptr }, n);
    }
}

template <int Channels>
void ColorEngine::processSettledChunk (std::array<float*, 2> io, std::int32_t length) noexcept
{
    // The chunk form uses the resting ramp values for the whole chunk.
    const auto lowCutHz = ramps[lowCutHzRamp].current;
    const auto lowCutOn = ramps[lowCutOnRamp].current;
    const auto g = styleGains[(std::size_t) currentStyle];
    auto* const work = chunkWork.data();

    const std::array<float*, 2> cuts { chunkCut[0].data(), chunkCut[1].data() };
    // The low cut writes into chunkCut, with all channels processed together.
    ToneSection::processLowCutBlocks (tones.data(), Channels, io.data(), cuts.data(), length, lowCutHz, lowCutOn);

    const std::array<float*, 2> wets { chunkWet[0].data(), chunkWet[1].data() };
    // The dry companion only measures the saturation for the display.
    const std::array<float*, 2> drys { displaying ? chunkDry[0].data() : nullptr, displaying ? chunkDry[1].data() : nullptr };

    // Both channels' Tube or Tape shapers run at once, their recursions as the lanes of one vector.
    if (currentStyle == 1 && Channels == 2)
    {
        TubeShaper::processBlockPair (shapers.tube.data(), cuts.data(), wets.data(), drys.data(), length, work);
    }
    else if (currentStyle == 2 && Channels == 2)
    {
        TapeShaper::processBlockPair (shapers.tape.data(), cuts.data(), wets.data(), drys.data(), length, work);
    }
    else
    {
        for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
        {
            switch (currentStyle)
            {
                case 1: shapeChunk (shapers.tube[c], cuts[c], wets[c], drys[c], length, work); break;
                case 2: shapeChunk (shapers.tape[c], cuts[c], wets[c], drys[c], length, work); break;
                default: shapeChunk (shapers.preamp[c], cuts[c], wets[c], drys[c], length, work); break;
            }
        }
    }

    // Scaled wet samples and, for the display, the saturation and level the activity envelopes follow.
    if (displaying)
    {
        // With the display on, chunkDry[0] is overwritten with each sample's saturation and
        // chunkLevel receives the level; these are the inputs that applyDynamicsAndPost's activity
        // envelopes read.
        for (std::int32_t i = 0; i < length; ++i)
        {
            float saturation = 0.0f;
            float level = 0.0f;

            for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
            {
                const auto p = chunkWet[c][(std::size_t) i];
                const auto d = std::abs (p - chunkDry[c][(std::size_t) i]);
                chunkWet[c][(std::size_t) i] = p * g;
                saturation = d > saturation ? d : saturation;
                // The level is taken from the input before the low cut.
                level = std::max (level, std::abs (io[c][i]));
            }

            chunkDry[0][(std::size_t) i] = saturation;
            chunkLevel[(std::size_t) i] = level;
        }
    }
    else
    {
        for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
            for (std::int32_t i = 0; i < length; ++i)
                chunkWet[c][(std::size_t) i] *= g;
    }

    // postStill is true, so the tone section runs inside applyDynamicsAndPost.
    applyDynamicsAndPost<Channels> (length, true);
    const auto mix = (float) ramps[mixRamp].current;

    for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
    {
        auto* x = io[c];
        const auto* y = wets[c];

        for (std::int32_t i = 0; i < length; ++i)
            x[i] = (y[i] - x[i]) * mix + x[i];
    }
}

void ColorEngine::publish() noexcept
{
    // In mono, the right-channel peaks are published as 0.
    const auto mono = spec.numChannels < 2;
    // The shown saturation shrinks with bypass and mix: half mix with no bypass halves it.
    const auto saturation = std::clamp ((1.0 - ramps[bypassRamp].current) * saturationEnvelope * ramps[mixRamp].current, 0.0, 1.0);
    // The order here fixes the indices that readActivity reads back.
    const std::array<float, 9> values { inputHolds[0].peak, mono ? 0.0f : inputHolds[1].peak,
                                        outputHolds[0].peak, mono ? 0.0f : outputHolds[1].peak,
                                        (float) std::min (levelEnvelope, 1.0e6), (float) saturation,
                                        (float) transient.getTransientEnvelope(), transient.displayDb(), matcher.gainDb() };

    for (std::size_t i = 0; i < values.size(); ++i)
        activity.values[i].store (values[i], std::memory_order_relaxed);

    // The sequence steps after every value is stored.
    activity.sequence.fetch_add (1);
}

ColorActivity ColorEngine::readActivity() const noexcept
{
    // Each read asks the audio thread to keep the display running for another second.
    displayAsked.store (true, std::memory_order_relaxed);
    ColorActivity a;
    a.sequence = activity.sequence.load();
    const auto value = [this] (std::size_t i) { return activity.values[i].load (std::memory_order_relaxed); };
    a.inputPeak = { value (0), value (1) };
    a.outputPeak = { value (2), value (3) };
    a.inputLevel = value (4);
    a.saturation = value (5);
    a.transient = value (6);
    a.dynamicsGainDb = value (7);
    a.autoGainDb = value (8);
    return a;
}

//==============================================================================
namespace
{
/** The activity display's envelopes, stepped from inside the dynamics stage's recursive loop so that
    their recursions overlap with its own.
*/
struct ActivityEnvelopes
{
    // Envelope states carried through the loop, plus the per-sample inputs: levels is chunkLevel
    // and saturations is chunkDry[0].
    double level, saturation;
    const float* levels;
    const float* saturations;
    double attack, release;

    [[gnu::always_inline]] void operator() (int i) noexcept
    {
        stepActivity (level, saturation, levels[i], saturations[i], attack, release);
    }
};

/** Two steps taken one after the other for every frame. */
template <typename First, typename Second>
struct BothSteps
{
    First first;
    Second second;

    [[gnu::always_inline]] void operator() (int i) noexcept
    {
        first (i);
        second (i);
    }
};
} // namespace

template <int Channels>
void ColorEngine::applyDynamicsAndPost (std::int32_t length, bool postStill) noexcept
{
    // In mono the dynamics stage reads the first channel only.
    ActivityEnvelopes envelopes { levelEnvelope, saturationEnvelope, chunkLevel.data(), chunkDry[0].data(), envelopeAttack, envelopeRelease };
    // Both channels' cut inputs, then both wet signals, are passed even in mono.
    const std::array<const float*, 4> signals { chunkCut[0].data(), chunkCut[1].data(), chunkWet[0].data(), chunkWet[1].data() };
    const std::array<float*, 2> wets { chunkWet[0].data(), chunkWet[1].data() };
    auto* const work = chunkWork.data();
    const auto tone = ramps[toneRamp].current;
    const auto highCutHz = ramps[highCutHzRamp].current;
    const auto highCutOn = ramps[highCutOnRamp].current;

    // The fast path: dynamics at unity, the post section at rest and the high cut off.
    if (transient.isUnity() && postStill && highCutOn == 0.0)
    {
        // Off (gains all 1), the stage only keeps its state current, and what follows it in the tone
        // section steps inside its recursive loop: their recursions overlap.
        ToneSection::PostSteps<Channels> post (tones.data(), wets.data(), length, tone, highCutHz);

        if (displaying)
        {
            BothSteps<ActivityEnvelopes, ToneSection::PostSteps<Channels>> both { envelopes, post };
            transient.followBlock (signals, length, work, both);
            // The steps ran on the copies held in both, so their states are read back after the
            // loop.
            envelopes = both.first;
            post = both.second;
        }
        else
        {
            transient.followBlock (signals, length, work, post);
        }

        post.finish();
    }
    else
    {
        // At unity, the dynamics stage only follows the signals; otherwise its per-sample gains
        // land in chunkGain and scale both channels.
        if (transient.isUnity())
        {
            if (displaying)
                transient.followBlock (signals, length, work, envelopes);
            else
                transient.followBlock (signals, length, work);
        }
        else
        {
            if (displaying)
                transient.processBlock (signals, chunkGain.data(), length, work, envelopes);
            else
                transient.processBlock (signals, chunkGain.data(), length, work);

            for (std::int32_t i = 0; i < length; ++i)
                for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
                    chunkWet[c][(std::size_t) i] *= chunkGain[(std::size_t) i];
        }

        // With the post section moving, finishRampingChunk runs it per sample instead.
        if (postStill)
            ToneSection::processPostBlocks (tones.data(), Channels, wets.data(), length, tone, highCutHz, highCutOn);
    }

    // The envelope states return to the members for the next chunk.
    levelEnvelope = envelopes.level;
    saturationEnvelope = envelopes.saturation;
}

template <int Channels>
void ColorEngine::processRampingChain (juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept
{
    const auto length = (std::int32_t) block.getNumSamples();
    std::array<float*, 2> io { block.getChannelPointer (0), Channels > 1 ? block.getChannelPointer (1) : nullptr };
    const auto style = parameters.style;
    // Checks one host sample, relative to this block's base, on every channel.
    const auto nonFiniteAt = [this, base] (std::int32_t baseIndex)
    {
        for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
            if (nonFinite[c][(std::size_t) (base + baseIndex)] != 0)
                return true;

        return false;
    };

    for (std::int32_t start = 0; start < length;)
    {
        // A non-finite input restarts that channel's recursive states from silence.
        if (start % factor == 0 && nonFiniteAt (start / factor))
        {
            for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
            {
                if (nonFinite[c][(std::size_t) (base + start / factor)] != 0)
                {
                    shapers.clearChannel ((int) c);
                    tones[c].clearStates();
                }
            }
        }

        // A chunk ends before the next flagged host sample, so that sample starts a chunk and gets
        // its restart. With factor 8, a 64-sample chunk from 0 and a flag at host sample 3 is cut
        // to 24.
        auto n = std::min (chunkLength, length - start);

        for (auto b = start / factor + 1; b * factor < start + n; ++b)
        {
            if (nonFiniteAt (b))
            {
                n = b * factor - start;
                break;
            }
        }

        if (switchLeft == 0 && style != currentStyle)
        {
            nextStyle = style;
            clearStyle (shapers, nextStyle);
            switchLeft = warmUpLength + fadeLength;
        }

        // During a switch a chunk never runs past the switch's end, so the style changes exactly
        // at a chunk boundary.
        if (switchLeft > 0)
            n = std::min (n, switchLeft);

        processRampingChunk<Channels> ({ io[0] + start, Channels > 1 ? io[1] + start : nullptr }, n);
        start += n;
    }
}

void ColorEngine::advanceRamps (std::int32_t length) noexcept
{
    // rampMoving records which oversampled ramps move during this chunk; advance writes their
    // per-sample values into rampValues.
    for (std::size_t r = 0; r < (std::size_t) numRamps; ++r)
    {
        const auto moving = r != inputDbRamp && r != outputDbRamp && r != bypassRamp && ramps[r].isRunning();
        rampMoving[r] = moving;

        if (moving)
            ramps[r].advance (rampValues[r].data(), length);
    }

    // Per-sample drive and character are filled when either of them moves.
    if (rampMoving[driveRamp] || rampMoving[characterRamp])
    {
        for (std::int32_t i = 0; i < length; ++i)
        {
            chunkDrive[(std::size_t) i] = (float) rampAt (driveRamp, i);
            chunkCharacter[(std::size_t) i] = (float) rampAt (characterRamp, i);
        }
    }
}

void ColorEngine::prepareDriveRamp (int style, std::int32_t length, double* coefficients) noexcept
{
    // Coefficients for a moving drive under a resting character, computed per style.
    const auto character = (float) ramps[characterRamp].current;

    switch (style)
    {
        case 1: TubeShaper::driveRampCoefficients (chunkDrive.data(), character, length, coefficients); break;
        case 2: TapeShaper::driveRampCoefficients (chunkDrive.data(), character, length, coefficients); break;
        default: PreampShaper::driveRampCoefficients (chunkDrive.data(), character, length, coefficients); break;
    }
}

void ColorEngine::shapeRamping (int style, std::size_t channel, std::int32_t length, const double* coefficients, float* wet, float* dry) noexcept
{
    const auto* in = chunkCut[channel].data();

    const auto run = [&] (auto& shaper)
    {
        // A moving character recomputes the saturator's coefficients sample by sample.
        if (rampMoving[characterRamp])
        {
            for (std::int32_t i = 0; i < length; ++i)
            {
                const auto k = (std::size_t) i;
                runShaper<true> (shaper, in[i], chunkDrive[k], chunkCharacter[k], wet[i], dry[i]);
            }
        }
        else if (rampMoving[driveRamp])
        {
            // Only the drive moves: the shaper's drive-ramp form reuses the coefficients that
            // prepareDriveRamp left for this style.
            shaper.processDriveRamp (in, wet, displaying ? dry : nullptr, length, chunkDrive.data(), (float) ramps[characterRamp].current, coefficients,
                                     chunkWork.data());
        }
        else
        {
            // Both are at rest: the parameters are set once, then the chunk form runs.
            shaper.setParams ((float) ramps[driveRamp].current, (float) ramps[characterRamp].current);
            shapeChunk (shaper, in, wet, displaying ? dry : nullptr, length, chunkWork.data());
        }
    };

    switch (style)
    {
        case 1: run (shapers.tube[channel]); break;
        case 2: run (shapers.tape[channel]); break;
        default: run (shapers.preamp[channel]); break;
    }
}

void ColorEngine::styleGainsOver (int style, std::int32_t length, float* gains) noexcept
{
    const auto n = (std::size_t) length;

    // A moving character needs the full gain computed per sample.
    if (rampMoving[characterRamp])
    {
        for (std::size_t i = 0; i < n; ++i)
            gains[i] = styleGain (style, chunkDrive[i], chunkCharacter[i], rampAt (compensateRamp, (std::int32_t) i));

        return;
    }

    auto* const rises = chunkRises.data();
    const auto character = (float) ramps[characterRamp].current;

    if (rampMoving[driveRamp])
    {
        // A moving drive computes gains and rises in one batch; otherwise both are constant fills.
        compensation.compensationGains (style, chunkDrive.data(), character, length, gains, rises);
    }
    else
    {
        std::fill (gains, gains + n, compensation.compensationGain (style, (float) ramps[driveRamp].current, character));
        std::fill (rises, rises + n, compensation.rise (style));
    }

    // The compensate weight applies per sample while it moves, and its resting value applies to
    // all samples otherwise.
    if (rampMoving[compensateRamp])
    {
        for (std::size_t i = 0; i < n; ++i)
            gains[i] = DriveCompensation::withRise (gains[i], rises[i], rampValues[compensateRamp][i]);
    }
    else
    {
        DriveCompensation::applyRises (rises, ramps[compensateRamp].current, length, gains);
    }
}

namespace
{
/** The incoming style's wet and dry samples, gains and fade-in while a style change fades. */
struct IncomingStyle
{
    std::array<const float*, 2> wet, dry;
    const float *gains, *fades;
};

struct WetAndDistance
{
    // w is the scaled wet sample and d its distance from the dry companion.
    float w, d;
};

[[gnu::always_inline]] inline WetAndDistance scaledWet (float p, float dry, float gain) noexcept
{
    return { p * gain, std::abs (p - dry) };
}

/** Each channel's wet sample times its style gain, crossfaded into the incoming style's while it fades in
    (Fading), and for the display (Measure) the greater channel's distance from the dry sample and the
    input level per sample: saturations holds the first channel's dry samples on entry and the saturation
    on return. Restrict parameters, so that the loop vectorises.
*/
template <int Channels, bool Fading, bool Measure>
void scaleWetAndMeasure (float* __restrict wet0, float* __restrict wet1, float* __restrict saturations, const float* __restrict dry1,
                         const float* __restrict in0, const float* __restrict in1, const float* __restrict gains,
                         const IncomingStyle& incoming, float* __restrict levels, std::int32_t n) noexcept
{
    const auto* next0 = incoming.wet[0];
    const auto* next1 = incoming.wet[1];
    const auto* nextDry0 = incoming.dry[0];
    const auto* nextDry1 = incoming.dry[1];
    const auto* gainsNext = incoming.gains;
    const auto* fades = incoming.fades;

    for (std::int32_t i = 0; i < n; ++i)
    {
        auto [w, d] = scaledWet (wet0[i], saturations[i], gains[i]);

        if constexpr (Fading)
        {
            const auto next = scaledWet (next0[i], nextDry0[i], gainsNext[i]);
            d += fades[i] * (next.d - d);
            w += fades[i] * (next.w - w);
        }

        wet0[i] = w;
        // A NaN distance fails the comparison and reads as 0.
        auto saturation = d > 0.0f ? d : 0.0f;
        auto level = std::max (0.0f, std::abs (in0[i]));

        if constexpr (Channels > 1)
        {
            auto [w1, d1] = scaledWet (wet1[i], dry1[i], gains[i]);

            if constexpr (Fading)
            {
                const auto next = scaledWet (next1[i], nextDry1[i], gainsNext[i]);
                d1 += fades[i] * (next.d - d1);
                w1 += fades[i] * (next.w - w1);
            }

            wet1[i] = w1;
            saturation = d1 > saturation ? d1 : saturation;
            level = std::max (level, std::abs (in1[i]));
        }

        // Without Measure nothing is written here, and saturations keeps the dry samples.
        if constexpr (Measure)
        {
            saturations[i] = saturation;
            levels[i] = level;
        }
    }
}
} // namespace

template <int Channels>
void ColorEngine::processRampingChunk (std::array<float*, 2> io, std::int32_t length) noexcept
{
    // The order is needed: ramps advance first, shaping reads their values, scaling reads the
    // shaped samples, and finishing applies dynamics, post and mix.
    advanceRamps (length);
    const auto switching = switchLeft > 0;
    shapeRampingChunk<Channels> (io, length, switching);
    scaleRampingChunk<Channels> (io, length, switching);
    finishRampingChunk<Channels> (io, length);

    if (switching)
    {
        // processRampingChain capped the length at switchLeft, so this reaches exactly 0 when a
        // switch ends and never goes below it.
        switchLeft -= length;

        if (switchLeft == 0)
            currentStyle = nextStyle;
    }
}

template <int Channels>
void ColorEngine::shapeRampingChunk (std::array<float*, 2> io, std::int32_t length, bool switching) noexcept
{
    const auto cutMoving = rampMoving[lowCutHzRamp] || rampMoving[lowCutOnRamp];

    // What a moving drive sets in the saturators is the same on every channel.
    if (rampMoving[driveRamp] && ! rampMoving[characterRamp])
    {
        // Coefficients for the current style go in slot 0 and those for the incoming style in slot
        // 1.
        prepareDriveRamp (currentStyle, length, rampCoefficients[0].data());

        if (switching)
            prepareDriveRamp (nextStyle, length, rampCoefficients[1].data());
    }

    // Both channels' Tube or Tape shapers take a moving drive at once, as the settled form does.
    const auto pairRamp = [&] (int style) { return Channels == 2 && (style == 1 || style == 2) && rampMoving[driveRamp] && ! rampMoving[characterRamp]; };

    // Still cuts run all channels as lanes, as the settled form does.
    if (! cutMoving)
    {
        // io is read in place as the low cut's input.
        const std::array<const float*, 2> in { io[0], io[1] };
        const std::array<float*, 2> cuts { chunkCut[0].data(), chunkCut[1].data() };
        ToneSection::processLowCutBlocks (tones.data(), Channels, in.data(), cuts.data(), length, ramps[lowCutHzRamp].current,
                                          ramps[lowCutOnRamp].current);
    }

    for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
    {
        if (cutMoving)
        {
            auto& tone = tones[c];
            const auto* x = io[c];
            auto* cut = chunkCut[c].data();

            for (std::int32_t i = 0; i < length; ++i)
                cut[i] = tone.processLowCut (x[i], rampAt (lowCutHzRamp, i), rampAt (lowCutOnRamp, i));
        }

        // Styles that do not run as pairs are shaped channel by channel.
        if (! pairRamp (currentStyle))
            shapeRamping (currentStyle, c, length, rampCoefficients[0].data(), chunkWet[c].data(), chunkDry[c].data());

        if (switching && ! pairRamp (nextStyle))
            shapeRamping (nextStyle, c, length, rampCoefficients[1].data(), chunkWetNext[c].data(), chunkDryNext[c].data());
    }

    const auto shapePair = [&] (int style, const double* coefficients, auto& wet, auto& dry)
    {
        const std::array<const float*, 2> cuts { chunkCut[0].data(), chunkCut[1].data() };
        const std::array<float*, 2> wets { wet[0].data(), wet[1].data() };
        const std::array<float*, 2> drys { displaying ? dry[0].data() : nullptr, displaying ? dry[1].data() : nullptr };
        const auto character = (float) ramps[characterRamp].current;

        if (style == 1)
            TubeShaper::processDriveRampPair (shapers.tube.data(), cuts.data(), wets.data(), drys.data(), length, chunkDrive.data(),
                                              character, coefficients, chunkWork.data());
        else
            TapeShaper::processDriveRampPair (shapers.tape.data(), cuts.data(), wets.data(), drys.data(), length, chunkDrive.data(),
                                              character, coefficients, chunkWork.data());
    };

    // Pairs run after the loop, once both channels' cut signals exist.
    if (pairRamp (currentStyle))
        shapePair (currentStyle, rampCoefficients[0].data(), chunkWet, chunkDry);

    if (switching && pairRamp (nextStyle))
        shapePair (nextStyle, rampCoefficients[1].data(), chunkWetNext, chunkDryNext);
}

template <int Channels>
void ColorEngine::scaleRampingChunk (std::array<float*, 2> io, std::int32_t length, bool switching) noexcept
{
    // Gains for the current style go in slot 0 and the incoming style's in slot 1.
    styleGainsOver (currentStyle, length, chunkStyleGains[0].data());

    if (switching)
    {
        styleGainsOver (nextStyle, length, chunkStyleGains[1].data());

        for (std::int32_t i = 0; i < length; ++i)
        {
            const auto left = switchLeft - i;
            // left is the switch's remaining length at sample i, so the weights continue the
            // per-sample schedule across chunks. With fadeLength 4 and switchLeft 3, samples 0, 1
            // and 2 get 0.5, 0.75 and 1.
            chunkFade[(std::size_t) i] = left <= fadeLength ? (float) (fadeLength - left + 1) / (float) fadeLength : 0.0f;
        }
    }

    // Scaled wet samples, crossfaded into the incoming style while it fades in, and the saturation and
    // level the activity envelopes follow.
    const IncomingStyle incoming { { chunkWetNext[0].data(), chunkWetNext[1].data() }, { chunkDryNext[0].data(), chunkDryNext[1].data() },
                                   chunkStyleGains[1].data(), chunkFade.data() };
    // The types of the bool constants pick one of four instantiations, so neither the fade nor the
    // measure adds a branch inside the loop.
    const auto scale = [&] (auto fading, auto measure)
    {
        scaleWetAndMeasure<Channels, decltype (fading)::value, decltype (measure)::value> (
            chunkWet[0].data(), chunkWet[1].data(), chunkDry[0].data(), chunkDry[1].data(), io[0], io[1], chunkStyleGains[0].data(),
            incoming, chunkLevel.data(), length);
    };

    if (switching && displaying)
        scale (std::true_type {}, std::true_type {});
    else if (switching)
        scale (std::true_type {}, std::false_type {});
    else if (displaying)
        scale (std::false_type {}, std::true_type {});
    else
        scale (std::false_type {}, std::false_type {});
}

template <int Channels>
void ColorEngine::finishRampingChunk (std::array<float*, 2> io, std::int32_t length) noexcept
{
    // Any moving tone or high-cut ramp keeps the post section out of applyDynamicsAndPost.
    const auto postMoving = rampMoving[toneRamp] || rampMoving[highCutHzRamp] || rampMoving[highCutOnRamp];
    applyDynamicsAndPost<Channels> (length, ! postMoving);

    // Only the tone moving, with the high cut off: its design is shared by the channels, run as lanes.
    const auto toneOnly = postMoving && ! rampMoving[highCutHzRamp] && ! rampMoving[highCutOnRamp] && ramps[highCutOnRamp].current == 0.0;

    if (toneOnly)
    {
        const std::array<float*, 2> wets { chunkWet[0].data(), chunkWet[1].data() };
        ToneSection::processMovingToneBlocks (tones.data(), Channels, wets.data(), length, rampValues[toneRamp].data(),
                                              ramps[highCutHzRamp].current);
    }

    for (std::size_t c = 0; c < (std::size_t) Channels; ++c)
    {
        auto* x = io[c];
        auto* y = chunkWet[c].data();

        // Otherwise a moving post section redesigns the tone and high cut for each sample.
        if (postMoving && ! toneOnly)
        {
            for (std::int32_t i = 0; i < length; ++i)
            {
                const auto tone = rampAt (toneRamp, i);
                tones[c].setToneAndHighCut (tone, rampAt (highCutHzRamp, i));
                y[i] = tones[c].processPost (y[i], tone, rampAt (highCutOnRamp, i));
            }
        }

        // Mix applies per sample while it ramps, and its resting value applies otherwise.
        if (rampMoving[mixRamp])
        {
            for (std::int32_t i = 0; i < length; ++i)
            {
                const auto mix = (float) rampValues[mixRamp][(std::size_t) i];
                x[i] = (y[i] - x[i]) * mix + x[i];
            }
        }
        else
        {
            const auto mix = (float) ramps[mixRamp].current;

            for (std::int32_t i = 0; i < length; ++i)
                x[i] = (y[i] - x[i]) * mix + x[i];
        }
    }
}

} // namespace qn::color

/*
 * Tests a compressor processor by running signals through it and measuring the output. Rig feeds
 * the same signal to both main channels block by block through processBlock and collects channel
 * 0. Helpers turn that output into RMS level changes, peak positions or phase delays for the
 * expectations. Parameters are set in plain units through setPlain, mostly before prepare, because
 * the tests show that latency and parameter values take effect at the next block. The suite covers
 * construction with or without an external parameter source from TestChain, gain figures, latency,
 * timing, sidechain, metering history, saved state, A/B switching and the instance directory.
 */
#include "modules/comp/CompParameterLayout.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/CompGainFigures.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

namespace qn::comp
{
namespace
{
using qn::test::TestChain;

// Used both to generate sines and to turn phase into delay.
constexpr double pi = 3.14159265358979323846;
// Peak amplitude 10^(-10/20) ≈ 0.3162, so a sine with this peak sits at -10 dB peak and about -13
// dB RMS.
constexpr float minus10DbPeak = 0.31622777f;
// Slot identity handed to TestChain::newestSource to get a compressor source; the construction
// test expects identity { 0, 1 } to be refused.
const vorn::schema::Identity compSlot { 1, 1 };

// Converts a plain value into the parameter's 0..1 range and sets it through the host-notifying
// path; ASSERT_NE only returns from this helper, so an unknown id fails the test while the caller
// carries on.
void setPlain (QuarnelCompAudioProcessor& comp, const juce::String& id, float value)
{
    auto* parameter = comp.findParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Invokes the handle from rawParameter without checking isValid, so callers pass only known ids.
float readPlain (QuarnelCompAudioProcessor& comp, const juce::String& id)
{
    return comp.rawParameter (id)();
}

// Amplitude ratio to decibels, e.g. 0.5 gives about -6.02 dB; a ratio of zero gives minus
// infinity.
double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

/** Makes one main-bus sample (and optionally one sidechain sample) for an absolute sample index. */
using Signal = std::function<float (int)>;

/** Runs mono-identical stereo signals through the processor in blocks; returns channel 0. With a
    sidechain signal the sidechain bus is enabled (stereo) before preparing.
*/
struct Rig
{
    // Input bus 1 is switched to stereo before prepare because the bus layout sets how many
    // channels processBlock's buffer carries; EXPECT_TRUE records a refused layout without
    // stopping.
    explicit Rig (double rate = 48000.0, int block = 480, bool withSidechain = false)
        : sampleRate (rate), blockSize (block), sidechain (withSidechain)
    {
        if (sidechain)
        {
            auto layout = comp.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (comp.setBusesLayout (layout));
        }
    }

    // The rate and block size are stored first so the processor's own details agree with what
    // prepareToPlay receives.
    void prepare()
    {
        comp.setRateAndBufferSizeDetails (sampleRate, blockSize);
        comp.prepareToPlay (sampleRate, blockSize);
    }

    // Splits length into blocks of blockSize with a shorter last block, e.g. 1000 samples at 480
    // give 480, 480 and 40; signals are indexed by the running position, so later calls continue
    // the waveform without a jump.
    std::vector<float> render (int length, const Signal& main, const Signal& side = {})
    {
        // Channels 0–1 are the main bus and, with the sidechain enabled, 2–3 are the stereo
        // sidechain bus.
        const auto channels = sidechain ? 4 : 2;
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = std::min (blockSize, length - start);
            // With avoidReallocating set, the last short block shrinks the buffer in place; its
            // contents are overwritten below anyway.
            buffer.setSize (channels, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                const auto x = main (position + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);

                if (sidechain)
                {
                    // An empty side signal leaves the sidechain silent.
                    const auto s = side ? side (position + i) : 0.0f;
                    buffer.setSample (2, i, s);
                    buffer.setSample (3, i, s);
                }
            }

            comp.processBlock (buffer, midi);
            // Advanced after processing so the next block, and the next render call, carry on from
            // this index.
            position += n;

            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i));
        }

        return out;
    }

    double sampleRate;
    int blockSize;
    bool sidechain;
    // Absolute sample index across all render calls; a test that prepares again resets it to
    // restart its signals at zero.
    int position = 0;
    QuarnelCompAudioProcessor comp;
};

// Sample i is amplitude · sin(2π f i / rate); at 1000 Hz and 48 kHz one period is 48 samples.
Signal sine (double freqHz, float amplitude, double rate = 48000.0)
{
    return [=] (int i) { return (float) (amplitude * std::sin (2.0 * pi * freqHz * i / rate)); };
}

Signal constant (float value)
{
    return [=] (int) { return value; };
}

/** RMS of the last count samples. */
double tailRms (const std::vector<float>& samples, int count)
{
    // count must lie between 1 and samples.size(): the start index is an unsigned subtraction and
    // count is the divisor.
    double sum = 0.0;

    for (auto i = samples.size() - (size_t) count; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / count);
}

/** Level change of a settled sine in dB: output RMS over the last 0.1 s against the input's. */
double sineChangeDb (Rig& rig, const Signal& main, float amplitude, const Signal& side = {})
{
    // One second lets the detector settle; the last 0.1 s (4800 samples, exactly 100 periods of 1
    // kHz at 48 kHz) is compared with the input RMS amplitude/√2, so an output RMS of 0.2236 for
    // minus10DbPeak reads 0 dB.
    const auto out = rig.render ((int) rig.sampleRate, main, side);
    return toDb (tailRms (out, (int) (rig.sampleRate / 10)) / (amplitude / std::sqrt (2.0)));
}

juce::MemoryBlock stateOf (QuarnelCompAudioProcessor& comp)
{
    juce::MemoryBlock block;
    comp.getStateInformation (block);
    return block;
}

// Produces the same binary XML form setStateInformation reads, so tests can hand-edit a state tree
// and load it.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// The parsed XML is dereferenced unchecked, so this is only used on blobs this file wrote.
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()));
}

void load (QuarnelCompAudioProcessor& comp, const juce::MemoryBlock& block)
{
    comp.setStateInformation (block.getData(), (int) block.getSize());
}

//==============================================================================
TEST (QuarnelCompConstruction, NamesTheWayASourceFailsToMatch)
{
    using Flaw = qn::test::FlawedSource::Flaw;
    TestChain chain;
    const auto real = chain.newestSource (compSlot);

    struct Case
    {
        Flaw flaw;
        const char* message;
    };

    const Case cases[] = {
        { Flaw::missingParameter, "Incomplete external Comp parameter source" },
        { Flaw::noReader, "Incomplete external Comp parameter source" },
        { Flaw::otherRange, "Incompatible external Comp parameter source" },
        { Flaw::sameObjectAsAnother, "Incompatible external Comp parameter source" },
    };

    for (const auto& c : cases)
    {
        // Each FlawedSource wraps the real source with one defect on "ratio" or "threshold_db";
        // missing pieces must be reported as incomplete and mismatches as incompatible, through
        // std::invalid_argument.
        qn::test::FlawedSource source (*real, c.flaw, "ratio", "threshold_db");

        try
        {
            QuarnelCompAudioProcessor comp (false, &source);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "accepted flaw " << (int) c.flaw;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), c.message) << "flaw " << (int) c.flaw;
        }
    }

    // A source for identity { 0, 1 } rather than compSlot must also be refused.
    EXPECT_THROW (QuarnelCompAudioProcessor (false, chain.newestSource ({ 0, 1 }).get()), std::invalid_argument) << "an EQ's source";

    // In the chain the processor has no undo manager and findParameter hands back the source's own
    // parameter object, compared by pointer.
    QuarnelCompAudioProcessor inChain (false, real.get());
    EXPECT_EQ (inChain.undoManager(), nullptr);
    EXPECT_EQ (inChain.findParameter ("ratio"), real->parameterForId ("ratio"));
    EXPECT_EQ (inChain.findParameter ("nope"), nullptr);
    EXPECT_FALSE (inChain.rawParameter ("nope").isValid());

    // A default-constructed processor owns its parameters and an undo manager, with threshold
    // defaulting to -20 dB.
    QuarnelCompAudioProcessor own;
    EXPECT_NE (own.undoManager(), nullptr);
    EXPECT_FALSE (own.rawParameter ("nope").isValid());
    EXPECT_FLOAT_EQ (readPlain (own, "threshold_db"), -20.0f);
}

//==============================================================================
TEST (QuarnelCompAudio, ASteadySineLosesWhatTheSettingsAskFor)
{
    // Each figure lists plain settings and the expected dB change of a 1 kHz sine peaking at -10
    // dB; settings go in before prepare, and each case uses a fresh Rig.
    for (const auto& c : qn::test::compGainFigures())
    {
        SCOPED_TRACE (c.name);
        Rig rig;

        for (const auto& [id, value] : c.settings)
            setPlain (rig.comp, id, value);

        rig.prepare();
        EXPECT_NEAR (sineChangeDb (rig, sine (1000.0, minus10DbPeak), minus10DbPeak), c.expectedDb, 0.05);
    }
}

TEST (QuarnelCompAudio, AutomaticMakeupUndoesTheReductionOfAMinus18DbInput)
{
    struct Case
    {
        float thresholdDb;
        float expectedDb;
    };

    // Expected makeup is 25/18 ≈ 1.389 dB at -20, 8 dB at -30, and nothing at -15 or 0, so
    // thresholds above the -18 dB input give no makeup.
    for (const auto c : { Case { -20.0f, 25.0f / 18.0f }, Case { -30.0f, 8.0f }, Case { -15.0f, 0.0f }, Case { 0.0f, 0.0f } })
    {
        Rig rig;
        setPlain (rig.comp, "makeup_auto", 1.0f);
        setPlain (rig.comp, "threshold_db", c.thresholdDb);
        rig.prepare();
        // One silent block is processed before makeupDb is read, so the figure depends on the
        // settings alone.
        rig.render (480, constant (0.0f));
        EXPECT_NEAR (rig.comp.makeupDb(), c.expectedDb, 1.0e-4) << "threshold " << c.thresholdDb;
    }

    Rig manual;
    // makeup_auto is left untouched here, and the manual 6 dB is reported as given.
    setPlain (manual.comp, "makeup_db", 6.0f);
    manual.prepare();
    manual.render (480, constant (0.0f));
    EXPECT_FLOAT_EQ (manual.comp.makeupDb(), 6.0f);
}

//==============================================================================
/** Index of the largest absolute sample. */
int peakIndex (const std::vector<float>& samples)
{
    // The strict comparison keeps the first of equal peaks; an empty vector yields 0.
    int best = 0;

    for (int i = 1; i < (int) samples.size(); ++i)
        if (std::abs (samples[(size_t) i]) > std::abs (samples[(size_t) best]))
            best = i;

    return best;
}

/** Delay in samples of a low sine through the processor, from the phase of both at its frequency (up to
    one period, 1024 samples at 48 kHz). */
double sineDelaySamples (Rig& rig)
{
    // At 48 kHz this frequency has a period of exactly 1024 samples, which bounds the delays it
    // can tell apart.
    const auto freqHz = 46.875;
    const auto signal = sine (freqHz, 0.1f, rig.sampleRate);
    const auto out = rig.render ((int) rig.sampleRate, signal);
    // Twenty whole periods ending at the last sample: 20480 samples at 48 kHz, 40960 at 96 kHz.
    const auto length = (int) (rig.sampleRate / freqHz) * 20;
    const auto start = (int) out.size() - length;
    std::complex<double> in, through;

    for (int i = start; i < (int) out.size(); ++i)
    {
        // Correlating with e^(−jωn) takes the single frequency bin at freqHz, giving each signal's
        // phase there.
        const auto w = std::polar (1.0, -2.0 * pi * freqHz * i / rig.sampleRate);
        in += (double) signal (i) * w;
        through += (double) out[(size_t) i] * w;
    }

    // The output lags, so input phase minus output phase is the lag; both args lie in (−π, π], and
    // adding 2π once brings a negative difference into [0, 2π).
    auto phase = std::arg (in) - std::arg (through);

    while (phase < 0.0)
        phase += 2.0 * pi;

    // Phase over angular frequency gives seconds, e.g. π/2 at 46.875 Hz is 256 samples at 48 kHz.
    return phase / (2.0 * pi * freqHz) * rig.sampleRate;
}

TEST (QuarnelCompLatency, IsReportedHonestlyAndTheDryPathMatchesIt)
{
    struct Case
    {
        double rate;
        float lookaheadMs;
        int hq;
        int expected;
    };

    // Latency is the lookahead rounded to samples (5 ms at 48 kHz is 240, 15 ms at 44.1 kHz is
    // 661.5 → 662) plus 3 for hq 1 and 4 for hq 2.
    const Case cases[] = {
        { 48000.0, 0.0f, 0, 0 },
        { 48000.0, 5.0f, 0, 240 },
        { 48000.0, 15.0f, 0, 720 },
        { 44100.0, 15.0f, 0, 662 },
        { 48000.0, 0.0f, 1, 3 },
        { 48000.0, 0.0f, 2, 4 },
        { 48000.0, 5.0f, 1, 243 },
        { 48000.0, 5.0f, 2, 244 },
    };

    // A 0.1 impulse at sample 100 leaves room for the peak to move by the whole latency within
    // 2400 samples.
    const auto impulse = [] (int i) { return i == 100 ? 0.1f : 0.0f; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.lookaheadMs << " ms, hq " << c.hq);

        // A 0 dB threshold keeps the -20 dB impulse from being compressed, so only delay shows in
        // the output.
        const auto makeRig = [&c] (float mix)
        {
            auto rig = std::make_unique<Rig> (c.rate);
            setPlain (rig->comp, "threshold_db", 0.0f);
            setPlain (rig->comp, "lookahead_ms", c.lookaheadMs);
            setPlain (rig->comp, "hq", (float) c.hq);
            setPlain (rig->comp, "mix", mix);
            rig->prepare();
            return rig;
        };

        auto wet = makeRig (100.0f);
        EXPECT_EQ (wet->comp.getLatencySamples(), c.expected);

        if (c.hq == 0)
        {
            // Without oversampling the impulse must reappear exactly latency samples later.
            EXPECT_EQ (peakIndex (wet->render (2400, impulse)), 100 + c.expected);
        }
        else
        {
            // The oversampling filters delay by a fraction: the low-frequency delay rounds to the report.
            EXPECT_EQ (std::lround (sineDelaySamples (*wet)), c.expected);
        }

        // With mix 0 the dry path must carry the same delay and keep the impulse's exact value, so
        // wet and dry stay aligned.
        auto dry = makeRig (0.0f);
        const auto out = dry->render (2400, impulse);
        EXPECT_EQ (peakIndex (out), 100 + c.expected);
        EXPECT_EQ (out[(size_t) (100 + c.expected)], 0.1f) << "the dry path is the input, delayed";
    }
}

TEST (QuarnelCompLatency, ChangesOfLookaheadOrHqAreReportedAtTheNextBlock)
{
    Rig rig;
    rig.prepare();
    EXPECT_EQ (rig.comp.getLatencySamples(), 0);

    setPlain (rig.comp, "lookahead_ms", 5.0f);
    // Changing lookahead alone does not change the report; it is picked up when the next block is
    // processed.
    EXPECT_EQ (rig.comp.getLatencySamples(), 0);
    rig.render (480, constant (0.0f));
    EXPECT_EQ (rig.comp.getLatencySamples(), 240);

    setPlain (rig.comp, "hq", 2.0f);
    rig.render (480, constant (0.0f));
    // 240 samples of lookahead plus 4 for hq 2.
    EXPECT_EQ (rig.comp.getLatencySamples(), 244);

    setPlain (rig.comp, "lookahead_ms", 0.0f);
    setPlain (rig.comp, "hq", 0.0f);
    rig.render (480, constant (0.0f));
    EXPECT_EQ (rig.comp.getLatencySamples(), 0);
}

// Prepared again at another rate, a compressor that keeps what its last prepare built still reports
// and delays by what that rate asks for: the lookahead in samples of the new rate plus the oversampling.
TEST (QuarnelCompLatency, APrepareAtAnotherRateReportsAndDelaysForThatRate)
{
    for (const auto hq : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "hq " << hq);
        // Prepared and run at 44.1 kHz first, then prepared again at 96 kHz, where 5 ms is 480
        // samples.
        Rig rig (44100.0);
        setPlain (rig.comp, "threshold_db", 0.0f);
        setPlain (rig.comp, "lookahead_ms", 5.0f);
        setPlain (rig.comp, "hq", (float) hq);
        rig.prepare();
        rig.render (4410, sine (1000.0, 0.9f, 44100.0));

        rig.sampleRate = 96000.0;
        // sineDelaySamples indexes its reference sine from 0, so the render must also start at
        // position 0 for the phases to line up.
        rig.position = 0;
        rig.prepare();
        const auto expected = 480 + (hq == 1 ? 3 : 4);
        EXPECT_EQ (rig.comp.getLatencySamples(), expected);
        EXPECT_EQ (std::lround (sineDelaySamples (rig)), expected);
    }
}

TEST (QuarnelCompLatency, LookaheadLetsTheFirstSampleOfAStepArriveAlreadyReduced)
{
    Rig rig;
    setPlain (rig.comp, "lookahead_ms", 5.0f);
    setPlain (rig.comp, "detector_blend", 0.0f);
    rig.prepare();

    const auto step = 48000;
    // A step from 0.05 to 0.5 at sample 48000, after one second at the quiet level.
    const auto out = rig.render (step + 960, [] (int i) { return i < 48000 ? 0.05f : 0.5f; });
    const auto latency = rig.comp.getLatencySamples();
    // 5 ms at 48 kHz.
    ASSERT_EQ (latency, 240);

    EXPECT_NEAR (out[(size_t) (step - 1)], 0.05f, 1.0e-6f) << "the quiet part is left alone until the detector sees the step";
    // The output sample carrying the step's first input, at step + latency, already shows about
    // 3.68 dB of reduction.
    EXPECT_NEAR (toDb (out[(size_t) (step + latency)] / 0.5), -3.68, 0.05);
}

//==============================================================================
TEST (QuarnelCompTiming, AttackAndReleaseFollowTheThreshold)
{
    // DC 0.5, blend 0: 2 s at threshold 0, then -20, then back to 0.
    for (const auto autoRelease : { false, true })
    {
        SCOPED_TRACE (autoRelease ? "automatic release" : "fixed release");
        Rig rig;
        setPlain (rig.comp, "detector_blend", 0.0f);
        setPlain (rig.comp, "threshold_db", 0.0f);
        setPlain (rig.comp, "release_auto", autoRelease ? 1.0f : 0.0f);
        rig.prepare();

        // Two seconds at threshold 0 settle the detector on the 0.5 DC (about -6 dB) before the
        // threshold drops.
        rig.render (96000, constant (0.5f));
        setPlain (rig.comp, "threshold_db", -20.0f);
        const auto attack = rig.render (96000, constant (0.5f));

        if (! autoRelease)
        {
            // Only the fixed-release run checks the attack: 5.90 dB of reduction at sample 480, 10
            // ms after the drop.
            EXPECT_NEAR (-toDb (attack[480] / 0.5), 5.90, 0.05);
        }

        setPlain (rig.comp, "threshold_db", 0.0f);
        const auto release = rig.render (7680, constant (0.5f));
        // Sample 7200 is 150 ms after the threshold returns; the automatic release still holds
        // 7.25 dB there against 3.43 dB for the fixed one.
        EXPECT_NEAR (-toDb (release[7200] / 0.5), autoRelease ? 7.25 : 3.43, 0.05);
    }
}

//==============================================================================
TEST (QuarnelCompSidechain, TheFilterShapesWhatTheDetectorHears)
{
    {
        Rig rig;
        setPlain (rig.comp, "threshold_db", -30.0f);
        rig.prepare();
        // At -30 dB threshold the 100 Hz sine loses 11.7 dB.
        EXPECT_NEAR (sineChangeDb (rig, sine (100.0, minus10DbPeak), minus10DbPeak), -11.7, 0.05);
    }
    {
        Rig rig;
        setPlain (rig.comp, "threshold_db", -30.0f);
        setPlain (rig.comp, "sc_hp_hz", 500.0f);
        rig.prepare();
        // With a 500 Hz sidechain high-pass the same 100 Hz sine passes unchanged.
        EXPECT_NEAR (sineChangeDb (rig, sine (100.0, minus10DbPeak), minus10DbPeak), 0.0, 0.05);
    }

    struct Listen
    {
        double freqHz;
        double expectedDb;
        double tolerance;
    };

    // Listening to the sidechain puts the filtered signal on the output: half amplitude (-6.02 dB)
    // at the 500 Hz corner, about -48 dB at 125 Hz, unchanged at 2 kHz.
    for (const auto c : { Listen { 500.0, -6.02, 0.05 }, Listen { 125.0, -48.0, 1.0 }, Listen { 2000.0, 0.0, 0.1 } })
    {
        Rig rig;
        setPlain (rig.comp, "sc_hp_hz", 500.0f);
        setPlain (rig.comp, "sc_listen", 1.0f);
        setPlain (rig.comp, "lookahead_ms", 5.0f);
        rig.prepare();
        EXPECT_NEAR (sineChangeDb (rig, sine (c.freqHz, minus10DbPeak), minus10DbPeak), c.expectedDb, c.tolerance) << c.freqHz << " Hz";
    }
}

TEST (QuarnelCompSidechain, AnExternalKeyCompressesTheMainSignal)
{
    const auto quiet = 0.01f;

    {
        Rig rig;
        setPlain (rig.comp, "sc_external", 1.0f);
        rig.prepare();
        // With the sidechain bus disabled the external key is silent, so nothing is compressed.
        EXPECT_NEAR (sineChangeDb (rig, sine (1000.0, minus10DbPeak), minus10DbPeak), 0.0, 0.01) << "bus off: silence keys nothing";
    }
    {
        Rig rig (48000.0, 480, true);
        setPlain (rig.comp, "sc_external", 1.0f);
        rig.prepare();
        // A 0.01 main sine keyed by a -10 dB peak sine on the bus loses 4.97 dB.
        EXPECT_NEAR (sineChangeDb (rig, sine (1000.0, quiet), quiet, sine (1000.0, minus10DbPeak)), -4.97, 0.05);
    }
    {
        Rig rig (48000.0, 480, true);
        rig.prepare();
        // With sc_external off, the loud bus signal is ignored and the quiet main sine passes as
        // is.
        EXPECT_NEAR (sineChangeDb (rig, sine (1000.0, quiet), quiet, sine (1000.0, minus10DbPeak)), 0.0, 0.01) << "internal ignores the bus";
    }
}

//==============================================================================
TEST (QuarnelCompAudio, OutputSelectionAndEdgesOfTheBlock)
{
    {
        Rig rig;
        setPlain (rig.comp, "threshold_db", 0.0f);
        rig.comp.setDeltaListen (true);
        setPlain (rig.comp, "sc_listen", 1.0f);
        rig.prepare();
        const auto out = rig.render (4800, sine (1000.0, minus10DbPeak));
        // Delta listening and sidechain listening are both on; the output must be the silent
        // delta.
        EXPECT_LT (tailRms (out, 480), 1.0e-7) << "no reduction, no makeup: the delta is silence and wins over listening";
    }
    {
        Rig rig;
        setPlain (rig.comp, "mix", 50.0f);
        setPlain (rig.comp, "ratio", 4.0f);
        setPlain (rig.comp, "knee_db", 0.0f);
        setPlain (rig.comp, "detector_blend", 0.0f);
        rig.prepare();
        // 7.5 dB of reduction is the 10 dB over the default -20 dB threshold times (1 − 1/4); half
        // of unity plus half of 10^(−7.5/20) ≈ 0.4217 gives about 0.711, near -2.97 dB.
        const auto expected = toDb ((1.0 + std::pow (10.0, -7.5 / 20.0)) / 2.0);
        EXPECT_NEAR (sineChangeDb (rig, sine (1000.0, minus10DbPeak), minus10DbPeak), expected, 0.05) << "50 % averages both";
    }
    {
        QuarnelCompAudioProcessor unprepared;
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 3, 0.7f);
        juce::MidiBuffer midi;
        // Never prepared: the buffer must pass unchanged and no history record is written.
        unprepared.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (0, 3), 0.7f) << "an unprepared block passes untouched";
        EXPECT_EQ (unprepared.historyWriteCount(), 0u);
    }
    {
        Rig rig (48000.0, 64);
        setPlain (rig.comp, "hq", 2.0f);
        rig.prepare();
        // Prepared for 64 samples, a 300-sample block runs as 64, 64, 64, 64 and 44, giving five
        // records, the last of 300 − 256 samples.
        juce::AudioBuffer<float> buffer (3, 300);
        juce::MidiBuffer midi;
        buffer.clear();
        buffer.setSample (2, 10, 0.25f);
        buffer.setSample (0, 299, 0.5f);
        rig.comp.processBlock (buffer, midi);
        EXPECT_EQ (rig.comp.historyWriteCount(), 5u) << "a block longer than prepared runs in pieces";
        EXPECT_EQ (buffer.getSample (2, 10), 0.25f) << "an extra channel is left alone";
        EXPECT_EQ (rig.comp.levelHistory()[4].numSamples, 300 - 256);

        // A single-sample block still writes one record.
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        rig.comp.processBlock (one, midi);
        EXPECT_EQ (rig.comp.historyWriteCount(), 6u);
        EXPECT_EQ (rig.comp.levelHistory()[5].numSamples, 1);
        EXPECT_EQ (rig.comp.levelHistory()[5].inputDb, -100.0f) << "silence meters -100 dB";

        // A zero-sample block writes nothing.
        juce::AudioBuffer<float> empty (2, 0);
        rig.comp.processBlock (empty, midi);
        EXPECT_EQ (rig.comp.historyWriteCount(), 6u) << "an empty block writes no record";
    }
}

TEST (QuarnelCompAudio, InTheChainAValueChangedBetweenBlocksActsAtTheNextBlock)
{
    TestChain chain;
    const auto source = chain.newestSource (compSlot);
    // The processor reads parameters from the chain's source rather than its own.
    QuarnelCompAudioProcessor comp (false, source.get());
    comp.setRateAndBufferSizeDetails (48000.0, 480);
    comp.prepareToPlay (48000.0, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const auto signal = sine (1000.0, minus10DbPeak);
    int position = 0;

    // Whether a block of the sine came out untouched from sample first on.
    const auto blockPassesUntouched = [&] (int first)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (ch, i, signal (position + i));

        comp.processBlock (buffer, midi);
        auto untouched = true;

        // Exact float equality, so untouched means bit-identical to the input sine.
        for (int i = first; i < 480; ++i)
            untouched = untouched && buffer.getSample (0, i) == signal (position + i);

        position += 480;
        return untouched;
    };

    // Twenty blocks of the sine at the default settings must all be changed.
    for (int block = 0; block < 20; ++block)
        ASSERT_FALSE (blockPassesUntouched (0)) << "the defaults compress this sine";

    // The block that takes a changed mix moves to it, reaching it on its last sample.
    for (const auto& [mix, untouched] : { std::pair { 0.0f, true }, std::pair { 100.0f, false }, std::pair { 0.0f, true } })
    {
        setPlain (comp, "mix", mix);
        EXPECT_EQ (blockPassesUntouched (479), untouched) << "mix " << mix;
        EXPECT_EQ (blockPassesUntouched (0), untouched) << "mix " << mix << ", the block after";
    }
}

TEST (QuarnelCompAudio, ANonFiniteBlockLeavesTheOutputFinite)
{
    for (const auto hq : { 0.0f, 1.0f, 2.0f })
    {
        Rig rig;
        setPlain (rig.comp, "lookahead_ms", 0.0f);
        setPlain (rig.comp, "color_amount", 50.0f);
        setPlain (rig.comp, "hq", hq);
        rig.prepare();

        rig.render (4800, sine (1000.0, minus10DbPeak));
        // Every third sample is NaN and the rest are +infinity, for one block.
        rig.render (480, [] (int i) { return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity(); });
        const auto after = rig.render (9600, sine (1000.0, minus10DbPeak));

        for (const auto x : after)
            ASSERT_TRUE (std::isfinite (x)) << "hq " << hq;

        // After the bad block the sine must come through again at a real level, not stay muted.
        EXPECT_GT (tailRms (after, 480), 0.1) << "hq " << hq;
        EXPECT_TRUE (std::isfinite (rig.comp.inputLevelDb()));
        EXPECT_TRUE (std::isfinite (rig.comp.saturationDb()));
    }

    // Finite input is unchanged to the bit: with nothing to do the processor is transparent.
    Rig rig;
    setPlain (rig.comp, "threshold_db", 0.0f);
    rig.prepare();
    const auto signal = sine (1000.0, 0.1f);
    const auto out = rig.render (960, signal);

    for (int i = 0; i < 960; ++i)
        ASSERT_EQ (out[(size_t) i], signal (i));
}

TEST (QuarnelCompAudio, MetersAndHistoryDescribeTheBlock)
{
    Rig rig;
    rig.prepare();
    EXPECT_EQ (rig.comp.historySampleRate(), 48000.0);
    rig.render (48000, sine (1000.0, minus10DbPeak));

    const auto written = rig.comp.historyWriteCount();
    // 48000 samples in blocks of 480 give 100 records.
    EXPECT_EQ (written, 100u);
    // The newest record sits at (written − 1) masked by historySize − 1, an index that needs
    // historySize to be a power of two.
    const auto& last = rig.comp.levelHistory()[(size_t) ((written - 1) & (QuarnelCompAudioProcessor::historySize - 1))];
    // The input meter reads the sine's peak (-10 dB), not its RMS.
    EXPECT_NEAR (last.inputDb, -10.0f, 0.01f);
    EXPECT_EQ (last.inputDb, rig.comp.inputLevelDb());
    EXPECT_EQ (last.outputDb, rig.comp.outputLevelDb());
    EXPECT_NEAR (rig.comp.gainReductionDb(), 4.97f, 0.5f);
    EXPECT_EQ (last.gainReductionDb, rig.comp.gainReductionDb());
    EXPECT_EQ (last.detectorDb, rig.comp.detectorLevelDb());
    EXPECT_EQ (last.numSamples, 480);
    EXPECT_EQ (rig.comp.saturationDb(), -120.0f) << "no colour, no saturation";

    // Preparing again resets the meters to -100 dB input and no reduction but keeps the history
    // count.
    rig.prepare();
    EXPECT_EQ (rig.comp.inputLevelDb(), -100.0f);
    EXPECT_EQ (rig.comp.gainReductionDb(), 0.0f);
    EXPECT_EQ (rig.comp.historyWriteCount(), written) << "prepare keeps the history";
}

//==============================================================================
TEST (QuarnelCompState, RoundTripsInBothModesAndAcross)
{
    QuarnelCompAudioProcessor own;
    setPlain (own, "ratio", 8.0f);
    setPlain (own, "style", 2.0f);
    setPlain (own, "sc_hp_hz", 250.0f);

    // Saved state: a QuarnelComp tree with version 1 and a single PARAMETERS child holding every
    // parameter.
    const auto saved = stateOf (own);
    const auto tree = treeOf (saved);
    ASSERT_TRUE (tree.hasType ("QuarnelComp"));
    EXPECT_EQ ((int) tree.getProperty ("version"), 1);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PARAMETERS");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), numParameters);

    TestChain chain;
    const auto source = chain.newestSource (compSlot);
    QuarnelCompAudioProcessor inChain (false, source.get());
    // State saved by an owning processor loads into the chain and back out to another owning one,
    // with changed and default values intact both ways.
    load (inChain, saved);

    QuarnelCompAudioProcessor back;
    load (back, stateOf (inChain));

    for (auto* comp : { &inChain, &back })
    {
        EXPECT_FLOAT_EQ (readPlain (*comp, "ratio"), 8.0f);
        EXPECT_FLOAT_EQ (readPlain (*comp, "style"), 2.0f);
        EXPECT_FLOAT_EQ (readPlain (*comp, "sc_hp_hz"), 250.0f);
        EXPECT_FLOAT_EQ (readPlain (*comp, "threshold_db"), -20.0f);
    }

    // Both instances must now save equivalent trees.
    EXPECT_TRUE (treeOf (stateOf (inChain)).isEquivalentTo (treeOf (stateOf (back))));
}

TEST (QuarnelCompState, RefusedStatesChangeNothingInTheChainAndRestoreDefaultsOnItsOwn)
{
    QuarnelCompAudioProcessor donor;
    setPlain (donor, "ratio", 8.0f);
    const auto good = treeOf (stateOf (donor));

    const auto edited = [&good] (auto edit)
    {
        auto tree = good.createCopy();
        edit (tree);
        return blobOf (tree);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    // Wrong version, no version, no parameters, another root type, non-XML bytes and an empty
    // block must each be refused.
    const Case cases[] = {
        { "version 2", edited ([] (juce::ValueTree& t) { t.setProperty ("version", 2, nullptr); }) },
        { "no version", edited ([] (juce::ValueTree& t) { t.removeProperty ("version", nullptr); }) },
        { "no parameters", edited ([] (juce::ValueTree& t) { t.removeAllChildren (nullptr); }) },
        { "QuarnelDeEss", blobOf ([&] { juce::ValueTree t ("QuarnelDeEss"); t.copyPropertiesAndChildrenFrom (good, nullptr); return t; }()) },
        { "garbage", juce::MemoryBlock ("garbage!garbage!", 16) },
        { "empty", juce::MemoryBlock() },
    };

    TestChain chain;
    const auto source = chain.newestSource (compSlot);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuarnelCompAudioProcessor own;
        QuarnelCompAudioProcessor inChain (false, source.get());

        for (auto* comp : { &own, &inChain })
        {
            setPlain (*comp, "threshold_db", -33.0f);
            setPlain (*comp, "mix", 40.0f);
        }

        // Flipping A/B on the owning processor leaves steps in its undo history, which the refused
        // load must clear.
        own.toggleAB();
        const auto chainValues = source->parameterState();

        load (inChain, c.blob);
        // In the chain a refused state leaves the source's values exactly as they were.
        EXPECT_TRUE (source->parameterState().isEquivalentTo (chainValues));

        load (own, c.blob);
        // On its own a refused state restores defaults, seen both through the raw handle and
        // through the parameter object.
        EXPECT_FLOAT_EQ (readPlain (own, "threshold_db"), -20.0f);
        EXPECT_FLOAT_EQ (readPlain (own, "mix"), 100.0f);
        EXPECT_FLOAT_EQ (own.findParameter ("threshold_db")->convertFrom0to1 (own.findParameter ("threshold_db")->getValue()), -20.0f);
        EXPECT_FALSE (own.undoManager()->canUndo());
    }

    QuarnelCompAudioProcessor textVersion;
    // A version stored as the text "1" is still accepted.
    load (textVersion, edited ([] (juce::ValueTree& t) { t.setProperty ("version", "1", nullptr); }));
    EXPECT_FLOAT_EQ (readPlain (textVersion, "ratio"), 8.0f);
}

TEST (QuarnelCompAb, OwnModeFlipsAndCopiesAsUndoableSteps)
{
    QuarnelCompAudioProcessor comp;
    auto& undo = *comp.undoManager();
    setPlain (comp, "ratio", 5.0f);

    // The first flip to B applies no values, so ratio stays 5.
    comp.toggleAB();
    EXPECT_FALSE (comp.isAActive());
    EXPECT_FLOAT_EQ (readPlain (comp, "ratio"), 5.0f) << "the first flip applies nothing";

    setPlain (comp, "ratio", 2.0f);
    // One undo returns to A with ratio 5.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (comp.isAActive());
    EXPECT_FLOAT_EQ (readPlain (comp, "ratio"), 5.0f);

    comp.toggleAB();
    setPlain (comp, "ratio", 7.0f);
    // A copy while B is active writes B's values into A and stays on B.
    comp.copyAB();
    EXPECT_FALSE (comp.isAActive()) << "a copy does not flip";
    comp.toggleAB();
    EXPECT_FLOAT_EQ (readPlain (comp, "ratio"), 7.0f) << "the copy while B was active wrote A";

    // After two undos, flipping shows A back at ratio 5.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    comp.toggleAB();
    EXPECT_FLOAT_EQ (readPlain (comp, "ratio"), 5.0f) << "undoing the copy put A back";
}

TEST (QuarnelCompAb, ChainModeFlipsOnTheSlotsSides)
{
    TestChain chain;
    const auto source = chain.newestSource (compSlot);
    QuarnelCompAudioProcessor comp (false, source.get());
    setPlain (comp, "ratio", 5.0f);
    const auto before = source->parameterState();

    // In the chain the first flip leaves the source's values untouched.
    comp.toggleAB();
    EXPECT_FALSE (comp.isAActive());
    EXPECT_TRUE (source->parameterState().isEquivalentTo (before)) << "the first flip is silent";

    setPlain (comp, "ratio", 2.0f);
    comp.copyAB();
    comp.toggleAB();
    EXPECT_TRUE (comp.isAActive());
    EXPECT_FLOAT_EQ (readPlain (comp, "ratio"), 2.0f) << "the copy while B was active wrote A";
}

TEST (QuarnelCompDirectory, AnInstanceOnItsOwnRegistersAndTakesItsTrackName)
{
    // Entry count before, so the test holds whatever other instances are registered.
    const auto before = compInstanceDirectory().snapshot().size();
    {
        // Constructed with true, the instance registers with a non-null id and takes its name from
        // updateTrackProperties.
        QuarnelCompAudioProcessor comp (true);
        ASSERT_FALSE (comp.instanceId().isNull());
        juce::AudioProcessor::TrackProperties properties;
        properties.name = "Drums";
        comp.updateTrackProperties (properties);
        const auto entries = compInstanceDirectory().snapshot();
        ASSERT_EQ (entries.size(), before + 1);
        EXPECT_EQ (entries.back().trackName, "Drums");
        EXPECT_EQ (entries.back().processor, &comp);

        QuarnelCompAudioProcessor unregistered;
        // A default-constructed processor does not register.
        EXPECT_TRUE (unregistered.instanceId().isNull());
    }
    // Leaving the scope destroys the instance and its entry goes away.
    EXPECT_EQ (compInstanceDirectory().snapshot().size(), before);
}
} // namespace
} // namespace qn::comp

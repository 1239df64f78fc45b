/*
 * Loads the plug-in, adds a module to its chain, powers De-Ess 1 and switches EQ 1 off, then sets
 * De-Ess through host parameters and measures the output. DeEssThroughHost prepares the plug-in on
 * every render and records the latency it reports. toneGainsDb sums sines into both channels,
 * renders them, and fits each tone's amplitude over the second half by least squares. The tests
 * cover an impulse's timing, band reduction, the exact dry path and output gain, and a synthetic
 * voice with noise bursts.
 */
#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using qn::test::PluginHost;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Amplitude of a tone of known frequency in one channel, by a least-squares fit of sine and cosine. */
double toneAmplitude (const juce::AudioBuffer<float>& signal, int channel, double hz, double rate, int start, int count)
{
    // These are the normal equations for fitting y ≈ a*sin + b*cos; solving the 2x2 system gives a
    // and b, and their hypotenuse is the amplitude. Unlike a single DFT bin, the window need not
    // hold whole cycles. A count of 0 makes det zero and the result NaN.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (int n = start; n < start + count; ++n)
    {
        const auto w = 2.0 * pi * hz * n / rate;
        const auto s = std::sin (w), c = std::cos (w);
        const auto y = (double) signal.getSample (channel, n);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

/** A loaded plug-in whose chain holds "De-Ess 1" live and powered (the EQ off), set through host parameters. */
struct DeEssThroughHost
{
    explicit DeEssThroughHost (double sampleRate = 48000.0) : rate (sampleRate), plugin (PluginHost::load (sampleRate, 512))
    {
        if (plugin == nullptr)
            return;

        // The module is added before the names are collected, so the map holds the names present
        // after the addition.
        PluginHost::addToChain (*plugin, 2);

        for (auto* parameter : plugin->getParameters())
            byName[parameter->getName (1024)] = parameter;

        setNormalised ("De-Ess 1: Power", 1.0f);
        setNormalised ("EQ 1: Power", 0.0f);
    }

    void setNormalised (const juce::String& name, float value)
    {
        auto* parameter = byName[name];
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    // The id gives the plain-to-normalised mapping and the name gives the host name; this helper
    // does not look the name up from the layout.
    void set (const juce::String& id, const juce::String& name, float plain) { setNormalised ("De-Ess 1: " + name, layout.normalised (id, plain)); }

    /** Prepares and renders the input after the chain settled from its state load. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        // Latency is read just after prepare, so it reflects the settings in place at that
        // prepare.
        PluginHost::prepare (*plugin, rate, 512);
        latency = plugin->getLatencySamples();
        auto output = PluginHost::render (*plugin, input, 512);
        plugin->releaseResources();
        return output;
    }

    /** Gain in dB of each listed tone of a stereo mix of sines (amplitude, Hz), measured in the second half. */
    std::vector<double> toneGainsDb (const std::vector<std::pair<double, double>>& tones, int length = 96000)
    {
        // All tones are summed into one signal that is copied to both channels. With the default
        // 96000 samples, the fit uses the last 48000.
        juce::AudioBuffer<float> input (2, length);

        for (int n = 0; n < length; ++n)
        {
            double x = 0.0;

            for (const auto& [amplitude, hz] : tones)
                x += amplitude * std::sin (2.0 * pi * hz * n / rate);

            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, n, (float) x);
        }

        const auto output = render (input);
        std::vector<double> gains;

        for (const auto& [amplitude, hz] : tones)
            gains.push_back (20.0 * std::log10 (toneAmplitude (output, 0, hz, rate, length / 2, length / 2) / amplitude));

        return gains;
    }

    double rate;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    qn::test::ModuleLayout layout { 2 };
    int latency = -1;
};

const double minus12 = std::pow (10.0, -12.0 / 20.0);

TEST (DeEssThroughHost, ReportsItsLookaheadAndAnImpulseArrivesExactlyThen)
{
    // 12 ms is 576 samples at 48 kHz and 529.2 at 44.1 kHz, which is expected as 529. Zero
    // lookahead must report no latency.
    for (const auto& [sampleRate, lookaheadMs, expected] : { std::tuple { 48000.0, 12.0f, 576 }, { 44100.0, 12.0f, 529 }, { 48000.0, 0.0f, 0 } })
    {
        DeEssThroughHost host (sampleRate);
        ASSERT_NE (host.plugin, nullptr);
        host.set ("lookahead_ms", "Lookahead", lookaheadMs);

        juce::AudioBuffer<float> input (2, 48000);
        input.clear();
        // The impulse comes well after the start-up fade. The two channels carry opposite signs,
        // so a swapped or summed channel would show.
        const int at = 30000;
        input.setSample (0, at, 0.5f);
        input.setSample (1, at, -0.5f);
        const auto output = host.render (input);
        EXPECT_EQ (host.latency, expected) << sampleRate << " Hz, " << lookaheadMs << " ms";
        EXPECT_NEAR (output.getSample (0, at + expected), 0.5f, 1.0e-6f) << sampleRate;
        EXPECT_NEAR (output.getSample (1, at + expected), -0.5f, 1.0e-6f) << sampleRate;
        // The window starts 100 samples before the impulse and ends just before its delayed
        // position: a count of expected + 100 ends at at + expected - 1.
        EXPECT_LT (output.getMagnitude (0, at - 100, expected + 100), 1.0e-6f) << "nothing before the latency";
    }
}

TEST (DeEssThroughHost, FullBandReducesASixKilohertzToneByTheRangeWideOrPartlySplit)
{
    {
        DeEssThroughHost host;
        // The later case table names detect mode 1 FullBand and band mode 1 Wide.
        host.set ("detect_mode", "Detect Mode", 1.0f);
        host.set ("band_mode", "Band Mode", 1.0f);
        const auto gains = host.toneGainsDb ({ { minus12, 6000.0 }, { 0.01, 500.0 } });
        EXPECT_NEAR (gains[0], -12.0, 0.005);
        EXPECT_NEAR (gains[1], -12.0, 0.005) << "Wide lowers everything";

        // The same host is reused; the new range takes effect at the next render's prepare, and
        // the cut follows it to 6 dB.
        host.set ("range_db", "Range", 6.0f);
        EXPECT_NEAR (host.toneGainsDb ({ { minus12, 6000.0 } })[0], -6.0, 0.005);
    }

    {
        DeEssThroughHost host;
        host.set ("detect_mode", "Detect Mode", 1.0f);
        const auto gains = host.toneGainsDb ({ { minus12, 6000.0 }, { 0.01, 500.0 } });
        EXPECT_NEAR (gains[0], -6.07, 0.01) << "Split is not a clean band cut";
        EXPECT_NEAR (gains[1], 0.0, 0.05) << "Split leaves 500 Hz";
    }
}

TEST (DeEssThroughHost, VoiceDetectionLeavesSteadyTonesAlone)
{
    for (const auto hz : { 1000.0, 6000.0 })
    {
        DeEssThroughHost host;
        // With default detection, a steady tone at 1 kHz or at 6 kHz must pass within 0.05 dB.
        EXPECT_NEAR (host.toneGainsDb ({ { minus12, hz } })[0], 0.0, 0.05) << hz;
    }
}

TEST (DeEssThroughHost, MixZeroIsTheDelayedInputAndOutputGainIsExact)
{
    DeEssThroughHost host;
    host.set ("detect_mode", "Detect Mode", 1.0f);
    host.set ("mix", "Mix", 0.0f);

    juce::AudioBuffer<float> input (2, 48000);

    for (int n = 0; n < input.getNumSamples(); ++n)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, n, (float) (minus12 * std::sin (2.0 * pi * (6000.0 + 500.0 * ch) * n / 48000.0)));

    const auto output = host.render (input);
    ASSERT_EQ (host.latency, 576);

    // From sample 24000 on, every sample must equal the input 576 samples earlier, within 1e-6.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 24000; n < input.getNumSamples(); ++n)
            ASSERT_NEAR (output.getSample (ch, n), input.getSample (ch, n - 576), 1.0e-6f) << ch << " at " << n;

    host.set ("mix", "Mix", 1.0f);
    host.set ("output_db", "Output", 6.0f);
    // A 0 dB threshold with a 0.01 (-40 dBFS) tone leaves only the +6 dB output gain to measure.
    host.set ("threshold_db", "Threshold", 0.0f);
    EXPECT_NEAR (host.toneGainsDb ({ { 0.01, 6000.0 } })[0], 6.0, 0.005);
}

/** A 150 Hz voice (20 harmonics at 1/k, the fundamental at -30 dBFS) for 300 ms, then 100 ms of 5..9 kHz noise at -22 dBFS RMS, over
    and over; the noise is a sum of sines at random frequencies and phases, the same for every seed.
*/
struct SibilantSignal
{
    // A period of 19200 samples is 400 ms at 48 kHz: 14400 samples of voice followed by a
    // 4800-sample burst. Six periods give 115200 samples.
    static constexpr int period = 19200, burst = 4800, length = 6 * period;

    explicit SibilantSignal (bool withBursts) : signal (2, length)
    {
        // The fixed seed makes every construction produce the same partials, so both signals and
        // every run share the same noise.
        juce::Random random (32);
        std::vector<std::pair<double, double>> partials (200);

        for (auto& [hz, phase] : partials)
        {
            hz = 5000.0 + 4000.0 * random.nextDouble();
            phase = 2.0 * pi * random.nextDouble();
        }

        // A louder voice raises the spectral reference below the band so far that "Voice" never fires.
        const auto voiceAmplitude = std::pow (10.0, -30.0 / 20.0);
        // A unit sine has a mean power of 1/2, so 200 random-phase partials sum to about 100 in
        // power. Dividing by sqrt(100) and scaling by 10^(-22/20) puts the sum near -22 dBFS RMS.
        const auto noiseScale = std::pow (10.0, -22.0 / 20.0) / std::sqrt (partials.size() / 2.0);

        for (int n = 0; n < length; ++n)
        {
            double x = 0.0;

            // The voice fills the samples outside the bursts. Burst samples hold the noise, or
            // silence when withBursts is false.
            if (! isBurst (n))
                for (int k = 1; k <= 20; ++k)
                    x += voiceAmplitude / k * std::sin (2.0 * pi * 150.0 * k * n / 48000.0);
            else if (withBursts)
                for (const auto& [hz, phase] : partials)
                    x += noiseScale * std::sin (2.0 * pi * hz * n / 48000.0 + phase);

            signal.setSample (0, n, (float) x);
            signal.setSample (1, n, (float) x);
        }
    }

    // True for the last 4800 samples of each period; for example, n from 14400 to 19199 in the
    // first one.
    static bool isBurst (int n) { return n % period >= period - burst; }

    /** RMS in dB of channel 0 over the bursts or the voice stretches (20 ms in from their edges) after the
        first period, read `delay` samples later.
    */
    static double levelDb (const juce::AudioBuffer<float>& audio, bool bursts, int delay)
    {
        double sum = 0.0;
        int count = 0;

        // Covers periods 1 to 4, since start + 2*period must stay within length (start at most
        // 76800). This keeps n + delay inside the buffer for any delay up to one period.
        for (int start = period; start + 2 * period <= length; start += period)
        {
            // Voice windows drop 960 samples (20 ms) at each end, while burst windows take the
            // whole 4800-sample burst.
            const auto from = bursts ? start + period - burst : start + 960;
            const auto to = bursts ? start + period : start + period - burst - 960;

            for (int n = from; n < to; ++n)
            {
                const auto y = (double) audio.getSample (0, n + delay);
                sum += y * y;
                ++count;
            }
        }

        // Mean square converted to dB, so differences between calls are power ratios in dB.
        return 10.0 * std::log10 (sum / count);
    }

    juce::AudioBuffer<float> signal;
};

TEST (DeEssThroughHost, SibilantBurstsAreReducedAndTheVoiceAloneIsNot)
{
    struct Case
    {
        float detectMode, bandMode;
        const char* name;
        double burstDropDb, voiceChangeDb;
    };

    // Measured on this signal: the bursts' level decides "FullBand", their spectrum against the voice's
    // "Voice"; "Wide" lowers the voice after each burst while the slow envelope holds.
    const Case cases[] = {
        { 1.0f, 1.0f, "FullBand + Wide", 12.0, -7.28 },
        { 1.0f, 0.0f, "FullBand + Split", 2.56, 0.0 },
        { 0.0f, 0.0f, "Voice + Split", 0.18, 0.0 },
        { 0.0f, 1.0f, "Voice + Wide", 0.36, -1.64 },
    };

    const SibilantSignal sibilant (true), voiceOnly (false);

    for (const auto& c : cases)
    {
        DeEssThroughHost host;
        host.set ("detect_mode", "Detect Mode", c.detectMode);
        host.set ("band_mode", "Band Mode", c.bandMode);

        const auto alone = host.render (voiceOnly.signal);
        ASSERT_EQ (host.latency, 576);

        // With no bursts, the output from the second period on must be the input delayed by
        // exactly 576 samples, in every mode.
        for (int n = SibilantSignal::period; n < SibilantSignal::length - 576; ++n)
            ASSERT_NEAR (alone.getSample (0, n + 576), voiceOnly.signal.getSample (0, n), 1.0e-6f) << c.name << ": the voice alone is never reduced";

        const auto output = host.render (sibilant.signal);
        // Input levels are read with no delay and output levels 576 samples later, so both cover
        // the same stretch of signal. A positive burstDrop means reduction, and a negative
        // voiceChange means the voice got quieter.
        const auto burstDrop = SibilantSignal::levelDb (sibilant.signal, true, 0) - SibilantSignal::levelDb (output, true, 576);
        const auto voiceChange = SibilantSignal::levelDb (output, false, 576) - SibilantSignal::levelDb (sibilant.signal, false, 0);
        EXPECT_NEAR (burstDrop, c.burstDropDb, 0.03) << c.name;
        EXPECT_NEAR (voiceChange, c.voiceChangeDb, 0.03) << c.name;
    }
}

} // namespace

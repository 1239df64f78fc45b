/*
 * Loads the plug-in through a test host, powers its Color slot and switches the EQ slot off, then
 * sets Color through its host-visible parameters and measures the rendered audio. ColorThroughHost
 * maps each host parameter's display name to the parameter once. Its set method turns a
 * module-local id and plain value into the normalised value through ModuleLayout before writing
 * it. Each test case builds a fresh host and renders a test signal. The tests check latency
 * against an impulse's phase delay, harmonic levels from single-bin DFTs, the drive's level rise,
 * and K-weighted loudness under auto gain.
 */
#include "modules/color/ColorParameterDescriptor.h"
#include "modules/color/ColorPresets.h"
#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <map>

using qn::test::PluginHost;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** A loaded plug-in whose factory chain has its Color slot on (the EQ off), set as a host sets it. */
struct ColorThroughHost
{
    // The load can return null; the constructor then stops early, and every test asserts on plugin
    // before using it.
    explicit ColorThroughHost (double sampleRate = 48000.0) : rate (sampleRate), plugin (PluginHost::load (sampleRate, 512))
    {
        if (plugin == nullptr)
            return;

        // Keys are full host names, such as "Color 1: Power", so each lookup must match them
        // exactly.
        for (auto* parameter : plugin->getParameters())
            byName[parameter->getName (1024)] = parameter;

        setNormalised ("Color 1: Power", 1.0f);
        setNormalised ("EQ 1: Power", 0.0f);
    }

    void setNormalised (const juce::String& name, float value)
    {
        // For an unknown name, operator[] inserts a null entry, which the assertion then reports
        // together with the name. ASSERT_NE inside a void helper returns from the helper only, not
        // from the test.
        auto* parameter = byName[name];
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    void set (const juce::String& id, float plain)
    {
        // The parameter's own name, prefixed with the slot, gives the host name; the same layout
        // maps the plain value into 0..1.
        auto* own = layout.tree.getParameter (id);
        ASSERT_NE (own, nullptr) << id;
        setNormalised ("Color 1: " + own->getName (1024), layout.normalised (id, plain));
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        // Preparing before each render starts every render from the same state. Latency is read
        // after the render, so it matches the settings the audio was produced with.
        // releaseResources lets the next render prepare again.
        PluginHost::prepare (*plugin, rate, 512);
        auto output = PluginHost::render (*plugin, input, 512);
        latency = plugin->getLatencySamples();
        plugin->releaseResources();
        return output;
    }

    double rate;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    qn::test::ModuleLayout layout { 5 };
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    // Stays -1 until the first render, so a read before that gives a value no plug-in reports.
    int latency = -1;
};

// Both channels are the same sine and dbfs is its peak level; for example, -12 gives an amplitude
// of 10^(-12/20), about 0.251.
juce::AudioBuffer<float> sine (double hz, double dbfs, double rate, int length)
{
    juce::AudioBuffer<float> b (2, length);
    const auto amplitude = std::pow (10.0, dbfs / 20.0);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * hz * i / rate)));

    return b;
}

/** Amplitudes of harmonics 1..5 of 1 kHz over the last half second at 48 kHz (whole cycles). */
std::array<double, 6> harmonicsOf (const juce::AudioBuffer<float>& b)
{
    std::array<double, 6> h {};
    // 24000 samples at 48 kHz is 0.5 s, exactly 500 cycles of 1 kHz, so each harmonic spans whole
    // cycles and the bins don't leak into each other. The buffer must hold at least 24000 samples.
    const int count = 24000, from = b.getNumSamples() - count;

    for (int n = 1; n <= 5; ++n)
    {
        double re = 0.0, im = 0.0;

        for (int k = from; k < from + count; ++k)
        {
            // The phase is taken from the absolute sample index k, but only the magnitude is kept,
            // so the time reference drops out.
            const auto w = 2.0 * pi * 1000.0 * n * k / 48000.0;
            re += b.getSample (0, k) * std::cos (w);
            im += b.getSample (0, k) * std::sin (w);
        }

        // Scaling by 2/count turns the correlation into peak amplitude, since a sine of amplitude
        // A sums to A*count/2. Entry 0 stays zero.
        h[(size_t) n] = 2.0 * std::sqrt (re * re + im * im) / count;
    }

    return h;
}

double db (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// This is a plain ratio, not dB: the root-sum-square of harmonics 2..5 over the fundamental. A
// silent output makes h[1] zero and the result infinite or NaN.
double thd (const std::array<double, 6>& h)
{
    return std::sqrt (h[2] * h[2] + h[3] * h[3] + h[4] * h[4] + h[5] * h[5]) / h[1];
}

/** The K-weighted mean power of channel 0 over [from, end), with the standard's two 48 kHz sections. */
double kWeightedPower (const juce::AudioBuffer<float>& b, int from)
{
    // A transposed direct-form II biquad: s1 and s2 carry state from one sample to the next, so
    // each Section must see the samples in order.
    struct Section
    {
        double b0, b1, b2, a1, a2, s1 = 0.0, s2 = 0.0;

        double run (double x)
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The shelf feeds the high-pass. Both run from sample 0, so their start-up transients have
    // died away before from.
    Section shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Section highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    double sum = 0.0;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto k = highPass.run (shelf.run (b.getSample (0, i)));

        if (i >= from)
            sum += k * k;
    }

    // Mean square from from to the end of the buffer; from must be less than the length.
    return sum / (b.getNumSamples() - from);
}

// For each rate, with bypass off and then on, an impulse placed after the power fade must show a
// low-frequency delay equal to the reported latency. That latency must be positive and at most 1
// ms.
TEST (ColorHost, LatencyIsAnImpulsesDelayAtMostOneMillisecondAndBypassIsTheDelayedInput)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto bypass : { false, true })
        {
            ColorThroughHost host (rate);
            ASSERT_NE (host.plugin, nullptr);
            host.set ("bypass", bypass ? 1.0f : 0.0f);
            host.set ("mix", 0.0f); // the oversampled path alone, without the saturators' own filters

            // At 48 kHz this is 4800 samples, giving a 9600-sample buffer.
            const int at = (int) rate / 10; // after the power fade
            juce::AudioBuffer<float> input (2, at * 2);
            input.clear();
            for (int c = 0; c < 2; ++c)
                input.setSample (c, at, 0.25f);

            const auto output = host.render (input);

            // The impulse response's delay at a low frequency, where the half-band filters are flat (their
            // response peaks a sample later at some rates: the filters' shape, not a delay).
            double re = 0.0, im = 0.0;
            // Takes the phase of the response's DFT at 200 Hz, with time counted from the impulse.
            // A delay of d samples gives a phase of -w*d, so -atan2/w recovers d. At 48 kHz, w is
            // about 0.02618, and a 20-sample delay gives a phase of about -0.524.
            const auto w = 2.0 * pi * 200.0 / rate;
            for (int i = at; i < output.getNumSamples(); ++i)
            {
                re += output.getSample (0, i) * std::cos (w * (i - at));
                im -= output.getSample (0, i) * std::sin (w * (i - at));
            }
            const auto delay = -std::atan2 (im, re) / w;

            EXPECT_NEAR (delay, host.latency, 0.5) << rate << (bypass ? " bypassed" : "");

            EXPECT_GT (host.latency, 0) << rate;
            // The bound is 1 ms of samples, for example 48 at 48 kHz.
            EXPECT_LE (host.latency, rate / 1000.0) << rate;

            if (bypass)
            {
                // When bypassed, the right channel must hold exactly the impulse's value at the
                // latency and exactly zero everywhere before and after it.
                EXPECT_EQ (output.getSample (1, at + host.latency), 0.25f) << rate;
                EXPECT_EQ (output.getMagnitude (1, 0, at + host.latency), 0.0f) << rate;
                EXPECT_EQ (output.getMagnitude (1, at + host.latency + 1, output.getNumSamples() - at - host.latency - 1), 0.0f) << rate;
            }
        }
    }
}

TEST (ColorHost, StylesShowTheirHarmonicsRiseWithDriveAndCompensationTakesOutTheRise)
{
    const double drives[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };
    // The full-drive rise in dB for each style, indexed in the same order as names.
    const double fullRiseDb[] = { 4.0, 7.0, 3.0 };
    const char* names[] = { "Preamp", "Tube", "Tape" };

    for (int style = 0; style < 3; ++style)
    {
        // Starting at -1 lets the first drive's THD, which is never negative, pass the strictly
        // rising check.
        double lastThd = -1.0;

        for (const auto drive : drives)
        {
            // Each drive is rendered twice with fresh hosts: on with compensation and off without
            // it. THD and the harmonic checks use on.
            std::array<double, 6> on {}, off {};

            for (const auto compensate : { true, false })
            {
                ColorThroughHost host;
                ASSERT_NE (host.plugin, nullptr);
                host.set ("style", (float) style);
                host.set ("drive", (float) drive);
                host.set ("compensate", compensate ? 1.0f : 0.0f);
                (compensate ? on : off) = harmonicsOf (host.render (sine (1000.0, -12.0, 48000.0, 48000)));
            }

            const auto trace = juce::String (names[style]) + " drive " + juce::String (drive);
            const auto distortion = thd (on);
            EXPECT_GT (distortion, lastThd) << trace;
            lastThd = distortion;

            // For style 2, the larger of H2 and H4 must sit 60 dB below H3. The other styles must
            // show H2 above -80 dB relative to the fundamental once drive is non-zero.
            if (style == 2)
            {
                EXPECT_LT (db (std::max (on[2], on[4]) / on[3]), -60.0) << trace;
            }
            else if (drive > 0.0)
            {
                EXPECT_GT (db (on[2] / on[1]), -80.0) << trace;
            }

            // Only drives 0, 0.25 and 1 have exact rises: 0 dB, 1 dB and the style's full rise. A
            // value of -1 marks 0.5 and 0.75, which need only exceed 1 dB. The exact comparisons
            // hold because drive comes straight from the literal array.
            const auto expectedRise = drive == 0.0 ? 0.0 : (drive == 0.25 ? 1.0 : (drive == 1.0 ? fullRiseDb[style] : -1.0));
            // The uncompensated fundamental over the compensated one gives the level that
            // compensation takes out.
            const auto rise = db (off[1] / on[1]);
            if (expectedRise >= 0.0)
            {
                EXPECT_NEAR (rise, expectedRise, 0.01) << trace;
            }
            else
            {
                EXPECT_GT (rise, 1.0) << trace;
            }

            std::cout << trace << ": THD " << db (distortion) << " dB, H2 " << db (on[2] / on[1]) << " dB, H3 " << db (on[3] / on[1])
                      << " dB, rise " << rise << " dB\n";
        }
    }
}

// Preamp at full drive without compensation raises the level, and auto gain must bring the
// K-weighted loudness back to the input's within 0.3 dB. A +6 dB output gain must then add 6 dB on
// top.
TEST (ColorHost, AutoGainMatchesTheInputsLoudnessAndOutputGainAddsAfterIt)
{
    const auto input = sine (1000.0, -12.0, 48000.0, 3 * 48000);
    // Measures from 2.5 s (120000 samples) to the end of the 3 s buffer, leaving time for the fade
    // and the level detection to settle. Latency is ignored because a steady sine's mean power
    // does not depend on the shift.
    const auto inputPower = kWeightedPower (input, 2 * 48000 + 24000);
    std::array<double, 2> outputPower {};

    for (int i = 0; i < 2; ++i)
    {
        ColorThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("style", 0.0f);
        host.set ("drive", 1.0f);
        host.set ("compensate", 0.0f);
        host.set ("autoGain", 1.0f);
        host.set ("outputDb", i == 0 ? 0.0f : 6.0f);
        outputPower[(size_t) i] = kWeightedPower (host.render (input), 2 * 48000 + 24000);
    }

    // Power ratios take 10*log10, so the +6 dB output gain should read as 6.0.
    EXPECT_NEAR (10.0 * std::log10 (outputPower[0] / inputPower), 0.0, 0.3);
    EXPECT_NEAR (10.0 * std::log10 (outputPower[1] / outputPower[0]), 6.0, 0.05);
}

TEST (ColorHost, FactoryPresetsSetAsHostValues)
{
    const auto input = sine (1000.0, -12.0, 48000.0, 48000);
    // The reference is the input's own fundamental, measured the same way, so the window's scaling
    // cancels.
    const auto inputLevel = harmonicsOf (input)[1];

    for (int index = 0; index < qn::color::numColorPresets; ++index)
    {
        const auto& preset = qn::color::colorPresets[(size_t) index];
        ColorThroughHost host;
        ASSERT_NE (host.plugin, nullptr);
        host.set ("style", (float) preset.style);
        host.set ("drive", preset.drive);
        host.set ("character", preset.character);
        host.set ("dynamics", preset.dynamics);
        host.set ("dynamicsOn", (float) preset.dynamicsOn);
        host.set ("tone", preset.tone);
        host.set ("mix", preset.mix);

        const auto output = host.render (input);
        const auto h = harmonicsOf (output);
        const auto levelDb = db (h[1] / inputLevel);

        // Each preset must keep the fundamental within 6 dB of the input and every harmonic from 2
        // to 5 below it. The printed rows form a table of level and relative harmonics for each
        // preset.
        EXPECT_LT (std::abs (levelDb), 6.0) << qn::color::colorPresetNames[(size_t) index];
        for (int n = 2; n <= 5; ++n)
            EXPECT_LT (h[(size_t) n], h[1]) << qn::color::colorPresetNames[(size_t) index];

        std::cout << "| " << qn::color::colorPresetNames[(size_t) index] << " | " << juce::String (levelDb, 2) << " |";
        for (int n = 2; n <= 5; ++n)
            std::cout << " " << juce::String (db (h[(size_t) n] / h[1]), 1) << " |";
        std::cout << "\n";
    }
}

} // namespace

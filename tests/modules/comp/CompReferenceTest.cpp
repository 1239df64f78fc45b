/*
 * Runs QuarnelCompAudioProcessor and test::ReferenceComp side by side on identical synthetic
 * input, for many settings, layouts, rates and block sizes. The largest per-sample difference must
 * stay at or below 1e-6. Each Case sets the bus layout and parameters before preparing the
 * processor, and then the reference is built from the processor. runAgainstReference feeds both in
 * uneven pieces, so block-boundary handling is checked as well. Signal's spans cycle through
 * silence, full scale, denormals, non-finite values, clicks and quiet tones, reaching every
 * branch.
 */
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/ReferenceComp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qn::comp
{
namespace
{
/** -120 dB relative to full scale. */
constexpr double bound = 1.0e-6;

// The brace lists in the cases fill these fields in declaration order: name, settings, channels,
// sidechainBus, delta, rate, blockSize. Reordering the fields would silently change what the cases
// set.
struct Case
{
    std::string name;
    std::vector<std::pair<const char*, float>> settings;
    int channels = 2;
    bool sidechainBus = false;
    bool delta = false;
    double rate = 48000.0;
    int blockSize = 512;
};

/** Spans of a few tenths of a second that reach every branch: noise, full scale, a long silence that
    takes the followers to their floor, denormals, non-finite bursts, sparse clicks (a high crest factor),
    a quiet sine and a vanishing level. Each channel and the key get their own.
*/
struct Signal
{
    explicit Signal (unsigned seed) : random (seed) {}

    // Each span lasts 9600 samples, so the twelve spans repeat every 115200 samples. That is 2.4 s
    // at 48 kHz. A noise value is drawn on every call, even in the constant spans, so the
    // generator advances the same way whatever the span.
    float next (long i, int channel)
    {
        const auto noise = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
        const auto span = (int) ((i / 9600) % 12);
        // The second channel is scaled by 0.6, so unlinked stereo detection sees different levels
        // on each side.
        const auto side = channel == 0 ? 1.0f : 0.6f;

        switch (span)
        {
            case 0: return 0.5f * noise;
            // A full-scale square wave: the sign of the noise picks +1 or -1.
            case 1: return noise > 0.0f ? 1.0f : -1.0f;
            // Four silent spans in a row, 0.8 s at 48 kHz, long enough for the followers to reach
            // their floor.
            case 2: case 3: case 4: case 5: return 0.0f;
            // Multiplying by 1e-39, which is below the smallest normal float, makes every sample
            // in this span a denormal.
            case 6: return noise * 1.0e-39f;
            case 7:
            {
                // k runs from 0 to 40, so NaN, +infinity and -infinity each occur with a chance of
                // 1 in 41. The rest is moderate noise.
                const auto k = random() % 41;
                return k == 0 ? std::numeric_limits<float>::quiet_NaN()
                              : k == 1 ? std::numeric_limits<float>::infinity()
                              : k == 2 ? -std::numeric_limits<float>::infinity() : 0.3f * noise;
            }
            // A single full-height click every 2400 samples, giving a high crest factor.
            case 8: return i % 2400 == 0 ? side : 0.0f;
            case 9: return side * 0.03f * (float) std::sin (0.13 * (double) i);
            // A value of 1e-25 is tiny but still a normal float, unlike span 6.
            case 10: return noise * 1.0e-25f;
            default: return side * 0.25f * noise + 0.2f * (float) std::sin (0.002 * (double) i);
        }
    }

    std::mt19937 random;
};

bool same (float a, float b)
{
    // NaN never equals itself, so two NaNs count as matching here. Infinities of the same sign
    // already compare equal.
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

/** The largest difference between the processor and the reference over a run, and where it was. */
struct Difference
{
    double largest = 0.0;
    long at = -1;
};

Difference runAgainstReference (const Case& c, int seconds)
{
    QuarnelCompAudioProcessor comp;
    auto layout = comp.getBusesLayout();
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.getChannelSet (true, 0) = set;
    layout.getChannelSet (false, 0) = set;

    // Input bus 1 receives the external key. The case flag decides whether it gets two channels.
    if (c.sidechainBus)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (comp.setBusesLayout (layout)) << c.name;

    for (const auto& [id, value] : c.settings)
    {
        auto* parameter = comp.findParameter (id);
        // findParameter works on plain values, so each one is converted to the normalised form the
        // parameter takes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    comp.setDeltaListen (c.delta);
    comp.setRateAndBufferSizeDetails (c.rate, c.blockSize);
    comp.prepareToPlay (c.rate, c.blockSize);

    test::ReferenceComp reference (comp);
    reference.prepare (c.rate, c.blockSize, c.channels);

    // The key channels follow the main channels in the same buffer. expected holds only the main
    // channels, because only those are compared.
    const auto keyChannels = c.sidechainBus ? 2 : 0;
    juce::AudioBuffer<float> buffer (c.channels + keyChannels, c.blockSize), expected (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    // Different seeds keep the key from copying the main signal.
    Signal main (7), key (11);
    Difference difference;
    const auto total = (long) (seconds * c.rate);

    // Uneven pieces: the full block, a few odd lengths and single samples.
    const int pieces[] = { c.blockSize, 1, c.blockSize / 3 + 1, c.blockSize, 7, c.blockSize - 1 };

    for (long start = 0, p = 0; start < total; ++p)
    {
        // The final piece is cut to the samples that remain.
        const auto n = (int) std::min<long> (pieces[p % (long) std::size (pieces)], total - start);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                // Offsetting the key by 5000 samples shifts its span pattern, so the key and the
                // main signal never change span at the same moment.
                const auto x = ch < c.channels ? main.next (start + i, ch) : key.next (start + i + 5000, ch - c.channels);
                buffer.setSample (ch, i, x);

                if (ch < c.channels)
                    expected.setSample (ch, i, x);
            }

        // Without a sidechain bus both key pointers are null, and the reference is told there are
        // zero key channels.
        const float* keys[] { c.sidechainBus ? buffer.getReadPointer (c.channels) : nullptr,
                              c.sidechainBus ? buffer.getReadPointer (c.channels + 1) : nullptr };

        // This buffer refers to the first n samples of the existing channels instead of copying
        // them, so the processor's output lands in buffer.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        comp.processBlock (piece, midi);
        reference.process (expected.getArrayOfWritePointers(), c.channels, keys, keyChannels, n);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto a = buffer.getSample (ch, i), b = expected.getSample (ch, i);
                // If just one side is NaN, d is NaN.
                const auto d = same (a, b) ? 0.0 : std::abs ((double) a - (double) b);

                // Written as a negated <= so that a NaN d also counts as larger. It is stored as
                // infinity so the bound check fails. Ties do not replace an earlier position.
                if (! (d <= difference.largest))
                    difference = { std::isnan (d) ? std::numeric_limits<double>::infinity() : d, start + i };
            }

        start += n;
    }

    return difference;
}

TEST (QuarnelCompReference, EveryPathStaysWithinMinus120DbOfTheReferenceForm)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    // Kept separate so the 4x case can reuse the same four settings by index.
    const Settings hard { { "threshold_db", -40.0f }, { "ratio", 8.0f }, { "knee_db", 0.0f }, { "attack_ms", 1.0f } };

    const std::vector<Case> cases {
        { "defaults", {} },
        { "fixed release", { { "release_auto", 0.0f } } },
        { "Punch, fixed release", { { "style", 1.0f }, { "release_auto", 0.0f } } },
        { "Punch, automatic release", { { "style", 1.0f } } },
        { "Smooth", { { "style", 2.0f }, { "release_ms", 2500.0f } } },
        { "hard, short release, unlinked", { { "threshold_db", -40.0f }, { "ratio", 21.0f }, { "knee_db", 0.0f }, { "attack_ms", 0.05f },
                                             { "release_ms", 25.0f }, { "stereo_link", 30.0f }, { "detector_blend", 10.0f } } },
        { "wide knee, range 6, makeup auto", { { "knee_db", 24.0f }, { "range_db", 6.0f }, { "makeup_auto", 1.0f }, { "threshold_db", -35.0f } } },
        { "2x", { { "hq", 1.0f } } },
        { "4x", { { "hq", 2.0f } } },
        { "4x, fixed release, hard", { { "hq", 2.0f }, { "release_auto", 0.0f }, hard[0], hard[1], hard[2], hard[3] } },
        { "saturation", { { "color_amount", 70.0f }, { "color_character", -60.0f } } },
        { "2x saturation", { { "hq", 1.0f }, { "color_amount", 100.0f }, { "color_character", 100.0f } } },
        { "4x saturation, Smooth", { { "hq", 2.0f }, { "color_amount", 35.0f }, { "color_character", 20.0f }, { "style", 2.0f } } },
        { "4x saturation, lookahead, mix", { { "hq", 2.0f }, { "color_amount", 50.0f }, { "lookahead_ms", 5.0f }, { "mix", 40.0f } } },
        { "lookahead, filtered key", { { "lookahead_ms", 15.0f }, { "sc_hp_hz", 300.0f }, { "sc_lp_hz", 4000.0f } } },
        { "listening to the filtered key", { { "sc_hp_hz", 150.0f }, { "sc_listen", 1.0f } } },
        { "mix 0, makeup", { { "mix", 0.0f }, { "makeup_db", 6.0f } } },
        { "mono", { { "threshold_db", -30.0f } }, 1 },
        { "mono, 4x saturation", { { "hq", 2.0f }, { "color_amount", 80.0f } }, 1 },
        { "external key", { { "sc_external", 1.0f } }, 2, true },
        { "external key, filtered, 2x", { { "sc_external", 1.0f }, { "sc_lp_hz", 2000.0f }, { "hq", 1.0f } }, 2, true },
        { "external key without a bus", { { "sc_external", 1.0f } } },
        { "delta, 4x", { { "hq", 2.0f } }, 2, false, true },
        { "delta, lookahead", { { "lookahead_ms", 5.0f }, { "threshold_db", -35.0f } }, 2, false, true },
        { "44.1 kHz, 64-sample blocks", {}, 2, false, false, 44100.0, 64 },
        { "96 kHz, 4x, saturation", { { "hq", 2.0f }, { "color_amount", 60.0f } }, 2, false, false, 96000.0, 256 },
        { "192 kHz, 2x, blocks of 37", { { "hq", 1.0f } }, 2, false, false, 192000.0, 37 },
    };

    for (const auto& c : cases)
    {
        // Three seconds cover the whole 2.4 s span cycle at every rate used. At 44.1 kHz that is
        // 132300 samples against a cycle of 115200.
        const auto difference = runAgainstReference (c, 3);
        EXPECT_LE (difference.largest, bound) << c.name << ", at sample " << difference.at;
    }
}

} // namespace
} // namespace qn::comp

#include "tests/support/ModuleLayout.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

using qn::test::PluginHost;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 48; // past the fades that follow a state load and a prepare

/** What goes in: a constant, plus a sine (for a module that does not pass DC, or whose change shows only
    on a tone), a cosine on the left and a sine on the right, so that the two channels together never
    pass through zero.
*/
struct Signal
{
    double dc = 0.0;
    double sineAmplitude = 0.0;
    double sineHz = 0.0;
};

/** One host parameter that sets a level continuously, moved from one value to another at a block start. */
struct LevelRow
{
    const char* name; // the test's name
    const char* module;
    int type;
    const char* id;
    float from, to;
    Signal signal;
    std::vector<std::pair<const char*, float>> setup; // the module's other values, plain
    int glideSamples;                                 // the block, or the module's own longer glide
};

/** Both channels' output from the change block's first sample on. */
using Output = std::array<std::vector<double>, 2>;

/** The plug-in with the row's module on (and the EQ off unless it is the EQ), rendered from its warm-up
    on; the row's value is initial, and later from the change block's start when given.
*/
Output render (const LevelRow& row, float initial, std::optional<float> later)
{
    auto plugin = PluginHost::load (rate, blockSize);

    if (plugin == nullptr)
        return {};

    // The gate and the de-esser are not in the factory chain.
    if (row.type == 2 || row.type == 3)
        PluginHost::addToChain (*plugin, row.type);

    std::map<juce::String, juce::AudioProcessorParameter*> byName;

    for (auto* parameter : plugin->getParameters())
        byName[parameter->getName (1024)] = parameter;

    const auto setNormalised = [&] (const juce::String& name, float value)
    {
        if (auto* parameter = byName[name])
            parameter->setValueNotifyingHost (value);
        else
            ADD_FAILURE() << "no host parameter " << name;
    };

    const qn::test::ModuleLayout layout { row.type };
    const auto set = [&] (const juce::String& id, float plain)
    {
        auto* own = layout.tree.getParameter (id);
        setNormalised (juce::String (row.module) + " 1: " + (own != nullptr ? own->getName (1024) : id), layout.normalised (id, plain));
    };

    setNormalised (juce::String (row.module) + " 1: Power", 1.0f);

    if (row.type != 0)
        setNormalised ("EQ 1: Power", 0.0f);

    for (const auto& [id, plain] : row.setup)
        set (id, plain);

    set (row.id, initial);
    PluginHost::prepare (*plugin, rate, blockSize);

    const auto changeAt = warmUpBlocks * blockSize;
    const auto length = changeAt + plugin->getLatencySamples() + row.glideSamples + blockSize / 2;
    juce::AudioBuffer<float> block (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    Output output;

    for (int start = 0; start < length; start += blockSize)
    {
        if (start == changeAt && later.has_value())
            set (row.id, *later);

        block.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * row.signal.sineHz * (start + i) / rate;
            block.setSample (0, i, (float) (row.signal.dc + row.signal.sineAmplitude * std::cos (phase)));
            block.setSample (1, i, (float) (row.signal.dc + row.signal.sineAmplitude * std::sin (phase)));
        }

        plugin->processBlock (block, midi);

        for (int c = 0; c < 2 && start >= changeAt; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), block.getReadPointer (c), block.getReadPointer (c) + std::min (blockSize, length - start));
    }

    return output;
}

/** How far the moved output has gone from the one held at the old value towards the one held at the
    new value, per sample (over both channels, least squares): 0 before the change, 1 once it has
    arrived. The two held outputs must differ clearly on every sample of the window.
*/
testing::AssertionResult glidesOverTheBlock (const Output& held, const Output& target, const Output& moved)
{
    const auto length = held[0].size();

    for (const auto* output : { &held, &target, &moved })
        for (const auto& channel : *output)
            if (length == 0 || channel.size() != length)
                return testing::AssertionFailure() << "no output to compare";

    const auto difference = [&] (size_t i, const Output& output)
    {
        return std::array { output[0][i] - held[0][i], output[1][i] - held[1][i] };
    };

    double largest = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const auto [l, r] = difference (i, target);
        largest = std::max (largest, l * l + r * r);
    }

    std::vector<double> progress;

    for (size_t i = 0; i < length; ++i)
    {
        const auto [l, r] = difference (i, target);
        const auto [ml, mr] = difference (i, moved);
        const auto size = l * l + r * r;

        if (! (size >= 0.1 * largest) || largest < 1.0e-6)
            return testing::AssertionFailure() << "the signal hides the change at sample " << i << " (" << std::sqrt (size) << " of " << std::sqrt (largest) << ")";

        progress.push_back ((ml * l + mr * r) / size);
    }

    // No single sample carries more than a tenth of the whole change.
    for (size_t i = 0; i < progress.size(); ++i)
    {
        const auto step = progress[i] - (i == 0 ? 0.0 : progress[i - 1]);

        if (std::abs (step) > 0.1)
            return testing::AssertionFailure() << "sample " << i << " of the change block carries " << step * 100.0 << " % of the change ("
                                               << (i == 0 ? 0.0 : progress[i - 1]) << " to " << progress[i] << ")";
    }

    // It moves over at least the block: from leaving 0 to staying at 1, each within 1 %.
    const auto departure = std::find_if (progress.begin(), progress.end(), [] (double p) { return std::abs (p) > 0.01; }) - progress.begin();
    const auto arrival = progress.rend() - std::find_if (progress.rbegin(), progress.rend(), [] (double p) { return std::abs (p - 1.0) > 0.01; });

    if (arrival + blockSize / 4 > (long) progress.size())
        return testing::AssertionFailure() << "not settled at the new value " << blockSize / 4 << " samples before the window's end (at " << progress.back() << ")";

    if (arrival - departure < blockSize * 95 / 100)
        return testing::AssertionFailure() << "moves over " << arrival - departure << " samples only (" << departure << " to " << arrival << ")";

    return testing::AssertionSuccess();
}

class LevelGlideThroughHost : public testing::TestWithParam<LevelRow>
{
};

void PrintTo (const LevelRow& row, std::ostream* os)
{
    *os << row.module << " " << row.id << " from " << row.from << " to " << row.to;
}

TEST_P (LevelGlideThroughHost, MovesOverTheBlockThatChangesItInStepsOfATenthAtMost)
{
    const auto& row = GetParam();
    const auto held = render (row, row.from, std::nullopt);
    const auto target = render (row, row.to, std::nullopt);
    const auto moved = render (row, row.from, row.to);
    EXPECT_TRUE (glidesOverTheBlock (held, target, moved));
}

// The EQ's output gain follows its 15 ms parameter smoothing and the Color's gains and mix their 20 ms
// ramps: glides of their own, longer than the block.
constexpr int eqGlide = 4096, colorGlide = 960 + blockSize / 2;
constexpr Signal dc25 { 0.25 }, dc05 { 0.05 }, lowTone { 0.0, 0.25, 100.0 }, quietTone { 0.0, 0.05, 100.0 };

INSTANTIATE_TEST_SUITE_P (
    EveryContinuousLevel,
    LevelGlideThroughHost,
    testing::Values (LevelRow { "EqOutputGain", "EQ", 0, "out_gain", 0.0f, -12.0f, dc25, {}, eqGlide },
                     LevelRow { "EqOutputGainFullRange", "EQ", 0, "out_gain", 24.0f, -24.0f, dc25, {}, eqGlide },
                     LevelRow { "CompMakeup", "Comp", 1, "makeup_db", 0.0f, 12.0f, dc05, {}, blockSize },
                     LevelRow { "CompMix", "Comp", 1, "mix", 100.0f, 0.0f, dc05, { { "makeup_db", 12.0f } }, blockSize },
                     LevelRow { "DeEssOutput", "De-Ess", 2, "output_db", 0.0f, -12.0f, dc25, {}, blockSize },
                     // Wide, full band: a 6 kHz tone pulls the whole signal down, so wet and dry differ on the DC too.
                     LevelRow { "DeEssMix", "De-Ess", 2, "mix", 1.0f, 0.0f, { 0.5, 0.1, 6000.0 }, { { "detect_mode", 1.0f }, { "band_mode", 1.0f } }, blockSize },
                     // The key filter takes out the DC: a tone holds the gate open.
                     LevelRow { "GateOutput", "Gate", 3, "output_db", 0.0f, -12.0f, lowTone, {}, blockSize },
                     LevelRow { "LimitInGain", "Limit", 4, "in_gain", 0.0f, -12.0f, dc25, { { "link", 0.0f } }, blockSize },
                     // The DC goes 6 dB over the new threshold: the reduction comes in as the makeup rises.
                     LevelRow { "LimitThreshold", "Limit", 4, "threshold", 0.0f, -18.0f, dc25, { { "link", 0.0f } }, blockSize },
                     LevelRow { "LimitOutCeiling", "Limit", 4, "out_ceiling", -0.3f, -12.0f, { 0.5 }, { { "link", 0.0f } }, blockSize },
                     // The Color blocks DC. A quieter tone for its input: at 0.25 the changed drive leaves its
                     // filters settling by about 1 % for a while after the ramp.
                     LevelRow { "ColorInput", "Color", 5, "inputDb", 0.0f, -12.0f, quietTone, {}, colorGlide },
                     LevelRow { "ColorOutput", "Color", 5, "outputDb", 0.0f, -12.0f, lowTone, {}, colorGlide },
                     // The tone control tilts the wet path's 100 Hz against the dry.
                     LevelRow { "ColorMix", "Color", 5, "mix", 1.0f, 0.0f, lowTone, { { "tone", 1.0f } }, colorGlide }),
    [] (const testing::TestParamInfo<LevelRow>& info) { return std::string (info.param.name); });

} // namespace

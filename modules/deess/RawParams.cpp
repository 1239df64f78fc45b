/*
 * Maps the de-esser's parameter ids to lock-free readers and turns them into one DeEssSettings per
 * block. ids lists the ids in Index order, so readers[i] and ids[i] name the same parameter. Both
 * the tree path and the source path fill the readers through fillRawParams. snapshotRawParams then
 * calls each reader once per block.
 */
#include "modules/deess/RawParams.h"

#include "modules/common/RawParameterLookup.h"

namespace deess
{

const std::array<const char*, RawParams::count> RawParams::ids {
    "range_db",
    "release_ms",
    "character",
    "band_lo_hz",
    "band_hi_hz",
    "detect_mode",
    "band_mode",
    "channel_mode",
    "threshold_db",
    "lookahead_ms",
    "attack_ms",
    "stereo_link",
    "mix",
    "output_db",
};

void fillRawParams (const RawParameterReader& reader, RawParams& out)
{
    if (! reader)
        throw std::bad_function_call();

    for (size_t i = 0; i < RawParams::ids.size(); ++i)
        out.readers[i] = reader (RawParams::ids[i]);
}

void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out)
{
    // The tree is captured by reference; the lambda is used only during this call.
    fillRawParams ([&tree] (const juce::String& id) { return qn::parameters::rawParameterReadFromTree (tree, id); }, out);
}

DeEssSettings snapshotRawParams (const RawParams& raw) noexcept
{
    // Record order is read order.
    const auto read = [&raw] (RawParams::Index i) { return raw.readers[(size_t) i](); };
    // A choice reads its index; anything short of the next index truncates down.
    const auto choice = [&read] (RawParams::Index i) { return (std::int32_t) read (i); };

    // Every field is overwritten below, so the record's defaults never reach the engine from here.
    DeEssSettings s;
    s.rangeDb = read (RawParams::rangeDb);
    s.releaseMs = read (RawParams::releaseMs);
    s.character = read (RawParams::character);
    // The band edges are widened to double to match the record's field types.
    s.bandLowHz = (double) read (RawParams::bandLowHz);
    s.bandHighHz = (double) read (RawParams::bandHighHz);
    s.detectMode = choice (RawParams::detectMode);
    s.bandMode = choice (RawParams::bandMode);
    s.channelMode = choice (RawParams::channelMode);
    s.thresholdDb = read (RawParams::thresholdDb);
    s.lookaheadMs = read (RawParams::lookaheadMs);
    s.attackMs = read (RawParams::attackMs);
    s.stereoLink = read (RawParams::stereoLink);
    s.mix = read (RawParams::mix);
    s.outputDb = read (RawParams::outputDb);
    return s;
}

} // namespace deess

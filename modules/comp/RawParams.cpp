/*
 * Maps each RawParams index to its parameter id and caches one lock-free reader per id, taken from
 * a tree or from any lookup function. On the audio thread, the first ten readers are turned into
 * the detector's settings.
 */
#include "modules/comp/RawParams.h"

#include "modules/common/RawParameterLookup.h"

namespace qn::comp
{

// The entries must stay in the same order as the Index enum, since both cacheRawParams overloads
// store readers by position.
const std::array<const char*, RawParams::count> RawParams::ids {
    "threshold_db",
    "ratio",
    "attack_ms",
    "release_ms",
    "release_auto",
    "knee_db",
    "range_db",
    "detector_blend",
    "stereo_link",
    "style",
    "makeup_db",
    "color_amount",
    "color_character",
    "hq",
    "mix",
    "lookahead_ms",
    "sc_hp_hz",
    "sc_lp_hz",
    "sc_external",
    "sc_listen",
    "makeup_auto",
};

void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out)
{
    cacheRawParams ([&tree] (const juce::String& id) { return qn::parameters::rawParameterReadFromTree (tree, id); }, out);
}

void cacheRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& reader, RawParams& out)
{
    // Checked before the loop, so out is left as it was.
    if (! reader)
        throw std::bad_function_call();

    // One lookup per id; whatever the lookup returns is stored, including a null reader.
    for (size_t i = 0; i < RawParams::ids.size(); ++i)
        out.readers[i] = reader (RawParams::ids[i]);
}

CompDetectorSettings snapshotDetectorSettings (const RawParams& raw) noexcept
{
    // Calls each reader without checking it, which relies on every reader being valid.
    const auto read = [&raw] (RawParams::Index i) { return raw.readers[(size_t) i](); };

    CompDetectorSettings s;
    s.thresholdDb = read (RawParams::thresholdDb);
    s.ratio = read (RawParams::ratio);
    s.attackMs = read (RawParams::attackMs);
    s.releaseMs = read (RawParams::releaseMs);
    s.autoRelease = read (RawParams::releaseAuto) >= 0.5f;
    s.kneeDb = read (RawParams::kneeDb);
    s.rangeDb = read (RawParams::rangeDb);
    // Percent values become fractions, so a blend of 50 is stored as 0.5.
    s.detectorBlend = read (RawParams::detectorBlend) / 100.0f;
    s.stereoLink = read (RawParams::stereoLink) / 100.0f;
    s.style = (std::int32_t) read (RawParams::style);
    return s;
}

} // namespace qn::comp

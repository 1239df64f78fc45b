/*
 * Binds the limiter's nine readers by id, from a value tree or any lookup, and reads them into one
 * plain ParameterValues. cacheRawParams only wraps the tree's reader for fillRawParams, and no
 * value is read until snapshotRawParams runs.
 */
#include "modules/limit/RawParams.h"

#include "modules/common/RawParameterLookup.h"

namespace qn::limit
{

void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out)
{
    fillRawParams ([&tree] (const juce::String& id) { return qn::parameters::rawParameterReadFromTree (tree, id); }, out);
}

void fillRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& lookup, RawParams& out)
{
    out.inGain = lookup ("in_gain");
    out.threshold = lookup ("threshold");
    out.outCeiling = lookup ("out_ceiling");
    out.link = lookup ("link");
    out.release = lookup ("release");
    out.autoRelease = lookup ("auto_release");
    out.stereoLink = lookup ("stereo_link");
    out.style = lookup ("style");
    out.hq = lookup ("hq");
}

ParameterValues snapshotRawParams (const RawParams& raw) noexcept
{
    ParameterValues v;
    v.inGainDb = raw.inGain();
    v.thresholdDb = raw.threshold();
    v.outCeilingDb = raw.outCeiling();
    // A flag is on from 0.5 upward: a raw 0.49 gives false and 0.5 gives true.
    v.link = raw.link() >= 0.5f;
    v.releaseMs = raw.release();
    v.autoRelease = raw.autoRelease() >= 0.5f;
    v.stereoLinkPercent = raw.stereoLink();
    // The cast truncates toward zero, so a raw 1.9 becomes style 1.
    v.style = (std::int32_t) raw.style();
    v.hq = (std::int32_t) raw.hq();
    return v;
}

} // namespace qn::limit

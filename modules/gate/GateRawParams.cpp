/*
 * Builds and uses the table of lock-free readers for the gate's sixteen parameters. fillRawParams
 * asks a resolver for one reader per id, cacheRawParams supplies a resolver over a parameter tree,
 * and snapshotParams calls every reader once to fill a GateParams. The id list, the reader slots
 * and the snapshot's assignments must all keep the same order.
 */
#include "modules/gate/GateRawParams.h"

#include "modules/common/RawParameterLookup.h"

namespace gate
{

// A reader's slot is its id's position here, so lookaheadIndex 7 picks "lookahead_ms".
const std::array<const char*, 16> RawParams::ids {
    "threshold_db", "ratio",    "range_db",   "knee_db",       "attack_ms", "hold_ms",     "release_ms", "lookahead_ms",
    "sc_lo_hz",     "sc_hi_hz", "sc_gain_db", "hysteresis_db", "output_db", "detect_mode", "sc_source",  "release_slope",
};

void fillRawParams (const RawParameterResolver& resolver, RawParams& out)
{
    if (! resolver)
        throw std::bad_function_call();

    for (size_t i = 0; i < RawParams::ids.size(); ++i)
        out.readers[i] = resolver (RawParams::ids[i]);
}

void cacheRawParams (juce::AudioProcessorValueTreeState& state, RawParams& out)
{
    fillRawParams ([&state] (const juce::String& id) { return qn::parameters::rawParameterReadFromTree (state, id); }, out);
}

GateParams snapshotParams (const RawParams& raw) noexcept
{
    size_t next = 0;
    // Each call reads the slot at next and then advances it, so each assignment below takes the
    // following reader. Reordering the assignments would swap values between fields.
    const auto read = [&] { return raw.readers[next++](); };

    GateParams p;
    p.thresholdDb = read();
    p.ratio = read();
    p.rangeDb = read();
    p.kneeDb = read();
    p.attackMs = read();
    p.holdMs = read();
    p.releaseMs = read();
    p.lookaheadMs = read();
    p.scLowHz = read();
    p.scHighHz = read();
    p.scGainDb = read();
    p.hysteresisDb = read();
    p.outputDb = read();
    p.detectMode = (int) read();
    p.scSource = (int) read();
    p.releaseSlope = (int) read();
    return p;
}

} // namespace gate

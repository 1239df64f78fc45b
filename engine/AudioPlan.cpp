/*
 * Looks up plan entries and pulls a plan out of a frame's payload. It also decides whether two
 * plans sound the same by walking both entry lists side by side, skipping every entry whose power
 * is off and whose crossfader is fully dry.
 */
#include "engine/AudioPlan.h"

#include "engine/ScalarValue.h"

namespace qn::vorn
{

namespace
{
    [[nodiscard]] float normalisedValue (const runtime::ScalarValue* value) noexcept
    {
        // A missing value reads as 0, the same as off.
        return value != nullptr ? value->normalised (value->plainValue()) : 0.0f;
    }

    [[nodiscard]] bool isOffAndDry (const AudioPlan::Entry& entry) noexcept
    {
        // An entry is skipped only when both hold: power is below the 0.5 switch point, and its
        // crossfader reports fully dry.
        return ! isSwitchOn (entry.power) && entry.instance->crossfader.isFullyDry();
    }
} // namespace

// Power and bypass rows are switches, so their plain value is already 0..1.
bool isSwitchOn (const runtime::ScalarValue* value) noexcept
{
    return value != nullptr && value->normalised (value->plainValue()) >= 0.5f;
}

const AudioPlan::Entry* AudioPlan::find (schema::Identity id) const noexcept
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const AudioPlan* AudioPlan::of (const runtime::ParameterAuthority::Frame* frame) noexcept
{
    return frame != nullptr ? dynamic_cast<const AudioPlan*> (frame->payload.get()) : nullptr;
}

bool plansMatch (const AudioPlan& previous, const AudioPlan& next) noexcept
{
    auto a = previous.entries.begin();
    auto b = next.entries.begin();

    for (;;)
    {
        // The two lists advance independently, so skipped entries do not have to line up between
        // the plans.
        while (a != previous.entries.end() && isOffAndDry (*a))
            ++a;

        while (b != next.entries.end() && isOffAndDry (*b))
            ++b;

        // The plans match only when both lists run out together. An audible entry left over on
        // either side means a different sound.
        if (a == previous.entries.end() || b == next.entries.end())
            return a == previous.entries.end() && b == next.entries.end();

        // A pair must share the same instance object, not just the same slot, and have equal
        // normalised power. A slot whose module was rebuilt fails here.
        if (a->instance != b->instance || normalisedValue (a->power) != normalisedValue (b->power))
            return false;

        ++a;
        ++b;
    }
}

} // namespace qn::vorn

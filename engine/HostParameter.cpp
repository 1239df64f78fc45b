/*
 * Implements the host-facing parameter for one catalogue row. Construction takes its id, tag, name
 * and attributes from the row's catalogue entry and binding prototype, and each value read or
 * write enters a read guard and goes to the value object that the newest frame holds for that row.
 */
#include "engine/HostParameter.h"

#include "engine/FrameReadGuard.h"
#include "engine/Identity.h"
#include "engine/ScalarValue.h"

#include <cmath>

namespace qn::vorn::runtime
{

namespace
{
    // The bypass row has a fixed name; any other row reads as type display name, instance and
    // prototype name, e.g. type 1 instance 2 gives "Comp 2: " followed by the prototype's name.
    juce::String hostName (const ParameterAuthority& authority, int row)
    {
        if (row == ParameterAuthority::bypassRow)
            return "Vorn: Bypass";

        const auto& binding = authority.rowBinding (row);
        return juce::String (schema::typeDisplayName (binding.slot.type)) + " " + juce::String ((int) binding.slot.instance)
             + ": " + binding.prototype->getName (128);
    }

} // namespace

ParameterAuthority::HostParameter::HostParameter (ParameterAuthority& owner, int rowIndex)
    : PrototypedParameter (juce::ParameterID { owner.catalogue()[(size_t) rowIndex].id, owner.catalogue()[(size_t) rowIndex].tag },
                           hostName (owner, rowIndex),
                           attributesOf (*owner.rowBinding (rowIndex).prototype),
                           *owner.rowBinding (rowIndex).prototype)
    , life (std::make_shared<Lifetime>())
    , authority (owner)
    , catalogueRow (rowIndex)
{
    life->owner.store (this);
}

ParameterAuthority::HostParameter::~HostParameter()
{
    life->owner.store (nullptr);
}

float ParameterAuthority::HostParameter::getValue() const
{
    const FrameReadGuard guard (authority);

    if (const auto* frame = guard.frame())
    {
        const auto* value = frame->rowValues[(size_t) catalogueRow];
        return value->normalised (value->plainValue());
    }

    // With no frame, because none is stored yet or the authority is closed, the host sees the
    // prototype's default.
    return prototype.getDefaultValue();
}

void ParameterAuthority::HostParameter::setValue (float x)
{
    // Non-finite or out-of-range values are dropped, not clamped.
    if (! std::isfinite (x) || x < 0.0f || x > 1.0f)
        return;

    const FrameReadGuard guard (authority);

    if (const auto* frame = guard.frame())
    {
        authority.markValuesChanged();
        frame->rowValues[(size_t) catalogueRow]->setValue (x);
    }
}


} // namespace qn::vorn::runtime

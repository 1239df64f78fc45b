#pragma once

#include "engine/ModuleInstance.h"
#include "engine/ParameterAuthority.h"

#include <memory>
#include <vector>

namespace qn::vorn
{

/** The modules a frame runs, in the order of its LIVE list. */
struct AudioPlan final : runtime::ParameterAuthority::Frame::Payload
{
    struct Entry
    {
        schema::Identity id;
        std::shared_ptr<Instance> instance;
        runtime::ScalarValue* power = nullptr;
    };

    /** The entry of a slot, or null. */
    [[nodiscard]] const Entry* find (schema::Identity id) const noexcept;

    /** The plan a frame carries, or null. */
    [[nodiscard]] static const AudioPlan* of (const runtime::ParameterAuthority::Frame* frame) noexcept;

    std::vector<Entry> entries;
};

/** Whether a switch value (power, bypass) is on; a missing one is off. */
[[nodiscard]] bool isSwitchOn (const runtime::ScalarValue* value) noexcept;

/** Whether two plans sound the same: entries that are off and fully dry are skipped on both sides,
    the rest must pair up with the same instance and the same power value.
*/
[[nodiscard]] bool plansMatch (const AudioPlan& previous, const AudioPlan& next) noexcept;

} // namespace qn::vorn

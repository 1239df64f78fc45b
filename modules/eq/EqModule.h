#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new EQ adapter owning a chain-mode EQ processor built on the slot's source, outside the EQ's
    instance directory. Throws what the processor's constructor throws (std::invalid_argument for a
    source that does not match the EQ's layout).
*/
[[nodiscard]] std::unique_ptr<Module> makeEqModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new gate adapter owning a gate processor built on the slot's source (a null source: the processor
    owns its parameters). Throws what the processor's constructor throws.
*/
[[nodiscard]] std::unique_ptr<Module> makeGateModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

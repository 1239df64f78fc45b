#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new de-esser adapter owning a chain-mode de-esser processor built on the slot's source. Throws what
    the processor's constructor throws (std::invalid_argument for a source that does not match).
*/
[[nodiscard]] std::unique_ptr<Module> makeDeEssModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

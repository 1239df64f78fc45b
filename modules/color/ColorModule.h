#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new Color adapter owning a chain-mode Color processor built on the slot's source. Throws what the
    processor's constructor throws (std::invalid_argument for a source that does not match the layout).
*/
[[nodiscard]] std::unique_ptr<Module> makeColorModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new compressor adapter owning a chain-mode compressor built on the slot's source, outside the
    compressor's instance directory. Throws what the processor's constructor throws (std::invalid_argument
    for a source that does not match the compressor's layout).
*/
[[nodiscard]] std::unique_ptr<Module> makeCompModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

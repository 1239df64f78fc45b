#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new limiter adapter owning a chain-mode limiter built on the slot's source, outside the limiter's
    instance directory. Throws what the processor's constructor throws (std::invalid_argument for a
    source that does not match the limiter's layout).
*/
[[nodiscard]] std::unique_ptr<Module> makeLimitModule (parameters::ExternalParameterSource* source);

} // namespace qn::vorn

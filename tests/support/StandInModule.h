#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** A new adapter owning a StandInProcessor of a module type 0..5, constructed with the slot's source. It
    answers with the type's display name, sidechain wish, crossfader line and editor sizes; its latency is
    the processor's reported latency, its listening state the processor's flag. Throws what the processor's
    constructor throws.
*/
[[nodiscard]] std::unique_ptr<Module> makeStandInModule (int type, parameters::ExternalParameterSource* source);

} // namespace qn::vorn

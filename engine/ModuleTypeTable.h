#pragma once

#include "engine/ExternalParameterSource.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** The chain's only way to create modules: one factory per module type, indexed by the slot's type. Each
    factory constructs a new module processor with the slot's parameter source and wraps it in its adapter.
*/
class ModuleTypeTable
{
public:
    using Factory = std::unique_ptr<Module> (*) (parameters::ExternalParameterSource* source);

    /** A new adapter of type 0..5 (eq, comp, deess, gate, limit, color). Throws std::invalid_argument
        "Invalid Vorn module type" for another type, and whatever the module processor's constructor throws
        (std::invalid_argument for a source that does not match its layout).
    */
    [[nodiscard]] static std::unique_ptr<Module> create (int type, parameters::ExternalParameterSource* source);
};

} // namespace qn::vorn

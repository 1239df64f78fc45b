/*
 * Creates a module adapter by using the type index to pick a factory from a fixed table, then
 * calling that factory with the slot's parameter source.
 */
#include "engine/ModuleTypeTable.h"

#include "engine/Identity.h"
#include "modules/color/ColorModule.h"
#include "modules/comp/CompModule.h"
#include "modules/deess/DeEssModule.h"
#include "modules/eq/EqModule.h"
#include "modules/gate/GateModule.h"
#include "modules/limit/LimitModule.h"

#include <stdexcept>

namespace qn::vorn
{

namespace
{
    // The position in this table is the type index, so the order of the entries must match the
    // schema's type numbering.
    constexpr ModuleTypeTable::Factory factories[schema::numModuleTypes] = {
        makeEqModule,
        makeCompModule,
        makeDeEssModule,
        makeGateModule,
        makeLimitModule,
        makeColorModule,
    };
} // namespace

std::unique_ptr<Module> ModuleTypeTable::create (int type, parameters::ExternalParameterSource* source)
{
    // Checked before indexing so that an out-of-range type throws instead of reading past the
    // table.
    if (type < 0 || type >= schema::numModuleTypes)
        throw std::invalid_argument ("Invalid Vorn module type");

    // Anything the module processor's constructor throws passes to the caller unchanged.
    return factories[type] (source);
}

} // namespace qn::vorn

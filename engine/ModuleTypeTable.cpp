#include "engine/ModuleTypeTable.h"

#include "engine/Identity.h"
#include "engine/StandInModule.h"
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
    // Types whose module is not built yet stand in with a pass-through processor of the real layout.
    constexpr ModuleTypeTable::Factory factories[schema::numModuleTypes] = {
        makeEqModule,
        makeCompModule,
        makeDeEssModule,
        makeGateModule,
        makeLimitModule,
        [] (parameters::ExternalParameterSource* source) { return makeStandInModule (5, source); },
    };
} // namespace

std::unique_ptr<Module> ModuleTypeTable::create (int type, parameters::ExternalParameterSource* source)
{
    if (type < 0 || type >= schema::numModuleTypes)
        throw std::invalid_argument ("Invalid Vorn module type");

    return factories[type] (source);
}

} // namespace qn::vorn

#include "engine/ModuleInstance.h"

#include <stdexcept>

namespace qn::vorn
{

Instance::Instance (schema::Identity id, std::shared_ptr<BankSource> bankSource, const ModuleFactory& makeModule)
    : source (std::move (bankSource))
{
    if (id.type < 0 || id.type >= schema::numModuleTypes)
        throw std::invalid_argument ("Invalid Vorn module type");

    module = makeModule (id.type, source.get());

    if (module == nullptr)
        throw std::runtime_error ("Cannot create Vorn modules");

    module->processor().addListener (this);
}

// The members then go in reverse order: the crossfader, the adapter with its processor, the source last.
Instance::~Instance()
{
    auto& owned = module->processor();
    owned.removeListener (this);
    owned.releaseResources();
}

void Instance::audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails&)
{
    if (changed != nullptr)
        reportedLatency.store (changed->getLatencySamples());
}

} // namespace qn::vorn

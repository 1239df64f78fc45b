#include "tests/editor/CardFixtures.h"

#include "tests/support/StandInModule.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{

CardChain::CardChain()
    : processor ([] (int type, parameters::ExternalParameterSource* source) -> std::unique_ptr<Module>
                 { return std::make_unique<StubModule> (makeStandInModule (type, source)); })
{
    // Members are destroyed in reverse order, so log goes before processor; the destructor
    // therefore removes the listener first.
    processor.addListener (&log);
    impl.deleteCards();
}

CardChain::~CardChain()
{
    processor.removeListener (&log);
}

StubModule& CardChain::stub (schema::Identity id)
{
    const auto lease = processor.leaseEditor (id);
    EXPECT_TRUE (lease) << schema::slotKey (id);
    // A dynamic_cast to a reference throws std::bad_cast if the module is not a StubModule.
    return dynamic_cast<StubModule&> (*lease.module);
}

std::unique_ptr<VornV3Editor::Impl::Cell> CardChain::makeCard (schema::Identity id, int chainIndex)
{
    auto card = std::make_unique<VornV3Editor::Impl::Cell> (impl, id, chainIndex, processor.leaseEditor (id));
    // 183 by 130 matches one card of the Small window's row.
    card->setSize (183, 130);
    return card;
}

void CardChain::setPlain (const juce::String& hostId, float value)
{
    auto* parameter = processor.hostParameterForId (hostId);
    // The plain value is converted to 0..1 and set through the host path, so the log records it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float CardChain::plain (const juce::String& hostId) const
{
    const auto* parameter = processor.hostParameterForId (hostId);
    // Reads back the normalised value converted to plain units.
    return parameter->convertFrom0to1 (parameter->getValue());
}

int CardChain::row (const juce::String& hostId) const
{
    // The parameter's index in the processor's parameter list.
    return processor.hostParameterForId (hostId)->getParameterIndex();
}

} // namespace qn::vorn::ui::test

#include "tests/support/StandInChain.h"

#include "tests/support/StandInModule.h"
#include "modules/comp/CompModule.h"

#include <gtest/gtest.h>

namespace qn::test
{

StandInChain::StandInChain (Compressor compressor)
    : processor ([compressor] (int type, parameters::ExternalParameterSource* source)
                 {
                     if (type == 1 && compressor == Compressor::real)
                         return vorn::makeCompModule (source);

                     return vorn::makeStandInModule (type, source);
                 })
{
}

void StandInChain::prepare (double sampleRate, int blockSize, juce::AudioChannelSet sidechain)
{
    auto layout = processor.getBusesLayout();
    // Input bus 1 is the sidechain; it is set before the rate and prepareToPlay so that
    // preparation sees it.
    layout.inputBuses.getReference (1) = sidechain;
    EXPECT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

vorn::StandInProcessor& StandInChain::standIn (vorn::schema::Identity id)
{
    const auto lease = processor.leaseEditor (id);
    EXPECT_TRUE (lease) << vorn::schema::slotKey (id);
    return dynamic_cast<vorn::StandInProcessor&> (lease.module->processor());
}

void StandInChain::set (const juce::String& id, float normalisedValue)
{
    processor.hostParameterForId (id)->setValueNotifyingHost (normalisedValue);
}

void StandInChain::power (vorn::schema::Identity id, bool on)
{
    set (vorn::schema::powerParameterId (id), on ? 1.0f : 0.0f);
}

} // namespace qn::test

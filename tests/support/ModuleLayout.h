#pragma once

#include "engine/InertAudioProcessor.h"
#include "engine/ParameterCatalogue.h"

#include <gtest/gtest.h>

namespace qn::test
{

/** One module type's own parameters, to turn plain values into the normalised values a host sends. */
struct ModuleLayout
{
    explicit ModuleLayout (int type) : tree (processor, nullptr, "PARAMETERS", vorn::schema::createModuleParameterLayout (type)) {}

    float normalised (const juce::String& id, float plain) const
    {
        auto* parameter = tree.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return parameter != nullptr ? parameter->convertTo0to1 (plain) : 0.0f;
    }

    vorn::runtime::InertAudioProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};

} // namespace qn::test

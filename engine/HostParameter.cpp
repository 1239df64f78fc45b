#include "engine/HostParameter.h"

#include "engine/FrameReadGuard.h"
#include "engine/ScalarValue.h"

#include <cmath>

namespace qn::vorn::runtime
{

namespace
{
    const char* const typeDisplayNames[] = { "EQ", "Comp", "De-Ess", "Gate", "Limit", "Color" };

    juce::String hostName (const ParameterAuthority& authority, int row)
    {
        if (row == ParameterAuthority::bypassRow)
            return "Vorn: Bypass";

        const auto& binding = authority.rowBinding (row);
        return juce::String (typeDisplayNames[binding.slot.type]) + " " + juce::String ((int) binding.slot.instance)
             + ": " + binding.prototype->getName (128);
    }

    juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& prototype)
    {
        return juce::AudioProcessorParameterWithIDAttributes()
            .withLabel (prototype.getLabel())
            .withCategory (prototype.getCategory())
            .withMeta (prototype.isMetaParameter())
            .withAutomatable (prototype.isAutomatable())
            .withInverted (prototype.isOrientationInverted());
    }
} // namespace

ParameterAuthority::HostParameter::HostParameter (ParameterAuthority& owner, int rowIndex)
    : juce::RangedAudioParameter (juce::ParameterID { owner.catalogue()[(size_t) rowIndex].id, owner.catalogue()[(size_t) rowIndex].tag },
                                  hostName (owner, rowIndex),
                                  attributesOf (*owner.rowBinding (rowIndex).prototype))
    , life (std::make_shared<Lifetime>())
    , authority (owner)
    , catalogueRow (rowIndex)
    , prototype (*owner.rowBinding (rowIndex).prototype)
{
    life->owner.store (this);
}

ParameterAuthority::HostParameter::~HostParameter()
{
    life->owner.store (nullptr);
}

float ParameterAuthority::HostParameter::getValue() const
{
    const FrameReadGuard guard (authority);

    if (const auto* frame = guard.frame())
    {
        const auto* value = frame->rowValues[(size_t) catalogueRow];
        return value->normalised (value->plainValue());
    }

    return prototype.getDefaultValue();
}

void ParameterAuthority::HostParameter::setValue (float x)
{
    if (! std::isfinite (x) || x < 0.0f || x > 1.0f)
        return;

    const FrameReadGuard guard (authority);

    if (const auto* frame = guard.frame())
    {
        authority.markValuesChanged();
        frame->rowValues[(size_t) catalogueRow]->setValue (x);
    }
}

float ParameterAuthority::HostParameter::getDefaultValue() const { return prototype.getDefaultValue(); }
int ParameterAuthority::HostParameter::getNumSteps() const { return prototype.getNumSteps(); }
bool ParameterAuthority::HostParameter::isDiscrete() const { return prototype.isDiscrete(); }
bool ParameterAuthority::HostParameter::isBoolean() const { return prototype.isBoolean(); }
juce::String ParameterAuthority::HostParameter::getText (float v, int maximumLength) const { return prototype.getText (v, maximumLength); }
float ParameterAuthority::HostParameter::getValueForText (const juce::String& text) const { return prototype.getValueForText (text); }
juce::String ParameterAuthority::HostParameter::getCurrentValueAsText() const { return prototype.getText (getValue(), 1024); }
juce::StringArray ParameterAuthority::HostParameter::getAllValueStrings() const { return prototype.getAllValueStrings(); }
const juce::NormalisableRange<float>& ParameterAuthority::HostParameter::getNormalisableRange() const { return prototype.getNormalisableRange(); }

} // namespace qn::vorn::runtime

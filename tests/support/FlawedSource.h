#pragma once

#include "engine/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qn::test
{

/** A real parameter source that differs from it in exactly one way, at one parameter id: what a module
    processor's construction must refuse. */
class FlawedSource final : public parameters::ExternalParameterSource
{
public:
    enum class Flaw
    {
        none,
        missingParameter,    ///< no parameter object for the id
        noReader,            ///< a raw reader without its read function
        sameObjectAsAnother, ///< the parameter object already handed out for otherId
        otherRange,          ///< a parameter with the same id and a wider range
        notAutomatable       ///< a parameter with the same id and range that hosts may not automate
    };

    FlawedSource (parameters::ExternalParameterSource& realSource, Flaw f, const juce::String& flawedId, const juce::String& otherId = {})
        : real (realSource), flaw (f), id (flawedId), other (otherId)
    {
        if (const auto* original = real.parameterForId (id))
        {
            const auto range = original->getNormalisableRange();
            wider = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, "Other", range.start, range.end + 1.0f, range.start);
            fixed = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, "Other", range, range.start,
                                                                 juce::AudioParameterFloatAttributes().withAutomatable (false));
        }
    }

    juce::RangedAudioParameter* parameterForId (const juce::String& parameterId) override
    {
        if (parameterId == id && flaw == Flaw::missingParameter)
            return nullptr;

        if (parameterId == id && flaw == Flaw::sameObjectAsAnother)
            return real.parameterForId (other);

        if (parameterId == id && flaw == Flaw::otherRange)
            return wider.get();

        if (parameterId == id && flaw == Flaw::notAutomatable)
            return fixed.get();

        return real.parameterForId (parameterId);
    }

    parameters::RawParameterRead rawParameter (const juce::String& parameterId) override
    {
        if (parameterId == id && flaw == Flaw::noReader)
            return { real.rawParameter (parameterId).context, nullptr };

        return real.rawParameter (parameterId);
    }

    juce::ValueTree parameterState() override { return real.parameterState(); }
    bool setParameterState (const juce::ValueTree&) override { return false; }

private:
    parameters::ExternalParameterSource& real;
    Flaw flaw;
    juce::String id, other;
    std::unique_ptr<juce::AudioParameterFloat> wider, fixed;
};

} // namespace qn::test

/*
 * Decides whether an external parameter source can stand in for a module's own parameters.
 * findSourceMismatch walks the own parameters in order, looks each one up in the source by id, and
 * stops at the first mismatch. The layout-factory overload builds a reference layout from the
 * factory only until the source has once recorded a match for it. requireMatchingSource turns any
 * mismatch into an exception that names the module.
 */
#include "engine/ParameterSourceCheck.h"

#include "engine/LayoutHost.h"

#include <bit>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace qn::parameters
{

namespace
{
    bool sameBits (float a, float b) noexcept
    {
        // Comparing bits tells -0.0 apart from 0.0 and counts identical NaNs as equal, which plain
        // float comparison does not.
        return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
    }

    void throwOnMismatch (SourceMismatch found, const juce::String& module)
    {
        switch (found)
        {
            case SourceMismatch::none:
                return;
            case SourceMismatch::unsupportedNative:
                // Each message is composed with the module's short name and converted to a
                // std::string for the exception.
                throw std::invalid_argument (("Unsupported native " + module + " parameter").toStdString());
            case SourceMismatch::incomplete:
                throw std::invalid_argument (("Incomplete external " + module + " parameter source").toStdString());
            case SourceMismatch::incompatible:
                throw std::invalid_argument (("Incompatible external " + module + " parameter source").toStdString());
        }
    }
} // namespace

bool describesSameParameter (const juce::RangedAudioParameter& own, const juce::RangedAudioParameter& external)
{
    const auto& a = own.getNormalisableRange();
    const auto& b = external.getNormalisableRange();

    return own.isBoolean() == external.isBoolean()
        && own.isDiscrete() == external.isDiscrete()
        && own.getCategory() == external.getCategory()
        && own.isAutomatable() == external.isAutomatable()
        && own.isMetaParameter() == external.isMetaParameter()
        && own.isOrientationInverted() == external.isOrientationInverted()
        && own.getNumSteps() == external.getNumSteps()
        && sameBits (a.start, b.start) && sameBits (a.end, b.end)
        && sameBits (a.interval, b.interval) && sameBits (a.skew, b.skew)
        && a.symmetricSkew == b.symmetricSkew;
}

SourceMismatch findSourceMismatch (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source)
{
    // This records the external objects already returned, so two ids that resolve to one object
    // are caught as incompatible.
    std::set<const juce::RangedAudioParameter*> handedOut;

    for (auto* parameter : own)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        // The walk stops at the first own parameter that is not ranged, before the source is asked
        // about it.
        if (ranged == nullptr)
            return SourceMismatch::unsupportedNative;

        const auto id = ranged->getParameterID();
        const auto* external = source.parameterForId (id);

        // A parameter without a valid raw reader counts as missing, even when the source returns
        // the parameter object itself.
        if (external == nullptr || ! source.rawParameter (id).isValid())
            return SourceMismatch::incomplete;

        // The distinctness test comes before the description comparison, and both lead to the same
        // result.
        if (! handedOut.insert (external).second || ! describesSameParameter (*ranged, *external))
            return SourceMismatch::incompatible;
    }

    return SourceMismatch::none;
}

bool sourceMatches (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source)
{
    return findSourceMismatch (own, source) == SourceMismatch::none;
}

SourceMismatch findSourceMismatch (LayoutFactory makeLayout, ExternalParameterSource& source)
{
    // Only a success is recorded on the source, so a source that failed rebuilds and rechecks the
    // layout on every call.
    if (source.hasMatched (makeLayout))
        return SourceMismatch::none;

    const auto reference = vorn::runtime::LayoutHost::make (makeLayout());
    const auto found = findSourceMismatch (reference->getParameters(), source);

    // The match is noted under the factory itself, so later calls with the same factory skip
    // building the layout.
    if (found == SourceMismatch::none)
        source.noteMatched (makeLayout);

    return found;
}

void requireMatchingSource (LayoutFactory makeLayout, ExternalParameterSource& source, const juce::String& module)
{
    throwOnMismatch (findSourceMismatch (makeLayout, source), module);
}

void requireMatchingSource (const juce::Array<juce::AudioProcessorParameter*>& own,
                            ExternalParameterSource& source,
                            const juce::String& module)
{
    throwOnMismatch (findSourceMismatch (own, source), module);
}

} // namespace qn::parameters

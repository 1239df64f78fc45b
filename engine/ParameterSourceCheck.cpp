#include "engine/ParameterSourceCheck.h"

#include <bit>
#include <cstdint>
#include <set>

namespace qn::parameters
{

namespace
{
    bool sameBits (float a, float b) noexcept
    {
        return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
    }
} // namespace

bool describesSameParameter (const juce::RangedAudioParameter& own, const juce::RangedAudioParameter& external)
{
    const auto& a = own.getNormalisableRange();
    const auto& b = external.getNormalisableRange();

    return own.isBoolean() == external.isBoolean()
        && own.isDiscrete() == external.isDiscrete()
        && own.getNumSteps() == external.getNumSteps()
        && sameBits (a.start, b.start) && sameBits (a.end, b.end)
        && sameBits (a.interval, b.interval) && sameBits (a.skew, b.skew)
        && a.symmetricSkew == b.symmetricSkew;
}

bool sourceMatches (const juce::Array<juce::AudioProcessorParameter*>& own, ExternalParameterSource& source)
{
    std::set<const juce::RangedAudioParameter*> handedOut;

    for (auto* parameter : own)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            return false;

        const auto id = ranged->getParameterID();
        const auto* external = source.parameterForId (id);

        if (external == nullptr || ! source.rawParameter (id).isValid() || ! handedOut.insert (external).second
            || ! describesSameParameter (*ranged, *external))
            return false;
    }

    return true;
}

} // namespace qn::parameters

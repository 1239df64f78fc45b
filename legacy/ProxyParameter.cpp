/*
 * Forwards host writes on a ProxyParameter to the parameter it wraps, and records per thread which
 * proxy is doing so. The attributes copied at construction mirror the inner parameter's label,
 * category, meta, automatable and inverted flags.
 */
#include "legacy/ProxyParameter.h"

namespace qn::vorn
{

namespace
{
    // Because this is thread_local, a set running on one thread is not seen as in progress by
    // another; it is null while no proxy's setValue is running on this thread.
    thread_local const ProxyParameter* proxyBeingSet = nullptr;

    juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& inner)
    {
        return juce::AudioProcessorParameterWithIDAttributes()
            .withLabel (inner.getLabel())
            .withCategory (inner.getCategory())
            .withMeta (inner.isMetaParameter())
            .withAutomatable (inner.isAutomatable())
            .withInverted (inner.isOrientationInverted());
    }
} // namespace

ProxyParameter::ProxyParameter (const juce::ParameterID& id, const juce::String& name, juce::RangedAudioParameter& innerParameter)
    : juce::RangedAudioParameter (id, name, attributesOf (innerParameter))
    , inner (innerParameter)
{
}

const ProxyParameter* ProxyParameter::beingSetOnThisThread() noexcept
{
    return proxyBeingSet;
}

void ProxyParameter::setValue (float newValue)
{
    // Restored on every way out, so that a nested set (a listener moving another proxy) keeps its own mark.
    struct Mark
    {
        // If proxy A's listener sets proxy B, B's mark replaces A's and is restored to A when B
        // returns.
        explicit Mark (const ProxyParameter* proxy) : previous (std::exchange (proxyBeingSet, proxy)) {}
        ~Mark() { proxyBeingSet = previous; }
        const ProxyParameter* previous;
    };

    const Mark mark (this);
    inner.setValue (newValue);
    // Listeners are called while the mark is still set, so they can find this proxy through
    // beingSetOnThisThread.
    inner.sendValueChangedMessageToListeners (newValue);
}

} // namespace qn::vorn

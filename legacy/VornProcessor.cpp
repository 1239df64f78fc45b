/*
 * Builds and runs the legacy fixed chain of six modules, exposing every module parameter to the
 * host through a proxy, plus one chain bypass and one power switch per module. The modules exist
 * before any parameter, because each proxy wraps one of their parameters. The editor edits the
 * module order under orderLock, and repackOrder publishes it as one atomic word for the audio
 * thread. Module and parameter callbacks forward inner parameter changes to the proxies, and they
 * schedule one async update. That update recomputes the reported latency from the published order
 * and then calls the editor's callbacks.
 */
#include "legacy/VornProcessor.h"

#include "engine/Identity.h"
#include "engine/MessageThreadAccess.h"
#include "engine/ParameterCatalogue.h"
#include "legacy/VornEditor.h"
#include "engine/VornV3Processor.h"
#include "modules/color/ColorModule.h"
#include "modules/comp/CompModule.h"
#include "modules/deess/DeEssModule.h"
#include "modules/eq/EqModule.h"
#include "modules/gate/GateModule.h"
#include "modules/limit/LimitModule.h"

#include <stdexcept>

namespace qn::vorn
{

juce::String moduleKeyForType (int type)
{
    // The range check keeps schema::typeKey from being asked for a type outside 0..numModules-1,
    // so any other value maps to "?".
    return type >= 0 && type < schema::numModuleTypes ? schema::typeKey (type) : juce::String ("?");
}

detail::ModulesHolder::ModulesHolder (const ModuleFactories& factories)
{
    // The constructor throws rather than keep a partial chain, so a null factory or a factory that
    // returns null aborts construction of the whole processor.
    modules.reserve (factories.size());

    for (const auto& factory : factories)
    {
        auto module = factory != nullptr ? factory (nullptr) : nullptr;

        if (module == nullptr)
            throw std::runtime_error ("Cannot create Vorn modules");

        modules.push_back (std::move (module));
    }
}

//==============================================================================
VornProcessor::ModuleFactories VornProcessor::defaultFactories()
{
    return { makeEqModule, makeCompModule, makeDeEssModule, makeGateModule, makeLimitModule, makeColorModule };
}

VornProcessor::VornProcessor()
    : VornProcessor (defaultFactories())
{
}

VornProcessor::VornProcessor (const ModuleFactories& factories)
    : detail::ModulesHolder (factories)
    , qn::vorn::AudioEffectProcessor (chainBuses())
    , moduleBypass ((size_t) numModules)
{
    // Focus starts on whichever module has type 0. The result is -1 if no factory produced a
    // module of that type.
    focusedModule.store (indexOfModuleType (0));

    {
        const juce::SpinLock::ScopedLockType lock (orderLock);
        // Entries are module indices, not types, and only the first orderCount are live. With the
        // default factories this runs modules 3, 0, 1, 2 and 4, leaving Color (index 5) out. The
        // sixth slot only matters once addColorExtension raises orderCount to six.
        orderCount = 5;
        order = { 3, 0, 1, 2, 4, 0 };
        // The lock is taken here even though nothing else can run yet, because repackOrder
        // requires it. The call also publishes the first order word with revision 1.
        repackOrder();
    }

    proxies.resize (modules.size());
    powerParameters.assign ((size_t) numModules, nullptr);

    // The order of addParameterGroup calls fixes the host's parameter order: proxies for modules
    // 0..4, then the chain group, then Color's proxies and its power switch last. Proxies made
    // here keep each inner parameter's own version hint (-1 selects it).
    for (int i = 0; i < colorIndex; ++i)
        makeProxyParameters (i, -1);

    auto chainGroup = std::make_unique<juce::AudioProcessorParameterGroup> ("vorn", "Vorn", "|");
    auto bypass = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "vorn.bypass", 1 }, "Vorn: Bypass", false);
    bypassParameter = bypass.get();
    chainGroup->addChild (std::move (bypass));

    for (int i = 0; i < colorIndex; ++i)
        chainGroup->addChild (makePowerParameter (i, 1));

    addParameterGroup (std::move (chainGroup));

    makeProxyParameters (colorIndex, 2);

    auto extensionGroup = std::make_unique<juce::AudioProcessorParameterGroup> ("vorn.extension", "Vorn Extensions", "|");
    extensionGroup->addChild (makePowerParameter (colorIndex, 2));
    addParameterGroup (std::move (extensionGroup));

    // Listeners are attached only after every proxy and power parameter exists, so no callback can
    // find an empty slot in proxies or powerParameters.
    for (auto& module : modules)
        module->processor().addListener (this);

    bypassParameter->addListener (this);

    for (auto* power : powerParameters)
        power->addListener (this);
}

VornProcessor::~VornProcessor()
{
    for (auto* power : powerParameters)
        power->removeListener (this);

    bypassParameter->removeListener (this);

    for (auto& module : modules)
        module->processor().removeListener (this);

    // Removing the listeners first and then cancelling stops handleAsyncUpdate from running after
    // destruction has begun.
    cancelPendingUpdate();
}

juce::AudioProcessor::BusesProperties VornProcessor::chainBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

bool VornProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Layout acceptance is delegated to the newer processor's static rule, so both chains accept
    // the same host layouts.
    return VornV3Processor::isLayoutAccepted (layout);
}

void VornProcessor::makeProxyParameters (int moduleIndex, int versionHint)
{
    auto& module = *modules[(size_t) moduleIndex];
    const auto key = moduleKeyForType (module.typeIndex());
    const auto displayName = module.displayName();
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (key, displayName, "|");

    const auto& inner = module.processor().getParameters();
    auto& recorded = proxies[(size_t) moduleIndex];
    // Slots stay nullptr for inner parameters that are not ranged, so slot p always matches inner
    // parameter index p. proxyFor relies on that index match.
    recorded.assign ((size_t) inner.size(), nullptr);

    for (int p = 0; p < inner.size(); ++p)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (inner[p]);

        if (ranged == nullptr)
            continue;

        // A non-negative hint overrides the inner one. Color's proxies pass 2, so all of them get
        // the same hint as its power switch.
        const auto hint = versionHint >= 0 ? versionHint : ranged->getVersionHint();
        auto proxy = std::make_unique<ProxyParameter> (juce::ParameterID { key + "." + ranged->getParameterID(), hint },
                                                       displayName + ": " + ranged->getName (64),
                                                       *ranged);
        recorded[(size_t) p] = proxy.get();
        group->addChild (std::move (proxy));
    }

    addParameterGroup (std::move (group));
}

std::unique_ptr<juce::AudioParameterBool> VornProcessor::makePowerParameter (int moduleIndex, int versionHint)
{
    const auto& module = *modules[(size_t) moduleIndex];
    auto power = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "vorn.power." + moduleKeyForType (module.typeIndex()), versionHint },
                                                             "Vorn: " + module.displayName() + " Power",
                                                             module.typeIndex() == 0);
    powerParameters[(size_t) moduleIndex] = power.get();
    return power;
}

juce::AudioProcessorEditor* VornProcessor::createEditor()
{
    return new ui::VornEditor (*this, std::nullopt);
}

double VornProcessor::getTailLengthSeconds() const
{
    // Only Color contributes a tail, and only while it is both in the order and powered. Otherwise
    // the chain reports no tail.
    return isInOrder (colorIndex) && isPowered (colorIndex) ? modules[(size_t) colorIndex]->processor().getTailLengthSeconds() : 0.0;
}

//==============================================================================
juce::String VornProcessor::keyOf (int moduleIndex) const
{
    return moduleIndex >= 0 && moduleIndex < (int) modules.size() ? moduleKeyForType (modules[(size_t) moduleIndex]->typeIndex()) : juce::String();
}

bool VornProcessor::isPowered (int moduleIndex) const noexcept
{
    // This has no bounds check. Callers pass indices 0..5, and the constructor has filled every
    // one of those slots.
    return powerParameters[(size_t) moduleIndex]->get();
}

bool VornProcessor::isBypassed() const noexcept
{
    return bypassParameter->get();
}

int VornProcessor::indexOfModuleType (int type) const
{
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i]->typeIndex() == type)
            return (int) i;

    return -1;
}

int VornProcessor::moduleIndexForKey (const juce::String& key) const
{
    return schema::findModuleIndexByKey (modules, key);
}

void VornProcessor::setModulePower (int moduleIndex, bool on)
{
    // Out-of-range indices, including -1 from indexOfModuleType, are ignored here and never reach
    // the host.
    if (moduleIndex >= 0 && moduleIndex < (int) powerParameters.size())
        powerParameters[(size_t) moduleIndex]->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

ProxyParameter* VornProcessor::findProxyParameter (const juce::String& id) const
{
    // This is a linear scan over all proxies. IDs take the form moduleKey + "." + innerID, so a
    // bare inner ID never matches.
    for (const auto& list : proxies)
        for (auto* proxy : list)
            if (proxy != nullptr && proxy->getParameterID() == id)
                return proxy;

    return nullptr;
}

//==============================================================================
void VornProcessor::repackOrder()
{
    // The revision wraps within 16 bits, so 0xffff is followed by 0. The audio thread only tests
    // it for inequality with what it applied, so wrapping just has to avoid reusing a value too
    // soon.
    orderRevision = (orderRevision + 1) & 0xffff;

    OrderWord word;
    word.count = orderCount;
    word.order = order;
    word.revision = orderRevision;
    word.colorInsertions = colorInsertions;
    orderWord.store (word.pack());
}

OrderWord VornProcessor::currentOrder() const noexcept
{
    return OrderWord::unpack (orderWord.load());
}

std::vector<int> VornProcessor::orderSnapshot() const
{
    return orderState().order;
}

VornProcessor::OrderState VornProcessor::orderState() const
{
    OrderState state;
    // Reserving numModules before taking the spin lock means the assign below never allocates
    // while the lock is held, since orderCount never exceeds numModules.
    state.order.reserve ((size_t) numModules);

    const juce::SpinLock::ScopedLockType lock (orderLock);
    state.order.assign (order.begin(), order.begin() + orderCount);
    state.layoutRevision = layoutRevision;
    // A nonzero loadingDepth means a state load is in progress. The editor can use this flag to
    // disable editing, because reorder and the extension calls are refused then.
    state.loading = loadingDepth != 0;
    return state;
}

bool VornProcessor::isInOrder (int moduleIndex) const noexcept
{
    return currentOrder().contains (moduleIndex);
}

bool VornProcessor::reorder (const std::vector<int>& newOrder, std::optional<int64_t> expectedRevision)
{
    const juce::SpinLock::ScopedLockType lock (orderLock);

    // expectedRevision guards against stale edits. layoutRevision is the unwrapped 64-bit counter,
    // distinct from the 16-bit orderRevision packed for the audio thread.
    if (loadingDepth != 0 || (expectedRevision.has_value() && *expectedRevision != layoutRevision) || (int) newOrder.size() != orderCount)
        return false;

    std::array<bool, numModules> seen {};
    const auto current = OrderWord { orderCount, order, 0, 0 };

    // For current {3,0,1,2,4}, the list {0,3,1,2,4} passes. {0,0,1,2,4} fails on the repeated 0,
    // and {0,3,1,2,5} fails because 5 is not in the order. The size check above makes a
    // duplicate-free list of current members a permutation.
    for (const auto index : newOrder)
    {
        if (index < 0 || index >= numModules || seen[(size_t) index] || ! current.contains (index))
            return false;

        seen[(size_t) index] = true;
    }

    // An unchanged order returns true without bumping either revision, so the audio thread starts
    // no fade for it.
    if (std::equal (newOrder.begin(), newOrder.end(), order.begin()))
        return true;

    std::copy (newOrder.begin(), newOrder.end(), order.begin());
    ++layoutRevision;
    repackOrder();
    return true;
}

bool VornProcessor::addColorExtension()
{
    auto* colorPower = powerParameters[(size_t) colorIndex];

    {
        const juce::SpinLock::ScopedLockType lock (orderLock);

        if (loadingDepth != 0)
            return false;

        // Color can already be in the order only when all six modules are, so a full order counts
        // as success.
        if (orderCount == numModules)
            return true;

        // Off before it enters, so that the audio thread can take the new order without a fade.
        static_cast<juce::AudioProcessorParameter&> (*colorPower).setValue (0.0f);

        // The insertion point is module 4. If that module is not found, find returns the end, so
        // Color is appended. For example, {3,0,1,2,4} becomes {3,0,1,2,5,4}.
        const auto* limit = std::find (order.begin(), order.begin() + orderCount, 4);
        const auto at = (int) (limit - order.begin());

        for (auto i = orderCount; i > at; --i)
            order[(size_t) i] = order[(size_t) i - 1];

        order[(size_t) at] = colorIndex;
        ++orderCount;
        // colorInsertions changes on every insertion, so the audio thread can detect a
        // remove-and-re-add that happened between two of its reads and reset Color.
        colorInsertions = (colorInsertions + 1) & 0xffff;
        ++layoutRevision;
        repackOrder();
    }

    // Listeners, the async update and the broadcaster run outside the spin lock, because they may
    // do arbitrary work on this thread.
    colorPower->sendValueChangedMessageToListeners (colorPower->get() ? 1.0f : 0.0f);
    triggerAsyncUpdate();
    layoutBroadcaster.sendChangeMessage();
    return true;
}

bool VornProcessor::removeColorExtension()
{
    {
        const juce::SpinLock::ScopedLockType lock (orderLock);

        if (loadingDepth != 0)
            return false;

        if (orderCount != numModules)
            return true;

        // Removing Color leaves its power switch unchanged. Only its place in the order is
        // dropped.
        const auto rest = OrderWord { orderCount, order, 0, 0 }.without (colorIndex);
        orderCount = rest.count;
        order = rest.order;
        ++layoutRevision;
        repackOrder();

        auto focus = colorIndex;
        // Focus moves to module 0 only if it was on Color. Any other focused module stays focused.
        focusedModule.compare_exchange_strong (focus, 0);
    }

    triggerAsyncUpdate();
    layoutBroadcaster.sendChangeMessage();
    return true;
}

//==============================================================================
int VornProcessor::moduleIndexOfProcessor (const juce::AudioProcessor* processor) const
{
    for (size_t i = 0; i < modules.size(); ++i)
        if (&modules[i]->processor() == processor)
            return (int) i;

    return -1;
}

ProxyParameter* VornProcessor::proxyFor (const juce::AudioProcessor* processor, int parameterIndex) const
{
    const auto moduleIndex = moduleIndexOfProcessor (processor);

    if (moduleIndex < 0)
        return nullptr;

    const auto& list = proxies[(size_t) moduleIndex];
    // The slot is nullptr both for an index out of range and for an inner parameter that has no
    // proxy.
    return parameterIndex >= 0 && parameterIndex < (int) list.size() ? list[(size_t) parameterIndex] : nullptr;
}

void VornProcessor::audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue)
{
    // A change that the host itself made through this proxy on this thread goes back to no one.
    if (auto* proxy = proxyFor (processor, parameterIndex); proxy != nullptr && proxy != ProxyParameter::beingSetOnThisThread())
        proxy->sendValueChangedMessageToListeners (newValue);
}

void VornProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int parameterIndex)
{
    if (auto* proxy = proxyFor (processor, parameterIndex))
        proxy->beginChangeGesture();
}

void VornProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int parameterIndex)
{
    if (auto* proxy = proxyFor (processor, parameterIndex))
        proxy->endChangeGesture();
}

void VornProcessor::audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (! details.latencyChanged)
        return;

    if (const auto moduleIndex = moduleIndexOfProcessor (processor); moduleIndex >= 0)
        moduleLatency[(size_t) moduleIndex].store (processor->getLatencySamples());

    triggerAsyncUpdate();
}

void VornProcessor::parameterValueChanged (int, float)
{
    // This handles both the chain bypass and every power switch. A power change alters which
    // latencies count, so the total is recomputed on the async update.
    triggerAsyncUpdate();
}

void VornProcessor::handleAsyncUpdate()
{
    updateLatency();

    if (onStateChanged != nullptr)
        onStateChanged();
}

void VornProcessor::updateLatency()
{
    const auto current = currentOrder();
    int32_t total = 0;

    // Latency counts only modules in the published order that are powered. For example, with order
    // {3,0,1,2,4} and only modules 0 and 4 powered at 0 and 64 samples, the total is 64.
    for (int k = 0; k < current.count; ++k)
        if (const auto i = current.order[(size_t) k]; i < (int) modules.size() && isPowered (i))
            total += moduleLatency[(size_t) i].load();

    setLatencySamples (total);

    // Off the message thread, the editor callback is deferred. A new async update reruns this
    // method on the message thread, and that run calls onLatencyChanged.
    if (! runtime::actsAsMessageThread())
        triggerAsyncUpdate();
    else if (onLatencyChanged != nullptr)
        onLatencyChanged();
}

} // namespace qn::vorn

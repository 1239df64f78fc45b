/*
 * Saves and restores the chain's state as a FixedChainState written to XML. A save copies the
 * module order under the order lock, then the focused module, the bypass flag and each module's
 * power flag and processor blob. A load checks a version 2 state as a whole in validatedColorEntry
 * and drops it untouched on any fault. Only then, inside a LoadBracket, do loadModules,
 * rebuildOrder and applyFocus run in that order, so the focus is checked against the rebuilt
 * order. The color module is the one module the saved order may leave out.
 */
#include "legacy/VornProcessor.h"

namespace qn::vorn
{

namespace
{
    constexpr const char* colorKey = "color";

    // Returns the first entry with this key, or nullptr when none matches; any later entry with
    // the same key is ignored.
    const FixedChainState::Module* firstEntryWithKey (const FixedChainState& state, const juce::String& key)
    {
        for (const auto& entry : state.modules)
            if (entry.key == key)
                return &entry;

        return nullptr;
    }
} // namespace

void VornProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    FixedChainState state;
    state.version = 2;

    {
        // orderCount and order are read under orderLock so that the saved keys come from one
        // consistent pair.
        const juce::SpinLock::ScopedLockType lock (orderLock);

        for (int k = 0; k < orderCount; ++k)
            state.order.push_back (keyOf (order[(size_t) k]));
    }

    state.focus = keyOf (focusedModule.load());
    state.bypass = isBypassed();

    for (int i = 0; i < (int) modules.size(); ++i)
    {
        FixedChainState::Module entry;
        entry.key = keyOf (i);
        entry.powered = isPowered (i);
        modules[(size_t) i]->processor().getStateInformation (entry.blob);
        // A save always carries a blob for every module, even if the processor wrote nothing into
        // it.
        entry.hasBlob = true;
        state.modules.push_back (std::move (entry));
    }

    if (const auto xml = writeFixedChainState (state).createXml())
        copyXmlToBinary (*xml, destData);
}

/** Raises loadingDepth for the length of a state load, so that the order writers refuse meanwhile. */
struct VornProcessor::LoadBracket
{
    explicit LoadBracket (VornProcessor& p) : processor (p)
    {
        const juce::SpinLock::ScopedLockType lock (processor.orderLock);
        ++processor.loadingDepth;
        ++processor.layoutRevision;
    }

    ~LoadBracket()
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor.orderLock);
            --processor.loadingDepth;
            ++processor.layoutRevision;
        }

        processor.layoutBroadcaster.sendChangeMessage();
    }

    VornProcessor& processor;
};

void VornProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    FixedChainState state;

    if (xml == nullptr || ! readFixedChainState (juce::ValueTree::fromXml (*xml), state))
        return;

    // Only version 2 states are checked; any other version passes with -1, so the color module is
    // reset to defaults and kept out of the order.
    const auto colorEntry = state.version == 2 ? validatedColorEntry (state) : std::optional<int> (-1);

    // A nullopt marks a faulty state; returning before the bracket leaves every module, the order
    // and the focus as they were.
    if (! colorEntry.has_value())
        return;

    const LoadBracket loading (*this);

    // Nothing leaves a state load: a host calls it through a plug-in wrapper that would not survive it.
    try
    {
        loadModules (state, *colorEntry);
        rebuildOrder (state, *colorEntry >= 0);
        applyFocus (state);
        bypassParameter->setValueNotifyingHost (state.bypass ? 1.0f : 0.0f);
    }
    catch (...)
    {
    }
}

// Returns nullopt when the saved order names an unknown or repeated module or leaves out any
// module but color, or when the module list has an unknown or repeated key or a color blob its
// module rejects. Otherwise it returns the index in state.modules of the color entry with a blob,
// or -1 when there is none.
std::optional<int> VornProcessor::validatedColorEntry (const FixedChainState& state) const
{
    std::array<bool, numModules> seen {};

    for (const auto& key : state.order)
    {
        const auto i = moduleIndexForKey (key);

        if (i < 0 || seen[(size_t) i])
            return std::nullopt;

        seen[(size_t) i] = true;
    }

    for (int i = 0; i < (int) modules.size(); ++i)
        if (keyOf (i) != colorKey && ! seen[(size_t) i])
            return std::nullopt;

    // The same flags are cleared and reused to catch repeated keys in the module list.
    seen = {};
    int colorEntry = -1;

    for (size_t e = 0; e < state.modules.size(); ++e)
    {
        const auto& entry = state.modules[e];
        const auto i = moduleIndexForKey (entry.key);

        if (i < 0 || seen[(size_t) i])
            return std::nullopt;

        seen[(size_t) i] = true;

        if (entry.key == colorKey && entry.hasBlob)
        {
            if (! modules[(size_t) i]->acceptsState (entry.blob.getData(), (int32_t) entry.blob.getSize()))
                return std::nullopt;

            colorEntry = (int) e;
        }
    }

    return colorEntry;
}

void VornProcessor::loadModules (const FixedChainState& state, int colorEntry)
{
    for (int i = 0; i < (int) modules.size(); ++i)
    {
        const auto key = keyOf (i);
        // The color module takes only the validated entry; with -1 it is reset to defaults, even
        // when the state lists it without a blob.
        const auto* entry = key == colorKey ? (colorEntry >= 0 ? &state.modules[(size_t) colorEntry] : nullptr)
                                            : firstEntryWithKey (state, key);
        auto& module = *modules[(size_t) i];

        // A module that throws keeps what its processor made of the blob; the others still load.
        try
        {
            if (entry != nullptr)
                module.processor().setStateInformation (entry->blob.getData(), (int) entry->blob.getSize());
            else
                module.resetToDefaults();
        }
        catch (...)
        {
        }

        auto* power = powerParameters[(size_t) i];
        // A missing power flag falls back to the parameter's default, where 0.5 and above counts
        // as on.
        const auto on = entry != nullptr && entry->powered.has_value() ? *entry->powered : static_cast<const juce::AudioProcessorParameter&> (*power).getDefaultValue() >= 0.5f;
        power->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
}

void VornProcessor::rebuildOrder (const FixedChainState& state, bool colorAllowed)
{
    OrderWord next;
    std::array<bool, numModules> placed {};

    // append skips indices outside 0 .. numModules - 1 and any already placed, so a key that is
    // unknown or repeated adds nothing.
    const auto append = [&] (int i)
    {
        if (i >= 0 && i < numModules && ! placed[(size_t) i])
        {
            placed[(size_t) i] = true;
            next.order[(size_t) next.count++] = i;
        }
    };

    // Color comes in only from the saved order and only when a validated color blob was loaded.
    for (const auto& key : state.order)
        if (colorAllowed || key != colorKey)
            append (moduleIndexForKey (key));

    // Every non-color module the saved order left out is appended after the saved ones in index
    // order.
    for (int i = 0; i < (int) modules.size(); ++i)
        if (keyOf (i) != colorKey)
            append (i);

    const juce::SpinLock::ScopedLockType lock (orderLock);

    // A new order holding every module while the current one lacks exactly one counts as an
    // insertion, wrapped to 16 bits.
    if (next.count == numModules && orderCount == numModules - 1)
        colorInsertions = (colorInsertions + 1) & 0xffff;

    // The order is written and repacked only when it differs, and still under the lock.
    if (! next.sameOrderAs (OrderWord { orderCount, order, 0, 0 }))
    {
        orderCount = next.count;
        order = next.order;
        repackOrder();
    }
}

void VornProcessor::applyFocus (const FixedChainState& state)
{
    // An empty focus keeps the current one; a key naming no module is caught by the isInOrder
    // check below.
    if (state.focus.isNotEmpty())
        focusedModule.store (moduleIndexForKey (state.focus));

    // A focus outside the new order falls back to the order's first module.
    if (! isInOrder (focusedModule.load()))
        focusedModule.store (currentOrder().order[0]);
}

} // namespace qn::vorn

#pragma once

#include "engine/AbStore.h"
#include "engine/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace qn::parameters
{

/** Where a source's raw readers stood when a module last read them all. */
struct ReadStamp
{
    uint64_t count = 0;
    const void* frame = nullptr;
    bool valid = false;
};

/** A module type's own parameter layout, as its processor makes it. */
using LayoutFactory = juce::AudioProcessorValueTreeState::ParameterLayout (*)();

/** What a module processor that runs inside the chain reads and writes instead of its own parameters:
    editor parameter objects, lock-free raw readers, the "PARAMETERS" tree, its UI-state tree and its A/B
    sides. The ids are the module's own parameter ids, without any slot prefix.
*/
class ExternalParameterSource
{
public:
    ExternalParameterSource() = default;
    virtual ~ExternalParameterSource() = default;

    /** The module's A/B sides; this base holds one of its own. */
    virtual AbStore& abStore() { return ownAbStore; }

    /** A copy of the module's UI-state tree; invalid when none was stored. */
    virtual juce::ValueTree uiState() { return {}; }

    /** Replaces the module's UI-state tree; the base ignores it. */
    virtual void setUiState (const juce::ValueTree&) {}

    /** The parameter object that editors attach to for a module parameter id, or null for an id the
        module does not have. The same id yields the same object for the source's lifetime.
    */
    virtual juce::RangedAudioParameter* parameterForId (const juce::String& id) = 0;

    /** The lock-free reader of a module parameter, or a null pair for an id the module does not have. */
    virtual RawParameterRead rawParameter (const juce::String& id) = 0;

    /** False only when no raw reader of this source can read another value than when the stamp was last
        taken; takes it anew. A source that cannot tell answers true. Audio thread, lock-free.
    */
    virtual bool readsChangedSince (ReadStamp& stamp) noexcept { return stamp.valid = true; }

    /** A "PARAMETERS" tree with one "PARAM" {"id", "value"} child per module parameter, in layout order. */
    virtual juce::ValueTree parameterState() = 0;

    /** Replaces every module parameter value from a "PARAMETERS" tree; all or nothing. */
    [[nodiscard]] virtual bool setParameterState (const juce::ValueTree& tree) = 0;

    /** Whether this source was found to stand in for the layout a factory makes (ParameterSourceCheck
        notes it). The parameters a source hands out are fixed for its lifetime, so the finding holds. */
    [[nodiscard]] bool hasMatched (LayoutFactory layout) const noexcept { return matched.load (std::memory_order_acquire) == layout; }
    void noteMatched (LayoutFactory layout) noexcept { matched.store (layout, std::memory_order_release); }

private:
    AbStore ownAbStore;
    std::atomic<LayoutFactory> matched { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ExternalParameterSource)
};

} // namespace qn::parameters

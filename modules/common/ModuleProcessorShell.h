#pragma once

#include "engine/AudioEffectProcessor.h"
#include "engine/ExternalParameterSource.h"
#include "modules/common/LoadGuardedUndo.h"
#include "modules/eq/AbState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qn::parameters
{

/** A module's saved state: a tree of its own type with "version" 1 whose one child is the "PARAMETERS"
    tree, stored as the framework's binary XML. The modules differ only in the choices below.
*/
struct ModuleStateFormat
{
    /** What a refused load does to parameters the processor owns; in the chain it changes nothing. */
    enum class Refused
    {
        changesNothing,
        clearsHistory,   ///< the values stay, the undo history goes as on a load
        restoresDefaults ///< every parameter back to its default, the undo history cleared
    };

    juce::Identifier type;

    /** Without a "PARAMETERS" tree to save, an empty block; else the tree is saved without it. */
    bool savesOnlyParameters = false;

    /** "version" must be the integer 1 or the text "1"; else any value that reads as the integer 1. */
    bool versionExactlyOne = false;

    Refused refused = Refused::changesNothing;
};

/** The state tree of a format's type: "version" 1 and a copy of the parameters when they are valid. */
[[nodiscard]] juce::ValueTree moduleStateTree (const juce::Identifier& type, const juce::ValueTree& parameters);

/** The "PARAMETERS" child of a state the format accepts (its type, version 1); an invalid tree else. */
[[nodiscard]] juce::ValueTree acceptedParameters (const juce::ValueTree& state, const ModuleStateFormat& format);

/** The shell of a module processor: its parameters, either its own (a tree state with an undo manager and
    an A/B record) or, inside the chain, the slot's ExternalParameterSource (no undo; the A/B sides are the
    source's), and the saved state built from them.

    A state load on a host thread holds the undo guard while it replaces the own tree, so that the
    editor's uses of the history (undo, A/B, named steps) are skipped meanwhile rather than run against
    the clearing. Nothing here runs on the audio thread.
*/
class ModuleProcessorShell : public qn::vorn::AudioEffectProcessor
{
public:
    /** The parameter object of an id for editors: the source's, else the own tree's; null for an id the
        module does not have. */
    [[nodiscard]] juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    /** The lock-free reader of an id; a null pair for an id the module does not have. */
    [[nodiscard]] RawParameterRead rawParameter (const juce::String& id) const;

    /** The undo manager in own mode; null in chain mode. */
    [[nodiscard]] juce::UndoManager* undoManager() noexcept;

    /** Runs use with the undo manager (message thread), unless a state load on another thread is replacing
        the parameters right now; false when skipped, and in chain mode.
    */
    bool tryUseUndoManager (const std::function<void (juce::UndoManager&)>& use);

    /** Starts a named undo step for an editor gesture, as tryUseUndoManager does. */
    void beginUndoTransaction (const juce::String& name);

    [[nodiscard]] bool hasExternalSource() const noexcept { return source != nullptr; }

    /** Flips A/B (own mode: an undoable "Toggle A/B"); false, with nothing changed, when the chain refuses
        the other side's settings or while a state load on another thread replaces the parameters. */
    bool toggleAB();

    /** Copies the current settings onto the side not being edited (own mode: an undoable "Copy A/B"). */
    void copyAB();

    [[nodiscard]] bool isAActive();

protected:
    /** Without a source, builds the own tree of type treeType from the layout, with the undo manager. The
        module checks a source against its layout itself. */
    ModuleProcessorShell (const BusesProperties& buses, ExternalParameterSource* source, LayoutFactory layout,
                          const juce::Identifier& treeType = juce::Identifier ("PARAMETERS"));

    /** Writes the state of the format; with savesOnlyParameters and no "PARAMETERS" tree, empties dest. */
    void writeState (juce::MemoryBlock& dest, const ModuleStateFormat& format);

    /** Loads a state the format accepts; anything else, unreadable data included, changes nothing in the
        chain and does what the format says on its own. Never throws. */
    void readState (const void* data, int sizeInBytes, const ModuleStateFormat& format);

    LoadGuardedUndo undo;
    std::unique_ptr<juce::AudioProcessorValueTreeState> ownState;
    ExternalParameterSource* const source;
    AbState ab;

private:
    [[nodiscard]] ModuleAb moduleAb();
    void refuseOwnLoad (ModuleStateFormat::Refused refused);
};

} // namespace qn::parameters

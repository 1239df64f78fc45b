#pragma once

#include "engine/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::parameters
{

/** The tree type of one A/B side of a processor that owns its parameters: its only child is a copy of
    the processor's "PARAMETERS" tree.
*/
inline const juce::Identifier abSnapshotType { "AbSnapshot" };

/** The A/B compare record of a processor that owns its parameters: two sides (invalid until written)
    and which of them is being edited. Flips and copies go through the processor's undo manager as
    "Toggle A/B" and "Copy A/B". Message thread only.
*/
struct AbState
{
    juce::ValueTree sideA;
    juce::ValueTree sideB;
    bool aActive = true;

    /** A new "AbSnapshot" holding a copy of the tree state's state, pending values included. */
    [[nodiscard]] static juce::ValueTree captureSnapshot (juce::AudioProcessorValueTreeState& state);

    /** Flips to the other side: the side being left keeps the current settings, the other side's are
        applied (none when it is empty). Undo applies the settings of before the flip and flips back.
    */
    class ToggleAction final : public juce::UndoableAction
    {
    public:
        ToggleAction (juce::AudioProcessorValueTreeState& state, AbState& record, juce::ValueTree current, juce::ValueTree target, bool wasAActive);

        bool perform() override;
        bool undo() override;

    private:
        juce::AudioProcessorValueTreeState& state;
        AbState& record;
        juce::ValueTree current, target;
        bool wasAActive;
    };

    /** Writes a snapshot onto one side; undo puts back what that side held. */
    class CopyAction final : public juce::UndoableAction
    {
    public:
        CopyAction (AbState& record, bool targetIsA, juce::ValueTree snapshot);

        bool perform() override;
        bool undo() override;

    private:
        AbState& record;
        bool targetIsA;
        juce::ValueTree snapshot, previous;
    };
};

/** Sets every parameter named in the snapshot's "PARAMETERS" child to its plain "value", notifying the
    host. Children without a value and unknown ids are skipped; an invalid snapshot changes nothing.
*/
void applyParameterTree (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& snapshot);

/** The A/B flip of a processor inside the chain, on its source's sides, without undo. The first flip to
    an empty side only copies the current settings there. False, with nothing changed, when the source
    refuses the other side's settings.
*/
[[nodiscard]] bool toggleSourceAb (ExternalParameterSource& source);

/** Copies the source's current settings onto its inactive side. */
void copySourceAb (ExternalParameterSource& source);

/** True while the source's side A is being edited. */
[[nodiscard]] bool isSourceAActive (ExternalParameterSource& source);

/** A module processor's A/B operations in either mode: with a source on its sides (no undo), else on
    the own tree as one undoable "Toggle A/B" or "Copy A/B" step of undo. toggleAb is false, with nothing
    changed, only when the source refuses the other side's settings.
*/
bool toggleAb (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* own, AbState& ab, juce::UndoManager& undo);
void copyAb (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* own, AbState& ab, juce::UndoManager& undo);
[[nodiscard]] bool isAActive (ExternalParameterSource* source, const AbState& ab);

} // namespace qn::parameters

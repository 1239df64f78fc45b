/*
 * Implements A/B compare for a processor in two modes. When the processor owns its parameters,
 * flips and copies become undoable actions: they keep snapshots on an AbState record and apply
 * them through applyParameterTree. When a chain source is given, they work on the source's own
 * store under its mutex, with no undo. toggleAb, copyAb and isAActive pick the mode by whether the
 * source pointer is null. In own mode the tree-state pointer is dereferenced without a check, so
 * callers must pass it whenever the source is null.
 */
#include "modules/eq/AbState.h"

namespace qn::parameters
{

juce::ValueTree AbState::captureSnapshot (juce::AudioProcessorValueTreeState& state)
{
    juce::ValueTree snapshot (abSnapshotType);
    // copyState hands back a copy of the tree state's root, so later edits to the live parameters
    // do not reach the snapshot.
    snapshot.appendChild (state.copyState(), nullptr);
    return snapshot;
}

AbState::ToggleAction::ToggleAction (juce::AudioProcessorValueTreeState& s, AbState& r, juce::ValueTree c, juce::ValueTree t, bool a)
    : state (s)
    , record (r)
    , current (std::move (c))
    , target (std::move (t))
    , wasAActive (a)
{
}

// The settings being left go onto the side that was active, then the target is applied. When the
// target side has never been written it is invalid, applyParameterTree returns at once, and the
// flip only changes which side is marked active.
bool AbState::ToggleAction::perform()
{
    (wasAActive ? record.sideA : record.sideB) = current;
    applyParameterTree (state, target);
    record.aActive = ! wasAActive;
    return true;
}

bool AbState::ToggleAction::undo()
{
    // Reapplies the before-flip snapshot and restores the flag; the side written by perform keeps
    // the copy it received.
    applyParameterTree (state, current);
    record.aActive = wasAActive;
    return true;
}

AbState::CopyAction::CopyAction (AbState& r, bool toA, juce::ValueTree s)
    : record (r)
    , targetIsA (toA)
    , snapshot (std::move (s))
{
}

bool AbState::CopyAction::perform()
{
    auto& side = targetIsA ? record.sideA : record.sideB;
    // The side's previous value is taken at perform time rather than in the constructor, so each
    // redo records whatever the side held just before it.
    previous = side;
    side = snapshot;
    return true;
}

bool AbState::CopyAction::undo()
{
    (targetIsA ? record.sideA : record.sideB) = previous;
    return true;
}

void applyParameterTree (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& snapshot)
{
    if (! snapshot.isValid())
        return;

    // Picks the snapshot's child whose type matches the tree state's root type; a snapshot without
    // it yields an invalid tree and the loop does nothing.
    const auto parameters = snapshot.getChildWithName (state.state.getType());

    for (const auto& child : parameters)
    {
        if (! child.hasProperty ("value"))
            continue;

        if (auto* parameter = state.getParameter (child.getProperty ("id").toString()))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) child.getProperty ("value")));
    }
}

bool toggleSourceAb (ExternalParameterSource& source)
{
    // The source's settings are read before the store lock is taken, so the source is never called
    // under that lock.
    const auto current = source.parameterState();
    auto& store = source.abStore();
    juce::ValueTree other;
    bool wasA = true;

    {
        const std::lock_guard lock (store.mutex);
        wasA = store.sideAActive;
        (wasA ? store.sideA : store.sideB) = current;
        const auto& otherSide = wasA ? store.sideB : store.sideA;

        // The first flip to an empty side fills it with a copy of the current settings and flips
        // the flag without touching the source, then returns true.
        if (! otherSide.isValid())
        {
            (wasA ? store.sideB : store.sideA) = current.createCopy();
            store.sideAActive = ! wasA;
            return true;
        }

        // Copying the other side while still locked lets it be used after the lock is released.
        other = otherSide.createCopy();
    }

    // The source takes the chain's mutex: never call it while holding the store's.
    if (! source.setParameterState (other))
        return false;

    // The flag is flipped only after the source accepts; on refusal it stays, although the side
    // being left already holds the current settings.
    const std::lock_guard lock (store.mutex);
    store.sideAActive = ! wasA;
    return true;
}

void copySourceAb (ExternalParameterSource& source)
{
    const auto current = source.parameterState();
    auto& store = source.abStore();
    const std::lock_guard lock (store.mutex);
    (store.sideAActive ? store.sideB : store.sideA) = current;
}

bool isSourceAActive (ExternalParameterSource& source)
{
    auto& store = source.abStore();
    const std::lock_guard lock (store.mutex);
    return store.sideAActive;
}

bool toggleAb (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* own, AbState& ab, juce::UndoManager& undo)
{
    if (source != nullptr)
        return toggleSourceAb (*source);

    auto current = AbState::captureSnapshot (*own);
    // An empty target side gives an invalid copy, which ToggleAction applies as no change.
    auto target = (ab.aActive ? ab.sideB : ab.sideA).createCopy();
    // The new transaction makes the flip a single undo step. Own mode always returns true.
    undo.beginNewTransaction ("Toggle A/B");
    undo.perform (new AbState::ToggleAction (*own, ab, std::move (current), std::move (target), ab.aActive));
    return true;
}

void copyAb (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* own, AbState& ab, juce::UndoManager& undo)
{
    if (source != nullptr)
    {
        copySourceAb (*source);
        return;
    }

    undo.beginNewTransaction ("Copy A/B");
    // The inactive side is the target: with A active, the snapshot goes to B.
    undo.perform (new AbState::CopyAction (ab, ! ab.aActive, AbState::captureSnapshot (*own)));
}

bool isAActive (ExternalParameterSource* source, const AbState& ab)
{
    return source != nullptr ? isSourceAActive (*source) : ab.aActive;
}

} // namespace qn::parameters

/*
 * Most edits share one path through publishEdit. Under the authority's mutex and a frame read
 * guard, the newest frame is turned into a VornState and an edit function changes it. A frame is
 * built with every slot offered for reuse, an optional adjust step changes it, and it is
 * published. Only after a successful publish are values marked changed, and retired frames are
 * reclaimed once the guard has ended. State loads, the chain A/B side and per-slot parameter loads
 * follow the same lock, build, publish and reclaim order, but choose per slot which banks to reuse
 * or replace. Any std::exception thrown while building or publishing becomes a false return.
 */
#include "engine/ParameterAuthority.h"

#include "engine/BankSource.h"
#include "engine/FrameReadGuard.h"
#include "engine/HostParameter.h"
#include "engine/ParameterCatalogue.h"
#include "engine/ScalarValue.h"
#include "engine/VornStateCodec.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

// The chain's layout edits: adding, removing, restoring, reordering and focusing modules, the whole-chain
// A/B side, state loads and per-slot parameter loads. Each builds a frame from an edited state and
// publishes it through the frame machinery in ParameterAuthority.cpp.

namespace qn::vorn::runtime
{

using schema::Identity;

namespace
{
    bool contains (const std::vector<Identity>& list, Identity id)
    {
        return std::find (list.begin(), list.end(), id) != list.end();
    }

    // A "PARAM" value: numbers as they are, a string only when it is wholly one number in the classic
    // notation; anything else is refused.
    std::optional<float> parseParamValue (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isDouble())
            return (float) static_cast<double> (value);

        if (! value.isString())
            return std::nullopt;

        const auto text = value.toString().toStdString();
        float parsed = 0.0f;
        const auto* end = text.data() + text.size();
        const auto [position, error] = std::from_chars (text.data(), end, parsed);

        // Refuses empty text, text that is not a number and trailing characters. "0.5" parses, but
        // "0.5dB", " 0.5" and "+0.5" do not.
        if (text.empty() || error != std::errc() || position != end)
            return std::nullopt;

        return parsed;
    }
} // namespace

bool ParameterAuthority::isLive (const Frame& frame, Identity id) const
{
    return contains (frame.state.live, id);
}

void ParameterAuthority::resetPower (Frame& frame, Identity slot)
{
    const auto index = schema::slotIndex (slot);
    // The power row is the slot's last row.
    const auto powerRow = rowsOfSlot[(size_t) index].back();
    // Works on a copy of the slot's bank and puts the copy into the frame, so the bank object
    // older frames hold stays as it was.
    auto bank = copyBank (*frame.banks[(size_t) index]);

    // A new value object: older frames keep the old one, so the publish switches the module off without a
    // host write.
    auto power = std::make_shared<ScalarValue> (rows[(size_t) powerRow].id, "Power", *bindings[(size_t) powerRow].prototype, &valueChanges);
    // An added or restored module therefore always starts with power 0, whatever value its row
    // held before.
    power->assignPlain (0.0f);

    frame.rowValues[(size_t) powerRow] = power.get();
    bank->values.back() = std::move (power);
    frame.banks[(size_t) index] = std::move (bank);
}

bool ParameterAuthority::publishEdit (const std::function<bool (VornState&, const Frame&)>& edit,
                                      const std::function<void (Frame&)>& adjust)
{
    const std::lock_guard lock (mutex);

    {
        const FrameReadGuard guard (*this);
        const auto* current = guard.frame();

        if (current == nullptr)
            return false;

        VornState state;
        stateFromFrame (*current, state);

        // The edit gets a copy of the current state and the current frame. Returning false stops
        // the edit before any frame is built.
        if (! edit (state, *current))
            return false;

        try
        {
            auto frame = buildFrame (state, current, allSlots (true), true);

            // adjust runs on the built frame before it is published. addModule and restoreModule
            // use it to force the new slot's power to 0.
            if (adjust)
                adjust (*frame);

            if (! publishFrame (frame, nullptr))
                return false;
        }
        catch (const std::exception&)
        {
            return false;
        }

        // Reached only after a successful publish; every failure path above returns first.
        markValuesChanged();
    }

    // Runs after the read guard's scope has ended, as the reclaim step needs.
    reclaimRetiredFrames();
    return true;
}

std::optional<Identity> ParameterAuthority::addModule (int type)
{
    // Types outside 0..numModuleTypes-1 are refused.
    if (type < 0 || type >= schema::numModuleTypes)
        return std::nullopt;

    std::optional<Identity> added;

    const auto edit = [&] (VornState& state, const Frame&)
    {
        // The chain holds at most maxInstances live modules.
        if (state.live.size() >= (size_t) schema::maxInstances)
            return false;

        // Takes the lowest instance number of this type that is not reserved. removeModule leaves
        // ids reserved, so with eq 1 and 2 added and eq 2 removed, the next eq is 3.
        for (int instance = 1; instance <= schema::maxInstances && ! added; ++instance)
            if (const Identity candidate { type, (uint8_t) instance }; ! contains (state.reserved, candidate))
                added = candidate;

        if (! added)
            return false;

        // A new module goes to the end of the live list, is recorded as used and reserved, and
        // takes focus.
        state.live.push_back (*added);
        state.used.push_back (*added);
        state.reserved.push_back (*added);
        state.focus = schema::slotKey (*added);
        return true;
    };

    // adjust runs only after the edit returned true, and the edit returns true only once added is
    // set.
    if (! publishEdit (edit, [&] (Frame& frame) { resetPower (frame, *added); }))
        return std::nullopt;

    return added;
}

bool ParameterAuthority::removeModule (Identity id)
{
    if (! schema::isValid (id))
        return false;

    return publishEdit ([&] (VornState& state, const Frame& current)
    {
        if (! isLive (current, id))
            return false;

        // find cannot fail here, since isLive just checked the id. The id stays in used and
        // reserved, which lets restoreModule bring it back.
        state.live.erase (std::find (state.live.begin(), state.live.end(), id));

        // Removing the focused module moves focus to the first live module, or clears it when none
        // remain.
        if (state.focus == schema::slotKey (id))
            state.focus = state.live.empty() ? juce::String() : schema::slotKey (state.live.front());

        return true;
    });
}

bool ParameterAuthority::restoreModule (Identity id)
{
    if (! schema::isValid (id))
        return false;

    const auto edit = [&] (VornState& state, const Frame&)
    {
        // Only a module that was added before and is not live now can return, and only while there
        // is room.
        if (state.live.size() >= (size_t) schema::maxInstances || ! contains (state.used, id)
            || ! contains (state.reserved, id) || contains (state.live, id))
            return false;

        state.live.push_back (id);
        state.focus = schema::slotKey (id);
        return true;
    };

    return publishEdit (edit, [&] (Frame& frame) { resetPower (frame, id); });
}

bool ParameterAuthority::reorder (const std::vector<Identity>& order)
{
    return publishEdit ([&] (VornState& state, const Frame&)
    {
        if (order.size() != state.live.size())
            return false;

        // The order must be a permutation of the live list: same length, every id live, none
        // repeated. With live [a, b], [b, a] is accepted but [a, a] is not.
        for (size_t i = 0; i < order.size(); ++i)
            if (! contains (state.live, order[i]) || std::find (order.begin(), order.begin() + (std::ptrdiff_t) i, order[i]) != order.begin() + (std::ptrdiff_t) i)
                return false;

        state.live = order;
        return true;
    });
}

bool ParameterAuthority::setFocus (Identity id)
{
    if (! schema::isValid (id))
        return false;

    const std::lock_guard lock (mutex);
    const FrameReadGuard guard (*this);
    const auto* current = guard.frame();

    if (current == nullptr || ! isLive (*current, id))
        return false;

    // No frame is built: focus is stored in the current frame's atomic slot index, and the change
    // is signalled.
    current->focusedSlot.exchange (schema::slotIndex (id));
    markValuesChanged();
    return true;
}

bool ParameterAuthority::applyChainSide (const VornState& side)
{
    const std::lock_guard lock (mutex);

    {
        const FrameReadGuard guard (*this);
        const auto* current = guard.frame();

        if (current == nullptr)
            return false;

        VornState now;
        stateFromFrame (*current, now);
        auto target = now;

        // Fails before anything is built when the side does not merge.
        if (! mergeChainSide (side, now, target))
            return false;

        // When the live order is unchanged, power changes are held back and written into the
        // existing value objects after the publish.
        const auto sameLayout = target.live == now.live;
        std::vector<DeferredPower> deferred;

        try
        {
            auto frame = buildFrame (target, current, allSlots (true), true);
            replaceChangedValues (*frame, target, sameLayout, deferred);

            if (! publishFrame (frame, nullptr))
                return false;
        }
        catch (const std::exception&)
        {
            return false;
        }

        // With an unchanged order the published plan matches the running one, so the chain does not fade;
        // each module then switches through its own crossfader.
        switchDeferredPower (target, deferred);

        // Each source of the frame that was current before the publish ends its open editor
        // gestures, since values may have been replaced under them.
        for (const auto& source : current->sources)
            source->endOpenGestures();

        markValuesChanged();
    }

    reclaimRetiredFrames();
    return true;
}

/** The side merged over the chain's state now, keeping the chain bypass, every reserved number and,
    where the side still has its module, the focus; false when the side does not merge.
*/
bool ParameterAuthority::mergeChainSide (const VornState& side, const VornState& now, VornState& target) const
{
    // Merges with mode 0 over a copy of the current state.
    if (schema::mergeVornStates (side, target, 0, rows) != schema::stateOk)
        return false;

    // The chain bypass is always kept from the current state, so switching sides never changes it.
    target.scalars[(size_t) bypassRow] = now.scalars[(size_t) bypassRow];

    // Reserved ids of the current state are kept, so addModule will not hand out an instance
    // number that either state holds.
    for (const auto& id : now.reserved)
        if (! contains (target.reserved, id))
            target.reserved.push_back (id);

    const auto focus = schema::parseSlotKey (now.focus);

    // Focus stays where it is only if that module is live in the merged state. Otherwise it moves
    // to the first live module, or is cleared.
    if (! (focus && contains (target.live, *focus)))
        target.focus = target.live.empty() ? juce::String() : schema::slotKey (target.live.front());
    else
        target.focus = now.focus;

    target.eqUi.clear();
    return true;
}

/** Gives every row whose value the side changes a new value object in a copied bank; with deferPower a
    module's power row (its last) keeps its object and is listed in deferred instead.
*/
void ParameterAuthority::replaceChangedValues (Frame& frame, const VornState& target, bool deferPower, std::vector<DeferredPower>& deferred)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& rowList = rowsOfSlot[(size_t) slot];
        auto bankCopied = false;

        for (size_t index = 0; index < rowList.size(); ++index)
        {
            const auto row = rowList[index];
            auto* value = frame.rowValues[(size_t) row];

            // Compares the low 32 bits of the value's word with the target's stored scalar. Rows
            // with equal bits keep their object, and their module sees no change.
            if ((uint32_t) (value->word() & 0xFFFFFFFFu) == target.scalars[(size_t) row])
                continue;

            // Each slot's last row is its power row.
            if (deferPower && index + 1 == rowList.size())
            {
                deferred.push_back ({ value, row });
                continue;
            }

            // A slot's bank is copied once, on its first changed row, and only slots with a change
            // are copied.
            if (! bankCopied)
            {
                frame.banks[(size_t) slot] = copyBank (*frame.banks[(size_t) slot]);
                bankCopied = true;
            }

            // A new value object leaves older frames on the old value, as resetPower does.
            auto replacement = makeValue (row);
            replacement->assignPlain (target.value (row));
            frame.rowValues[(size_t) row] = replacement.get();
            frame.banks[(size_t) slot]->values[index] = std::move (replacement);
        }
    }
}

void ParameterAuthority::switchDeferredPower (const VornState& target, const std::vector<DeferredPower>& deferred)
{
    // Every deferred power value is assigned before any listener is notified.
    for (const auto& power : deferred)
        power.value->assignPlain (target.value (power.row));

    for (const auto& power : deferred)
        if (auto* host = hostParameters[(size_t) power.row])
            host->sendValueChangedMessageToListeners (host->getValue());
}

bool ParameterAuthority::readState (const juce::ValueTree& tree)
{
    const std::lock_guard lock (mutex);
    VornState parsed;

    if (schema::readVornState (tree, rows, parsed) != schema::stateOk)
        return false;

    // Mode 1 is used once a state has been applied before or valuesChanged() reports true;
    // otherwise mode 0.
    return applyState (parsed, (stateAppliedFlag || valuesChanged()) ? 1 : 0);
}

bool ParameterAuthority::applyState (const VornState& loaded, int mode)
{
    const std::lock_guard lock (mutex);

    {
        const FrameReadGuard guard (*this);
        const auto* current = guard.frame();

        if (current == nullptr)
            return false;

        try
        {
            VornState merged;
            stateFromFrame (*current, merged);

            if (schema::mergeVornStates (loaded, merged, mode, rows) != schema::stateOk)
                return false;

            // Unlike the layout edits, no slot is offered for reuse by default.
            auto reuse = allSlots (false);

            // In mode 1, a slot reserved now but never used by the loaded state is offered for
            // reuse.
            if (mode == 1)
                for (const auto& id : current->state.reserved)
                    if (! contains (loaded.used, id))
                        reuse[(size_t) schema::slotIndex (id)] = true;

            auto frame = buildFrame (merged, current, reuse, false);

            if (! publishFrame (frame, nullptr))
                return false;
        }
        catch (const std::exception&)
        {
            return false;
        }

        // Set only on success, so later loads use mode 1.
        stateAppliedFlag = true;
    }

    reclaimRetiredFrames();
    return true;
}

bool ParameterAuthority::applySlotParameters (Identity slot, const juce::ValueTree& tree)
{
    if (! schema::isValid (slot) || ! tree.hasType ("PARAMETERS"))
        return false;

    const std::lock_guard lock (mutex);

    {
        const FrameReadGuard guard (*this);
        const auto* current = guard.frame();

        if (current == nullptr)
            return false;

        const auto index = schema::slotIndex (slot);
        const auto& rowList = rowsOfSlot[(size_t) index];
        const auto powerRow = rowList.back();

        // The tree must hold exactly one PARAM per module parameter, without the power row; a
        // 17-row slot needs 16 children.
        if (tree.getNumChildren() != (int) rowList.size() - 1)
            return false;

        VornState state;
        stateFromFrame (*current, state);
        std::set<int> seen;

        for (const auto& child : tree)
        {
            if (! child.hasType ("PARAM") || ! child.hasProperty ("id") || ! child.hasProperty ("value"))
                return false;

            const auto row = rowOfId (schema::rowId (slot, child["id"].toString()));

            // The child id is mapped into this slot's row space. An id from another slot, the
            // power row or a repeated id refuses the whole tree.
            if (row < 0 || row == powerRow || bindings[(size_t) row].slotIndex != index || ! seen.insert (row).second)
                return false;

            const auto value = parseParamValue (child["value"]);

            // Every child is checked before anything is built, so one bad value leaves the chain
            // untouched.
            if (! value || ! schema::isValidValue (*value, rows[(size_t) row]))
                return false;

            state.setValue (row, *value);
        }

        auto& keptSource = current->sources[(size_t) index];

        try
        {
            auto reuse = allSlots (true);
            // Only this slot gets new values; every other slot is reused.
            reuse[(size_t) index] = false;
            auto frame = buildFrame (state, current, reuse, true);

            // The fresh values stay in the slot's lineage, with its UI state, power and source, so the
            // module instance and everything handed out for it carry on.
            const auto& previousBank = *current->banks[(size_t) index];
            auto& bank = *frame->banks[(size_t) index];
            bank.lineage = previousBank.lineage;
            bank.ui = previousBank.ui;
            bank.values.back() = previousBank.values.back();
            frame->rowValues[(size_t) powerRow] = bank.values.back().get();
            frame->sources[(size_t) index] = keptSource;

            if (! publishFrame (frame, keptSource.get()))
                return false;
        }
        catch (const std::exception&)
        {
            return false;
        }

        markValuesChanged();
    }

    reclaimRetiredFrames();
    return true;
}

} // namespace qn::vorn::runtime

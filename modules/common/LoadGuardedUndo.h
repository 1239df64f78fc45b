#pragma once

#include "engine/MessageThreadAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>
#include <type_traits>

namespace qn::parameters
{

/** The undo manager of a processor that owns its parameter tree.

    The framework's tree state clears the history inside replaceState, under a lock of its own, so a
    state load on a host thread clears it while the editor may be reading it on the message thread. Such
    a load holds this object's lock through its replaceState; the editor's uses run only when they get the
    lock at once. Skipping one meanwhile loses nothing: the load is about to empty the history anyway.
*/
class LoadGuardedUndo
{
public:
    [[nodiscard]] juce::UndoManager& manager() noexcept { return undo; }

    /** Held by a state load while it replaces the tree. Empty on the message thread or under its lock,
        where no editor use can run meanwhile; a load there stays exactly as it was.
    */
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockForLoad()
    {
        if (qn::vorn::runtime::actsAsMessageThread())
            return {};

        return std::unique_lock (mutex);
    }

    /** Runs use (message thread) with the manager, unless a load holds it; false when skipped. */
    template <typename Use>
    bool tryUse (Use&& use)
    {
        const std::unique_lock lock (mutex, std::try_to_lock);

        if (! lock.owns_lock())
            return false;

        use (undo);
        return true;
    }

    /** Runs change at once when it records nothing (chain mode); else as tryUse does, giving change's
        result or a default one when skipped.
    */
    template <typename Change>
    auto runRecorded (bool records, Change&& change) -> decltype (change())
    {
        using Result = decltype (change());

        if (! records)
            return change();

        if constexpr (std::is_void_v<Result>)
        {
            tryUse ([&] (juce::UndoManager&) { change(); });
        }
        else
        {
            Result result {};
            tryUse ([&] (juce::UndoManager&) { result = change(); });
            return result;
        }
    }

private:
    juce::UndoManager undo { 30000, 30 };

    // Recursive: an undo run under tryUse may reach another editor use through parameter listeners.
    std::recursive_mutex mutex;
};

} // namespace qn::parameters

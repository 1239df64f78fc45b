#pragma once

#include "engine/CatalogueRow.h"
#include "engine/VornState.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qn::vorn::schema
{

/** Result codes of the chain state functions; callers treat every non-zero code alike. */
inline constexpr int stateOk = 0;
inline constexpr int stateMalformed = 1;  ///< malformed, inconsistent or out-of-place content
inline constexpr int stateBadSlotKey = 2; ///< a slot list entry whose key is not a slot key
inline constexpr int stateTooMany = 3;    ///< a list or the EQ UI entries over their limit
inline constexpr int stateBadValue = 4;   ///< a value that is not valid for its catalogue row

/** Checks a state against every rule of the chain state format (lists, focus, EQ UI entries, values). */
[[nodiscard]] int validateVornState (const VornState& state, const Catalogue& catalogue);

/** Reads a "QN_VORN" version 3 tree (as written, or after a trip through XML). On success the state is
    moved into out; on any failure out is untouched. Never throws.
*/
[[nodiscard]] int readVornState (const juce::ValueTree& tree, const Catalogue& catalogue, VornState& out);

/** Writes a state as a "QN_VORN" version 3 tree into out. An EQ UI tree over the UI-tree limits is left
    out rather than failing the whole chain; any other invalid content writes nothing.
*/
[[nodiscard]] int writeVornState (const VornState& state, const Catalogue& catalogue, juce::ValueTree& out);

/** Combines a loaded state with the current one and, on success, replaces current with the result.
    Mode 0 takes the loaded state as it is. Mode 1 takes the loaded modules, order and focus, while every
    slot that current has reserved and loaded does not use keeps its values (and, when current used it,
    its EQ UI tree and its place among the restorable modules).
*/
[[nodiscard]] int mergeVornStates (const VornState& loaded, VornState& current, int mode, const Catalogue& catalogue);

/** The state of a new chain: Color, EQ, Comp and Limit, every value at its default, only the EQ on and
    focused.
*/
[[nodiscard]] int makeFactoryState (const Catalogue& catalogue, VornState& out);

} // namespace qn::vorn::schema

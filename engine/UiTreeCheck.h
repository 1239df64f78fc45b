#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

namespace qn::vorn::schema
{

/** Deepest nesting of a module UI tree kept in the chain state (the tree itself is level 1). */
inline constexpr int maxUiTreeDepth = 16;

/** Most trees (the root and all its descendants) in one module UI tree. */
inline constexpr int maxUiTreeCount = 256;

/** Largest size of a module UI tree in the framework's binary value-tree stream format. */
inline constexpr uint64_t maxUiTreeBytes = 65536;

/** The encoded size of a tree in the framework's binary value-tree stream format, counted without
    allocating; nothing when a property holds a kind the stream cannot hold (an object, a method, an
    undefined value, arrays nested more than 16 deep). Counting stops early once the total passes limit.
*/
[[nodiscard]] std::optional<uint64_t> countSerialisedTreeBytes (const juce::ValueTree& tree, uint64_t limit);

/** Whether a tree may be stored as a module's UI state in the chain state: a valid tree of type "UI",
    at most 16 levels and 256 trees, and at most 65536 bytes when written as a binary value tree
    (both counted ahead and checked by writing into a stream that refuses bytes beyond the limit).
*/
[[nodiscard]] bool isAcceptableUiTree (const juce::ValueTree& tree);

} // namespace qn::vorn::schema

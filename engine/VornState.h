#pragma once

#include "engine/CatalogueRow.h"
#include "engine/Identity.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qn::vorn::schema
{

/** The UI-state tree of one EQ slot. */
struct EqUiEntry
{
    Identity id;
    juce::ValueTree tree;
};

/** The whole chain as plain values: which modules exist and in which order, the focused one, every catalogue
    value and the EQ UI trees. Copies are deep (the trees are copied too), so two states never share a tree.
*/
struct VornState
{
    int32_t version = 3;
    juce::String focus;               ///< slot key of the focused module, or empty
    std::vector<Identity> live;       ///< the modules in the chain, in chain order
    std::vector<Identity> used;       ///< live and restorable slots
    std::vector<Identity> reserved;   ///< every slot whose instance number is taken
    std::array<uint32_t, catalogueSize> scalars {}; ///< float bit patterns of the plain values, in row order
    std::vector<EqUiEntry> eqUi;      ///< UI trees of EQ slots

    VornState() = default;
    VornState (const VornState& other);
    VornState (VornState&&) noexcept = default;
    VornState& operator= (const VornState& other);
    VornState& operator= (VornState&&) noexcept = default;
    ~VornState() = default;

    /** The plain value of a row. */
    [[nodiscard]] float value (int row) const noexcept;

    /** Stores a plain value's bit pattern in a row. */
    void setValue (int row, float plainValue) noexcept;

    /** Equal fields, with UI trees compared by content. */
    bool operator== (const VornState& other) const;
};

/** A copy of a tree that shares nothing with it: type, every property value (arrays and binary data
    copied) and every child, recursively; an invalid tree copies as an invalid tree.
*/
[[nodiscard]] juce::ValueTree deepCopyTree (const juce::ValueTree& tree);

} // namespace qn::vorn::schema

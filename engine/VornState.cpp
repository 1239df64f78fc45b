/*
 * Gives the chain state value semantics. Copies duplicate every EQ UI tree so two states never
 * share one, while the other fields copy as plain values. Rows hold float bit patterns, converted
 * with bit_cast on the way in and out. Equality compares the trees by content.
 */
#include "engine/VornState.h"

#include <bit>

namespace qn::vorn::schema
{
namespace
{
std::vector<EqUiEntry> deepCopyEntries (const std::vector<EqUiEntry>& entries)
{
    std::vector<EqUiEntry> copies;
    copies.reserve (entries.size());

    // Only the trees need deep copies; a plain ValueTree copy would refer to the same shared tree.
    for (const auto& entry : entries)
        copies.push_back ({ entry.id, deepCopyTree (entry.tree) });

    return copies;
}
} // namespace

VornState::VornState (const VornState& other)
    : version (other.version)
    , focus (other.focus)
    , live (other.live)
    , used (other.used)
    , reserved (other.reserved)
    , scalars (other.scalars)
    , eqUi (deepCopyEntries (other.eqUi))
{
}

VornState& VornState::operator= (const VornState& other)
{
    if (this != &other)
    {
        // The copy is made first and then moved in, so a deep copy that throws leaves this state
        // unchanged.
        auto copy = other;
        *this = std::move (copy);
    }

    return *this;
}

float VornState::value (int row) const noexcept
{
    return std::bit_cast<float> (scalars[(size_t) row]);
}

void VornState::setValue (int row, float plainValue) noexcept
{
    scalars[(size_t) row] = std::bit_cast<uint32_t> (plainValue);
}

bool VornState::operator== (const VornState& other) const
{
    if (version != other.version || focus != other.focus || live != other.live || used != other.used
        || reserved != other.reserved || scalars != other.scalars || eqUi.size() != other.eqUi.size())
        return false;

    for (size_t i = 0; i < eqUi.size(); ++i)
        if (eqUi[i].id != other.eqUi[i].id || ! eqUi[i].tree.isEquivalentTo (other.eqUi[i].tree))
            return false;

    return true;
}

juce::ValueTree deepCopyTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    juce::ValueTree copy (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        // clone gives each property its own value, so arrays and binary data are not shared with
        // the source tree.
        copy.setProperty (name, tree.getProperty (name).clone(), nullptr);
    }

    for (const auto& child : tree)
        copy.appendChild (deepCopyTree (child), nullptr);

    return copy;
}

} // namespace qn::vorn::schema

/*
 * Converts the Color parameters between tree forms and bytes. parseColorState first checks saved
 * bytes by re-serialising them, then checks the root, the version and the single ColorParameters
 * child. It hands the PARAM children to fillDefaults, which overlays them on
 * defaultColorParameters and refuses duplicates, non-numbers and out-of-range values.
 * toColorParameters reuses the same fill with stricter flags for a chain's PARAMETERS tree, while
 * fromColorParameters copies values back without checking them. writeColorState and serialiseTree
 * produce the bytes the parser compares against.
 */
#include "modules/color/ColorState.h"

#include "modules/color/ColorParameterDescriptor.h"

#include <array>
#include <cmath>
#include <cstring>

namespace qn::color
{
namespace
{
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier parametersType { "PARAMETERS" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier versionProperty { "version" };

    /** The table row of an id, or -1. */
    int rowOf (const juce::String& id)
    {
        // This is a linear search. A row index is also the child index in a default tree.
        for (std::size_t row = 0; row < colorParameterTable.size(); ++row)
            if (id == colorParameterTable[row].id)
                return (int) row;

        return -1;
    }

    bool isNumber (const juce::var& v)
    {
        // Booleans pass as numbers and read as 0 or 1.
        return v.isDouble() || v.isInt() || v.isInt64() || v.isBool();
    }

    bool isWholeNumberType (const juce::var& v)
    {
        return v.isInt() || v.isInt64();
    }

    /** A finite value within the row's range, whole for a discrete row unless relaxed (0..1 rows only). */
    bool fitsRow (std::size_t row, double value, bool relaxBooleans)
    {
        const auto& d = colorParameterTable[row];

        // NaN and infinities fail the isfinite test before any range comparison.
        if (! std::isfinite (value) || value < (double) d.minimum || value > (double) d.maximum)
            return false;

        if (! d.discrete || value == std::floor (value))
            return true;

        // Example: 0.5 on a discrete 0..1 row passes only when relaxed, and 1.5 on a discrete 0..3
        // row is refused either way.
        return relaxBooleans && d.minimum == 0.0f && d.maximum == 1.0f;
    }

    /** Fills the default tree from PARAM children; anything refused gives an invalid tree. */
    template <typename ChildCheck>
    juce::ValueTree fillDefaults (const juce::ValueTree& from, bool relaxBooleans, bool requireAll, ChildCheck&& acceptsUnknown)
    {
        // Starting from the defaults is what lets rows that are not named keep their default
        // values.
        auto tree = defaultColorParameters();
        std::array<bool, numParameters> seen {};

        for (const auto& child : from)
        {
            const auto id = child.getProperty (idProperty);
            const auto found = id.isString() ? rowOf (id.toString()) : -1;

            // A node that is not a PARAM, or whose id is missing, empty, not text or not in the
            // table, goes to the caller's check, which either skips it or refuses the whole tree.
            if (! child.hasType (paramType) || ! id.isString() || id.toString().isEmpty() || found < 0)
            {
                if (acceptsUnknown (child))
                    continue;

                return {};
            }

            const auto row = (std::size_t) found;

            // A second PARAM for the same row refuses the tree, even when its value is identical.
            if (seen[row])
                return {};

            seen[row] = true;
            const auto value = child.getProperty (valueProperty);

            if (! child.hasProperty (valueProperty) || ! isNumber (value) || ! fitsRow (row, (double) value, relaxBooleans))
                return {};

            // getChild(found) relies on the default tree holding its rows in table order. Values
            // are stored as doubles, so an int 2 becomes 2.0.
            tree.getChild (found).setProperty (valueProperty, (double) value, nullptr);
        }

        if (requireAll)
            for (const auto wasSeen : seen)
                if (! wasSeen)
                    return {};

        return tree;
    }
} // namespace

juce::ValueTree defaultColorParameters()
{
    juce::ValueTree tree (colorParametersType);

    for (const auto& row : colorParameterTable)
        tree.appendChild (juce::ValueTree (paramType, { { idProperty, juce::String (row.id) }, { valueProperty, (double) row.defaultValue } }), nullptr);

    return tree;
}

juce::MemoryBlock serialiseTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream (256);
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

juce::MemoryBlock writeColorState (const juce::ValueTree& parameters)
{
    juce::ValueTree root (colorStateType);
    root.setProperty (versionProperty, colorStateVersion, nullptr);
    root.appendChild (parameters.createCopy(), nullptr);
    return serialiseTree (root);
}

bool parseColorState (const void* data, std::size_t size, juce::ValueTree& out, bool relaxBooleans)
{
    // Empty blobs and blobs over maxColorStateBytes are refused before any parsing.
    if (data == nullptr || size < 1 || size > maxColorStateBytes)
        return false;

    const auto root = juce::ValueTree::readFromData (data, size);

    // Only bytes the writer itself would produce pass: truncation, trailing bytes, other encodings.
    if (const auto again = serialiseTree (root); again.getSize() != size || std::memcmp (again.getData(), data, size) != 0)
        return false;

    const auto version = root.getProperty (versionProperty);

    // The version must be stored as an integer type, so 1.0 stored as a double fails even though
    // it equals 1.
    if (! root.hasType (colorStateType) || ! isWholeNumberType (version) || (juce::int64) version != colorStateVersion)
        return false;

    int found = 0;

    for (const auto& child : root)
        found += child.hasType (colorParametersType) ? 1 : 0;

    // Exactly one ColorParameters child is required. Other children, such as Preferences, are
    // allowed beside it.
    if (found != 1)
        return false;

    // Other node types and ids the table does not have are skipped; an empty or non-text id is refused.
    const auto skipsUnknown = [] (const juce::ValueTree& child)
    {
        // Non-PARAM nodes are skipped. A PARAM that reaches this check with non-empty text for an
        // id is unknown and also skipped. A PARAM with an empty or non-text id refuses the tree.
        if (! child.hasType (paramType))
            return true;

        const auto id = child.getProperty (idProperty);
        return id.isString() && id.toString().isNotEmpty();
    };

    // requireAll is false here, so rows missing from the saved state keep their defaults.
    auto tree = fillDefaults (root.getChildWithName (colorParametersType), relaxBooleans, false, skipsUnknown);

    if (! tree.isValid())
        return false;

    // out is written only after every check has passed.
    out = tree;
    return true;
}

juce::ValueTree toColorParameters (const juce::ValueTree& parameters)
{
    // The child count, requireAll and the refusal of duplicates and unknown nodes together mean
    // every id appears exactly once.
    if (! parameters.hasType (parametersType) || parameters.getNumChildren() != numParameters)
        return {};

    return fillDefaults (parameters, true, true, [] (const juce::ValueTree&) { return false; });
}

juce::ValueTree fromColorParameters (const juce::ValueTree& colorParameters)
{
    if (! colorParameters.hasType (colorParametersType) || colorParameters.getNumChildren() != numParameters)
        return {};

    juce::ValueTree result (parametersType);

    for (const auto& row : colorParameterTable)
    {
        // The first child with this id is taken, and its value is copied as it is, with no range
        // check.
        const auto child = colorParameters.getChildWithProperty (idProperty, juce::String (row.id));

        if (! child.isValid() || ! child.hasProperty (valueProperty))
            return {};

        result.appendChild (juce::ValueTree (paramType, { { idProperty, juce::String (row.id) }, { valueProperty, child.getProperty (valueProperty) } }), nullptr);
    }

    return result;
}

} // namespace qn::color

/*
 * Converts the chain state to and from its saved ValueTree form and checks it against the
 * parameter catalogue. The saved root holds a version, the focus key and every row's bits as one
 * hex string. It also has four child lists: live, used and reserved slot keys, and the EQ UI
 * trees. Reading, writing, merging and the factory state all check the catalogue first and run
 * validateContent before touching any output, so a failure leaves the caller's object as it was.
 * Any std::exception thrown on the way becomes stateMalformed.
 */
#include "engine/VornStateCodec.h"

#include "engine/ParameterCatalogue.h"
#include "engine/UiTreeCheck.h"

#include <algorithm>

namespace qn::vorn::schema
{
namespace
{
constexpr int stateVersion = 3;
constexpr size_t maxLive = 8;
constexpr size_t maxListed = (size_t) numSlots;
constexpr size_t maxEqUiEntries = 8;
// Each row is a 32-bit pattern written as 8 hex digits, so the hex property is exactly
// catalogueSize times 8 characters long.
constexpr int hexDigitsPerRow = 8;
constexpr int hexLength = catalogueSize * hexDigitsPerRow;

const juce::Identifier rootType ("QN_VORN");
const juce::Identifier versionProperty ("version");
const juce::Identifier focusProperty ("focus");
const juce::Identifier hexProperty ("scalarBitsHex");
const juce::Identifier liveType ("LIVE");
const juce::Identifier usedType ("USED");
const juce::Identifier reservedType ("RESERVED");
const juce::Identifier eqUiType ("EQ_UI");
const juce::Identifier idType ("ID");
const juce::Identifier eqType ("EQ");
const juce::Identifier keyProperty ("key");

bool contains (const std::vector<Identity>& list, Identity id)
{
    return std::find (list.begin(), list.end(), id) != list.end();
}

// Quadratic check that each id is valid and does not occur earlier in the list; {a, b, a} fails at
// the third entry.
bool holdsValidDistinctIds (const std::vector<Identity>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (! isValid (list[i]) || std::find (list.begin(), list.begin() + (long) i, list[i]) != list.begin() + (long) i)
            return false;

    return true;
}

bool isSubset (const std::vector<Identity>& inner, const std::vector<Identity>& outer)
{
    return std::all_of (inner.begin(), inner.end(), [&] (Identity id) { return contains (outer, id); });
}

// Every rule but the catalogue check, which callers run once.
int validateContent (const VornState& state, const Catalogue& catalogue)
{
    if (state.version != stateVersion)
        return stateMalformed;

    // Sizes are checked before the quadratic scans below, so an overlong list costs little.
    if (state.live.size() > maxLive || state.used.size() > maxListed || state.reserved.size() > maxListed)
        return stateTooMany;

    // The lists nest: every live slot must be used and every used slot reserved.
    if (! holdsValidDistinctIds (state.live) || ! holdsValidDistinctIds (state.used) || ! holdsValidDistinctIds (state.reserved)
        || ! isSubset (state.live, state.used) || ! isSubset (state.used, state.reserved))
        return stateMalformed;

    // An empty focus is allowed; otherwise it must parse and name a live slot.
    if (state.focus.isNotEmpty())
    {
        const auto focus = parseSlotKey (state.focus);

        if (! focus || ! contains (state.live, *focus))
            return stateMalformed;
    }

    if (state.eqUi.size() > maxEqUiEntries)
        return stateTooMany;

    for (size_t i = 0; i < state.eqUi.size(); ++i)
    {
        const auto& entry = state.eqUi[i];
        const auto repeats = std::any_of (state.eqUi.begin(), state.eqUi.begin() + (long) i, [&] (const EqUiEntry& e) { return e.id == entry.id; });

        // Each EQ UI entry needs a valid type-0 id that is used and not repeated, and a tree that
        // passes the UI-tree limits.
        if (! isValid (entry.id) || entry.id.type != 0 || ! contains (state.used, entry.id) || repeats || ! isAcceptableUiTree (entry.tree))
            return stateMalformed;
    }

    if ((int) catalogue.size() != catalogueSize)
        return stateMalformed;

    // Rows are checked last, so a state with both a list error and a bad value reports the list
    // error.
    for (int row = 0; row < catalogueSize; ++row)
        if (! isValidValue (state.value (row), catalogue[(size_t) row]))
            return stateBadValue;

    return stateOk;
}

// The version may come back from the tree as an int, a 64-bit int or text; each form must equal 3
// exactly, so a double 3.0 or the text "03" is refused.
bool isVersionThree (const juce::var& version)
{
    if (version.isInt())
        return (int) version == stateVersion;

    if (version.isInt64())
        return (juce::int64) version == stateVersion;

    if (version.isString())
        return version.toString() == juce::String (stateVersion);

    return false;
}

bool parseHex (const juce::var& property, std::array<uint32_t, catalogueSize>& scalars)
{
    if (! property.isString())
        return false;

    const auto text = property.toString();

    if (text.length() != hexLength)
        return false;

    auto p = text.getCharPointer();

    for (auto& bits : scalars)
    {
        uint32_t value = 0;

        // Digits are read most significant first: "0000012F" gives 0x12F; any character that is
        // not a hex digit fails the whole read.
        for (int digit = 0; digit < hexDigitsPerRow; ++digit)
        {
            const auto nibble = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

            if (nibble < 0)
                return false;

            value = (value << 4) | (uint32_t) nibble;
        }

        bits = value;
    }

    return true;
}

juce::String formatHex (const std::array<uint32_t, catalogueSize>& scalars)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    juce::HeapBlock<char> text ((size_t) hexLength + 1);
    auto* out = text.get();

    // Shifts from 28 down to 0 emit the most significant nibble first, in upper case, in the order
    // parseHex reads it back.
    for (auto bits : scalars)
        for (int shift = 28; shift >= 0; shift -= 4)
            *out++ = digits[(bits >> shift) & 0xFu];

    *out = 0;
    return juce::String (juce::CharPointer_ASCII (text.get()));
}

int readSlotList (const juce::ValueTree& list, std::vector<Identity>& out)
{
    if (list.getNumProperties() != 0)
        return stateMalformed;

    for (const auto& child : list)
    {
        // Each entry must be an ID tree with a key property and nothing else.
        if (! child.hasType (idType) || child.getNumChildren() != 0 || child.getNumProperties() != 1 || ! child.hasProperty (keyProperty))
            return stateMalformed;

        const auto id = parseSlotKey (child[keyProperty].toString());

        // A key that does not parse reports stateBadSlotKey; a repeated key is malformed.
        if (! id)
            return stateBadSlotKey;

        if (contains (out, *id))
            return stateMalformed;

        out.push_back (*id);
    }

    return stateOk;
}

int readEqUi (const juce::ValueTree& list, std::vector<EqUiEntry>& out)
{
    if (list.getNumProperties() != 0)
        return stateMalformed;

    // The entry count is checked before any tree is inspected, which bounds the work on a large
    // list.
    if ((size_t) list.getNumChildren() > maxEqUiEntries)
        return stateTooMany;

    for (const auto& child : list)
    {
        if (! child.hasType (eqType) || child.getNumChildren() != 1 || child.getNumProperties() != 1 || ! child.hasProperty (keyProperty))
            return stateMalformed;

        const auto id = parseSlotKey (child[keyProperty].toString());
        const auto tree = child.getChild (0);

        if (! id || id->type != 0 || ! isAcceptableUiTree (tree))
            return stateMalformed;

        // The tree is deep-copied, so the state shares nothing with the tree it was read from.
        out.push_back ({ *id, deepCopyTree (tree) });
    }

    return stateOk;
}

juce::ValueTree makeSlotList (const juce::Identifier& type, const std::vector<Identity>& ids)
{
    juce::ValueTree list (type);

    for (auto id : ids)
        list.appendChild (juce::ValueTree (idType, { { keyProperty, slotKey (id) } }), nullptr);

    return list;
}

// A state's shallow view without the EQ UI trees that break the UI-tree limits. Only read, never kept.
VornState withoutOversizedUiTrees (const VornState& state)
{
    VornState trimmed;
    trimmed.version = state.version;
    trimmed.focus = state.focus;
    trimmed.live = state.live;
    trimmed.used = state.used;
    trimmed.reserved = state.reserved;
    trimmed.scalars = state.scalars;

    for (const auto& entry : state.eqUi)
        if (isAcceptableUiTree (entry.tree))
            trimmed.eqUi.push_back (entry);

    return trimmed;
}

int buildTree (const VornState& state, const Catalogue& catalogue, juce::ValueTree& out)
{
    // Writing validates first, so only a state that passes validateContent is turned into a tree.
    if (auto result = validateContent (state, catalogue); result != stateOk)
        return result;

    juce::ValueTree root (rootType);
    // validateContent has already required state.version to equal stateVersion.
    root.setProperty (versionProperty, stateVersion, nullptr);
    root.setProperty (focusProperty, state.focus, nullptr);
    root.setProperty (hexProperty, formatHex (state.scalars), nullptr);
    root.appendChild (makeSlotList (liveType, state.live), nullptr);
    root.appendChild (makeSlotList (usedType, state.used), nullptr);
    root.appendChild (makeSlotList (reservedType, state.reserved), nullptr);

    juce::ValueTree eqUi (eqUiType);

    for (const auto& entry : state.eqUi)
    {
        juce::ValueTree eq (eqType, { { keyProperty, slotKey (entry.id) } });
        // Deep copies keep the built tree from sharing any UI tree with the state.
        eq.appendChild (deepCopyTree (entry.tree), nullptr);
        eqUi.appendChild (eq, nullptr);
    }

    root.appendChild (eqUi, nullptr);
    out = root;
    return stateOk;
}
} // namespace

int validateVornState (const VornState& state, const Catalogue& catalogue)
{
    try
    {
        if (! checkParameterCatalogue (catalogue))
            return stateMalformed;

        return validateContent (state, catalogue);
    }
    catch (const std::exception&)
    {
        return stateMalformed;
    }
}

int readVornState (const juce::ValueTree& tree, const Catalogue& catalogue, VornState& out)
{
    try
    {
        if (! checkParameterCatalogue (catalogue))
            return stateMalformed;

        // The root must hold exactly these three properties; any extra property is malformed.
        if (! tree.isValid() || ! tree.hasType (rootType) || tree.getNumProperties() != 3 || ! tree.hasProperty (versionProperty)
            || ! tree.hasProperty (focusProperty) || ! tree.hasProperty (hexProperty))
            return stateMalformed;

        if (! isVersionThree (tree[versionProperty]))
            return stateMalformed;

        VornState state;
        state.focus = tree[focusProperty].toString();

        if (! parseHex (tree[hexProperty], state.scalars) || tree.getNumChildren() == 0)
            return stateMalformed;

        const juce::Identifier* childTypes[] = { &liveType, &usedType, &reservedType, &eqUiType };
        std::vector<Identity>* lists[] = { &state.live, &state.used, &state.reserved };
        bool seen[4] {};

        for (const auto& child : tree)
        {
            // kind is the index of the matching type, or 4 when none matches; a USED child, for
            // example, gives 1.
            const auto kind = std::find_if (std::begin (childTypes), std::end (childTypes), [&] (auto* type) { return child.hasType (*type); })
                              - std::begin (childTypes);

            // Unknown children and a second list of the same kind are rejected; the lists may come
            // in any order.
            if (kind == 4 || seen[kind])
                return stateMalformed;

            seen[kind] = true;
            // Kinds 0 to 2 fill live, used and reserved; kind 3 fills the EQ UI entries.
            const auto result = kind < 3 ? readSlotList (child, *lists[kind]) : readEqUi (child, state.eqUi);

            if (result != stateOk)
                return result;
        }

        // All four lists must be present, even when they are empty.
        if (! std::all_of (std::begin (seen), std::end (seen), [] (bool s) { return s; }))
            return stateMalformed;

        if (auto result = validateContent (state, catalogue); result != stateOk)
            return result;

        // out is only assigned once every check has passed.
        out = std::move (state);
        return stateOk;
    }
    catch (const std::exception&)
    {
        return stateMalformed;
    }
}

int writeVornState (const VornState& state, const Catalogue& catalogue, juce::ValueTree& out)
{
    try
    {
        if (! checkParameterCatalogue (catalogue))
            return stateMalformed;

        // One EQ UI tree over the limits must not make the whole chain unsavable: write it without that tree.
        const auto isOversized = [] (const EqUiEntry& entry) { return ! isAcceptableUiTree (entry.tree); };

        // The filter uses the same tree test as validateContent, so the trimmed state passes that
        // check.
        if (std::any_of (state.eqUi.begin(), state.eqUi.end(), isOversized))
            return buildTree (withoutOversizedUiTrees (state), catalogue, out);

        return buildTree (state, catalogue, out);
    }
    catch (const std::exception&)
    {
        return stateMalformed;
    }
}

int mergeVornStates (const VornState& loaded, VornState& current, int mode, const Catalogue& catalogue)
{
    try
    {
        if ((mode != 0 && mode != 1) || ! checkParameterCatalogue (catalogue))
            return stateMalformed;

        if (auto result = validateContent (loaded, catalogue); result != stateOk)
            return result;

        // Mode 0 replaces the current state with a copy of the loaded one; mode 1 merges them, and
        // the current state must then be valid too.
        if (mode == 0)
        {
            VornState copy (loaded);
            current = std::move (copy);
            return stateOk;
        }

        if (auto result = validateContent (current, catalogue); result != stateOk)
            return result;

        VornState merged;
        // The chain and its order come wholly from the loaded state.
        merged.live = loaded.live;

        merged.used = loaded.used;
        // Used slots are the loaded ones followed by current ones not already listed: loaded {A}
        // and current {A, B} give {A, B}.
        for (auto id : current.used)
            if (! contains (merged.used, id))
                merged.used.push_back (id);

        merged.reserved = loaded.reserved;
        // Reserved takes the loaded list, then current reserved slots, then the merged used slots,
        // so used stays within reserved.
        for (const auto* list : { &current.reserved, &merged.used })
            for (auto id : *list)
                if (! contains (merged.reserved, id))
                    merged.reserved.push_back (id);

        // Slots the current chain has reserved and the loaded state does not use keep their values.
        merged.scalars = loaded.scalars;
        // Only slots that current reserves and loaded does not use are copied over; every row of a
        // slot that loaded uses comes from loaded.
        for (auto id : current.reserved)
            if (! contains (loaded.used, id))
                for (int row = 0; row < catalogueSize; ++row)
                    if (rowBelongsToSlot (id, catalogue[(size_t) row].id))
                        merged.scalars[(size_t) row] = current.scalars[(size_t) row];

        // A loaded focus outside the merged chain falls back to the first live slot, and stays
        // empty when the chain is empty.
        const auto loadedFocus = parseSlotKey (loaded.focus);
        if (loadedFocus && contains (merged.live, *loadedFocus))
            merged.focus = loaded.focus;
        else if (! merged.live.empty())
            merged.focus = slotKey (merged.live.front());

        // Loaded EQ UI entries come first; current entries are kept only for slots the loaded
        // state does not use, and never twice.
        for (const auto& entry : loaded.eqUi)
            if (contains (loaded.used, entry.id))
                merged.eqUi.push_back ({ entry.id, deepCopyTree (entry.tree) });

        for (const auto& entry : current.eqUi)
        {
            const auto taken = std::any_of (merged.eqUi.begin(), merged.eqUi.end(), [&] (const EqUiEntry& e) { return e.id == entry.id; });

            if (contains (current.used, entry.id) && ! contains (loaded.used, entry.id) && ! taken)
                merged.eqUi.push_back ({ entry.id, deepCopyTree (entry.tree) });
        }

        // The merged lists can pass their limits, for example more used slots than numSlots; the
        // check runs before current is replaced, so a failure leaves current unchanged.
        if (auto result = validateContent (merged, catalogue); result != stateOk)
            return result;

        current = std::move (merged);
        return stateOk;
    }
    catch (const std::exception&)
    {
        return stateMalformed;
    }
}

int makeFactoryState (const Catalogue& catalogue, VornState& out)
{
    try
    {
        if (! checkParameterCatalogue (catalogue))
            return stateMalformed;

        VornState state;
        // Four slots, in this chain order, are live, used and reserved at once, and the second one
        // is focused.
        const std::vector<Identity> chain { { 5, 1 }, { 0, 1 }, { 1, 1 }, { 4, 1 } };
        state.live = state.used = state.reserved = chain;
        state.focus = slotKey ({ 0, 1 });

        // Every row starts at its catalogue default; then each chain slot's power row is set, to 1
        // for type 0 and to 0 for the others.
        for (int row = 0; row < catalogueSize; ++row)
            state.setValue (row, catalogue[(size_t) row].defaultValue);

        for (auto id : chain)
        {
            const auto row = rowOfId (catalogue, powerParameterId (id));

            // A catalogue without a power row for one of the chain slots cannot give a factory
            // state.
            if (row < 0)
                return stateMalformed;

            state.setValue (row, id.type == 0 ? 1.0f : 0.0f);
        }

        // The factory state is checked like any loaded state before out is assigned.
        if (auto result = validateContent (state, catalogue); result != stateOk)
            return result;

        out = std::move (state);
        return stateOk;
    }
    catch (const std::exception&)
    {
        return stateMalformed;
    }
}

} // namespace qn::vorn::schema

/*
 * Converts a FixedChainState to and from a juce::ValueTree. Writing puts the version, the
 * comma-joined order, the focus and the bypass on the root, and adds one MODULE child per module;
 * powered and a Base64 blob are added only when the module has them. Reading checks the type and
 * version, builds a fresh state, and assigns it to out only at the end, so a rejected tree leaves
 * out unchanged.
 */
#include "legacy/FixedChainState.h"

namespace qn::vorn
{

namespace
{
    const juce::Identifier stateType ("QN_VORN");
    const juce::Identifier versionId ("version");
    const juce::Identifier orderId ("order");
    const juce::Identifier focusId ("focus");
    const juce::Identifier bypassId ("bypass");
    const juce::Identifier moduleType ("MODULE");
    const juce::Identifier keyId ("key");
    const juce::Identifier poweredId ("powered");
    const juce::Identifier blobId ("blob");

    /** "true"/"false" in any case, or an integer text of digits and "-" (true when not 0). */
    std::optional<bool> parseFlag (const juce::var& value)
    {
        const auto text = value.toString().trim();

        if (text.equalsIgnoreCase ("true"))
            return true;

        if (text.equalsIgnoreCase ("false"))
            return false;

        // Needs at least one digit, so "-" or "--" is rejected; "-0" gives false and "12" gives
        // true.
        if (text.containsOnly ("0123456789-") && text.containsAnyOf ("0123456789"))
            return text.getLargeIntValue() != 0;

        return std::nullopt;
    }

    std::optional<int32_t> parseVersion (const juce::var& value)
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        // Leading zeros are allowed ("02"); a long run of digits must not overflow into 1 or 2.
        const auto digits = text.trimCharactersAtStart ("0");

        // After leading zeros are trimmed, exactly one digit must remain: "002" becomes "2" and is
        // kept, "0" becomes empty and is rejected, and "10" has two digits and is rejected.
        if (digits.length() != 1)
            return std::nullopt;

        const auto version = digits.getIntValue();
        // Single digits other than 1 and 2, such as 3, are rejected here.
        return version == 1 || version == 2 ? std::optional<int32_t> (version) : std::nullopt;
    }
} // namespace

juce::ValueTree writeFixedChainState (const FixedChainState& state)
{
    juce::ValueTree tree (stateType);
    // The version is written as it stands, while reading accepts only 1 or 2.
    tree.setProperty (versionId, state.version, nullptr);

    juce::StringArray keys;

    for (const auto& key : state.order)
        keys.add (key);

    tree.setProperty (orderId, keys.joinIntoString (","), nullptr);
    tree.setProperty (focusId, state.focus, nullptr);
    tree.setProperty (bypassId, state.bypass, nullptr);

    for (const auto& module : state.modules)
    {
        juce::ValueTree child (moduleType);
        child.setProperty (keyId, module.key, nullptr);

        if (module.powered.has_value())
            child.setProperty (poweredId, *module.powered, nullptr);

        if (module.hasBlob)
            child.setProperty (blobId, juce::Base64::toBase64 (module.blob.getData(), module.blob.getSize()), nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

bool readFixedChainState (const juce::ValueTree& tree, FixedChainState& out)
{
    if (! tree.isValid() || ! tree.hasType (stateType))
        return false;

    FixedChainState state;

    const auto version = parseVersion (tree.getProperty (versionId));

    if (! version.has_value())
        return false;

    state.version = *version;

    // Pieces are trimmed and empty ones dropped, so an order of "a, ,b" reads back as a and b, and
    // an absent property gives an empty order.
    for (const auto& piece : juce::StringArray::fromTokens (tree.getProperty (orderId).toString(), ",", {}))
        if (const auto key = piece.trim(); key.isNotEmpty())
            state.order.push_back (key);

    state.focus = tree.getProperty (focusId).toString();
    // A missing bypass, or text that is neither a boolean nor an integer, reads as false.
    state.bypass = tree.hasProperty (bypassId) && parseFlag (tree.getProperty (bypassId)).value_or (false);

    // Children of other types are ignored, but a single MODULE without a key rejects the whole
    // tree.
    for (const auto& child : tree)
    {
        if (! child.hasType (moduleType))
            continue;

        if (! child.hasProperty (keyId))
            return false;

        FixedChainState::Module module;
        module.key = child.getProperty (keyId).toString();

        // An absent property, or an unparseable one, leaves powered unset.
        if (child.hasProperty (poweredId))
            module.powered = parseFlag (child.getProperty (poweredId));

        module.hasBlob = child.hasProperty (blobId);

        // Undecodable text leaves the blob empty; the entry still counts as having one.
        if (module.hasBlob)
        {
            juce::MemoryOutputStream decoded;

            if (juce::Base64::convertFromBase64 (decoded, child.getProperty (blobId).toString()))
                module.blob = decoded.getMemoryBlock();
        }

        state.modules.push_back (std::move (module));
    }

    out = std::move (state);
    return true;
}

} // namespace qn::vorn

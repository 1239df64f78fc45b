/*
 * Decides whether a module UI tree is small enough to store. A cheap walk over depth and tree
 * count comes first, then a byte count that follows the framework's binary value-tree stream
 * format without building a stream, then a real write into a stream that only counts and refuses
 * bytes past the limit. The counting helpers recurse in the stream writer's order: type name,
 * property count, each name and value, child count, then the children. Each counter may stop once
 * its running total passes the limit and leaves the final comparison to the caller.
 */
#include "engine/UiTreeCheck.h"

namespace qn::vorn::schema
{
namespace
{
constexpr int maxArrayDepth = 16;

// An output stream that only counts, and refuses any write that would pass its limit.
class LimitedCountingStream final : public juce::OutputStream
{
public:
    explicit LimitedCountingStream (uint64_t limitBytes) noexcept : limit (limitBytes) {}

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) count; }

    // limit - count cannot wrap because count never exceeds limit; after one refusal every later
    // write is refused too, so a partly written tree still reads as refused.
    bool write (const void*, size_t numBytes) override
    {
        if (refused || numBytes > limit - count)
        {
            refused = true;
            return false;
        }

        count += numBytes;
        return true;
    }

    [[nodiscard]] bool wasRefused() const noexcept { return refused; }

private:
    uint64_t limit;
    uint64_t count = 0;
    bool refused = false;
};

uint64_t compressedIntBytes (uint64_t value) noexcept
{
    // One length byte plus one byte per significant byte of the value: 0 gives 1, 255 gives 2, 300
    // gives 3.
    uint64_t bytes = 1;

    for (; value > 0; value >>= 8)
        ++bytes;

    return bytes;
}

uint64_t stringBytes (const juce::String& text) noexcept
{
    // UTF-8 bytes plus the terminating zero.
    return (uint64_t) text.getNumBytesAsUTF8() + 1;
}

// A length-prefixed record: its compressed length, then the payload (marker byte included).
uint64_t recordBytes (uint64_t payload) noexcept
{
    return compressedIntBytes (payload) + payload;
}

bool addVarBytes (const juce::var& value, int arrayDepth, uint64_t limit, uint64_t& bytes)
{
    if (value.isVoid())
        bytes += 1;
    else if (value.isInt())
        bytes += recordBytes (1 + 4);
    else if (value.isInt64() || value.isDouble())
        bytes += recordBytes (1 + 8);
    else if (value.isBool())
        bytes += recordBytes (1);
    else if (value.isString())
        bytes += recordBytes (1 + stringBytes (value.toString()));
    else if (value.isBinaryData())
        bytes += recordBytes (1 + (uint64_t) value.getBinaryData()->getSize());
    else if (value.isArray())
    {
        if (arrayDepth >= maxArrayDepth)
            return false;

        const auto* items = value.getArray();
        // An array's payload is its item count followed by each item, all wrapped in one record
        // together with its marker.
        uint64_t inner = compressedIntBytes ((uint64_t) items->size());

        for (const auto& item : *items)
        {
            if (! addVarBytes (item, arrayDepth + 1, limit, inner))
                return false;

            // Once the items pass the limit, counting stops; the caller's comparison still rejects
            // the total.
            if (inner > limit)
                break;
        }

        bytes += recordBytes (1 + inner);
    }
    else
    {
        return false; // undefined, objects and methods cannot be streamed
    }

    return true;
}

bool addTreeBytes (const juce::ValueTree& tree, uint64_t limit, uint64_t& bytes)
{
    bytes += stringBytes (tree.getType().toString());
    bytes += compressedIntBytes ((uint64_t) tree.getNumProperties());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        bytes += stringBytes (name.toString());

        if (! addVarBytes (tree.getProperty (name), 0, limit, bytes))
            return false;

        // Returning true with bytes over the limit ends the walk early; isAcceptableUiTree then
        // rejects the tree by its size check.
        if (bytes > limit)
            return true;
    }

    bytes += compressedIntBytes ((uint64_t) tree.getNumChildren());

    for (const auto& child : tree)
    {
        if (! addTreeBytes (child, limit, bytes))
            return false;

        if (bytes > limit)
            return true;
    }

    return true;
}

// Depth and count walk; stops as soon as either limit is passed, so a hostile tree costs little.
bool isWithinShape (const juce::ValueTree& tree, int depth, int& count)
{
    // The root enters at depth 1, so a tree 16 levels deep passes and a 17th level fails; the
    // 257th tree visited fails the count.
    if (depth > maxUiTreeDepth || ++count > maxUiTreeCount)
        return false;

    for (const auto& child : tree)
        if (! isWithinShape (child, depth + 1, count))
            return false;

    return true;
}
} // namespace

std::optional<uint64_t> countSerialisedTreeBytes (const juce::ValueTree& tree, uint64_t limit)
{
    if (! tree.isValid())
        return std::nullopt;

    uint64_t bytes = 0;

    if (! addTreeBytes (tree, limit, bytes))
        return std::nullopt;

    return bytes;
}

bool isAcceptableUiTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType ("UI"))
        return false;

    int count = 0;

    if (! isWithinShape (tree, 1, count))
        return false;

    const auto bytes = countSerialisedTreeBytes (tree, maxUiTreeBytes);

    if (! bytes || *bytes > maxUiTreeBytes)
        return false;

    // The real stream writer must also stay within the limit, so the tree is refused unless both
    // the count above and the actual write fit.
    LimitedCountingStream stream (maxUiTreeBytes);
    tree.writeToStream (stream);
    return ! stream.wasRefused();
}

} // namespace qn::vorn::schema

/*
 * Holds one parameter value as a single 64-bit atomic word. The low half holds the last plain
 * value written, and the high half holds its snapped form or unassignedMarker. Until the first
 * write, the marker makes snappedValue return the prototype's default. The host writes normalised
 * values through setValue, while assignPlain writes plain values directly. Both bump an optional
 * shared change counter, and a single load always gives a matching pair of plain and snapped
 * values.
 */
#include "engine/ScalarValue.h"

#include <bit>
#include <cmath>

namespace qn::vorn::runtime
{

namespace
{
    bool isInUnitRange (float x) noexcept
    {
        return std::isfinite (x) && x >= 0.0f && x <= 1.0f;
    }

    // Two snapped values this close are one legal value computed twice; keeping the old bits stops a
    // rewrite of the same position from flickering the audio side by one ulp.
    bool approximatelyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        // The absolute floor covers values near zero; otherwise the tolerance is one epsilon
        // relative to the larger magnitude.
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
} // namespace

ScalarValue::ScalarValue (const juce::String& id, const juce::String& name, const juce::RangedAudioParameter& proto,
                          std::atomic<uint64_t>* changeCount)
    : PrototypedParameter (juce::ParameterID { id }, name, attributesOf (proto), proto)
    , defaultPlain (proto.getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proto.getDefaultValue())))
    , valueWord (makeWord (proto.convertFrom0to1 (proto.getDefaultValue()), unassignedMarker))
    , changes (changeCount)
{
}

void ScalarValue::noteChange() noexcept
{
    // The counter is optional, and its release increment orders the relaxed value store that comes
    // before it.
    if (changes != nullptr)
        changes->fetch_add (1, std::memory_order_release);
}

uint64_t ScalarValue::makeWord (float plainValue, uint32_t snappedBits) noexcept
{
    // The snapped bits go into the high 32 bits, and the plain float's bits fill the low 32.
    return (static_cast<uint64_t> (snappedBits) << 32) | std::bit_cast<uint32_t> (plainValue);
}

float ScalarValue::lowHalf (uint64_t w) noexcept
{
    return std::bit_cast<float> (static_cast<uint32_t> (w & 0xFFFFFFFFu));
}

float ScalarValue::normalised (float plain) const noexcept
{
    // Boolean values are already in 0..1 and are used as they are, without range conversion.
    return prototype.isBoolean() ? plain : prototype.convertTo0to1 (plain);
}

float ScalarValue::snapped (float plain) const noexcept
{
    // Snapping is a round trip through the prototype's normalised range, which brings the value
    // back onto the prototype's range.
    return prototype.convertFrom0to1 (normalised (plain));
}

float ScalarValue::assignPlain (float plain) noexcept
{
    const auto s = snapped (plain);
    // assignPlain always takes the fresh snapped bits, with no closeness check against the old
    // value.
    valueWord.store (makeWord (plain, std::bit_cast<uint32_t> (s)), std::memory_order_relaxed);
    noteChange();
    return s;
}

float ScalarValue::plainValue() const noexcept
{
    return lowHalf (word());
}

float ScalarValue::snappedValue() const noexcept
{
    const auto high = highBits (word());
    // The marker stands for no write yet, which is why setValue never keeps it as the old snapped
    // value.
    return high == unassignedMarker ? defaultPlain : std::bit_cast<float> (high);
}

float ScalarValue::getValue() const
{
    return normalised (plainValue());
}

void ScalarValue::setValue (float x)
{
    // Values that are NaN, infinite or outside 0..1 are dropped without bumping the change
    // counter.
    if (! isInUnitRange (x))
        return;

    const auto old = word();
    const auto plain = prototype.isBoolean() ? x : prototype.convertFrom0to1 (x);
    auto snappedBits = std::bit_cast<uint32_t> (snapped (plain));
    const auto oldHigh = highBits (old);

    // Only the snapped half keeps its old bits here; the plain half always takes the new value.
    if (oldHigh != unassignedMarker && approximatelyEqual (std::bit_cast<float> (oldHigh), std::bit_cast<float> (snappedBits)))
        snappedBits = oldHigh;

    valueWord.store (makeWord (plain, snappedBits), std::memory_order_relaxed);
    noteChange();
}


} // namespace qn::vorn::runtime

#include "modules/eq/view/EqBandText.h"

#include <cmath>

namespace qn::ui
{

const juce::StringArray& bandTypeDisplayNames()
{
    static const juce::StringArray names { "Bell", "Low Shelf", "High Shelf", "High Pass", "Low Pass", "Notch", "Band Pass", "Tilt Shelf" };
    return names;
}

juce::String bandTypeDisplayName (int type)
{
    const auto& names = bandTypeDisplayNames();
    return juce::isPositiveAndBelow (type, names.size()) ? names[type] : names[0];
}

const juce::StringArray& placementDisplayNames()
{
    static const juce::StringArray names { "Stereo", "Left", "Right", "Mid", "Side" };
    return names;
}

// A literal, not the palette entry: the two are constructed in different translation units.
const juce::Colour positiveGainColour { 0xff4ade68 };

juce::String frequencyText (double frequencyHz)
{
    // Decided on the rounded value: a parameter's 1000 Hz reads back as 999.9999, which must not show "1000 Hz".
    const auto rounded = std::round (frequencyHz);

    if (rounded >= 1000.0)
        return juce::String (frequencyHz / 1000.0, 2) + " kHz";

    return juce::String ((juce::int64) rounded) + " Hz";
}

juce::String gainText (double gainDb)
{
    return (gainDb > 0.0 ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

} // namespace qn::ui

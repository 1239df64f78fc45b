#pragma once

#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace qn::ui
{

/** A meter caption: upper-cased, kerned, fitted on one line and centred in `area` (rounded to
    whole pixels), in the theme's dim text colour. Shared by the module meter panels. */
void drawMeterCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Theme& theme);

/** The recessed well a meter bar sits in: raised fill with a hairline outline on the half-pixel
    grid so it stays crisp. */
void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme);

/** One level bar per channel side by side in `area` (one when channelCount is below 1, at most two),
    each in its well, over minDb..maxDb with its peak-hold line; levelsDb and peaksDb hold two values. */
void drawChannelBars (juce::Graphics& g,
                      juce::Rectangle<int> area,
                      const Theme& theme,
                      int channelCount,
                      const float* levelsDb,
                      const float* peaksDb,
                      float minDb,
                      float maxDb);

} // namespace qn::ui

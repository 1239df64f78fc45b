#pragma once

#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace qn::ui
{

/** Draws one vertical level bar in `bar`: the level as a gradient fill from the bottom, a clip cap
    when the level reaches maxDb and a 2-pixel peak-hold line while the peak is above minDb. */
void paintMeterBar (juce::Graphics& g,
                    juce::Rectangle<float> bar,
                    const Theme& theme,
                    float levelDb,
                    float peakDb,
                    float minDb,
                    float maxDb);

} // namespace qn::ui

#include "modules/common/MeterDrawing.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{

void drawMeterCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Theme& theme)
{
    g.setFont (makeUiFont (10.5f).withExtraKerningFactor (0.06f));
    g.setColour (theme.textDim);

    const juce::Rectangle<int> box (juce::roundToInt (area.getX()),
                                    juce::roundToInt (area.getY()),
                                    juce::roundToInt (area.getWidth()),
                                    juce::roundToInt (area.getHeight()));
    g.drawFittedText (text.toUpperCase(), box, juce::Justification::centred, 1, 0.9f);
}

void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme)
{
    g.setColour (theme.raised);
    g.fillRoundedRectangle (area, 2.0f);

    g.setColour (theme.hairline);
    g.drawRoundedRectangle (area.getX() + 0.5f,
                            area.getY() + 0.5f,
                            juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f),
                            2.0f,
                            1.0f);
}

} // namespace qn::ui

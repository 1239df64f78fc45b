/*
 * Declares the analyzer's settings panel as a class nested in AnalyzerView. Its captions, combo
 * boxes, buttons and slider are public so the view can fill and wire them, and a private theme
 * reference is read when painting and in lookAndFeelChanged. resized places the children at fixed
 * coordinates written for panelWidth by panelHeight, so those constants and the row layout must
 * change together.
 */
#pragma once

#include "modules/eq/view/AnalyzerView.h"
#include "ui/CaptionLabel.h"

namespace qn::ui
{

/** The analyzer's floating settings panel. The view fills, wires and positions its controls; the panel
    draws its own frame and lays its children out. */
class AnalyzerView::PopoverPanel final : public juce::Component
{
public:
    // The size the view should give the panel; resized assumes exactly 240 by 330.
    static constexpr int panelWidth = 240;
    static constexpr int panelHeight = 330;

    explicit PopoverPanel (const Theme& theme);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    CaptionLabel header { "header", "Analyzer" };
    CaptionLabel profileCaption { "caption", "Profile" };
    juce::ComboBox profileBox;
    CaptionLabel sourceCaption { "caption", "Source" };
    juce::ComboBox sourceBox;
    CaptionLabel channelsCaption { "caption", "Channels" };
    juce::ComboBox channelsBox;
    CaptionLabel slopeCaption { "caption", "Slope" };
    juce::ComboBox slopeBox;
    CaptionLabel traceCaption { "caption", "Trace" };
    juce::ComboBox traceBox;
    CaptionLabel rangeCaption { "caption", "Range" };
    juce::ComboBox rangeBox;
    juce::TextButton filledButton { "Filled" };
    juce::TextButton freezeButton { "Freeze" };
    CaptionLabel smoothingCaption { "caption", "Smoothing" };
    juce::TextButton thirdButton { "1/3" };
    juce::TextButton sixthButton { "1/6" };
    juce::TextButton twelfthButton { "1/12" };
    CaptionLabel averagingCaption { "caption", "Avg" };
    juce::Slider averagingSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    CaptionLabel backgroundCaption { "caption", "Background" };
    juce::TextButton darkButton { "Dark" };
    juce::TextButton lighterButton { "Lighter" };
    CaptionLabel bandHeader { "header", "Band controls" };
    juce::TextButton bandControlsButton;
    juce::Label versionLabel { "version", "Quarnel EQ v1.0.0" };

private:
    // Held by reference, so the Theme passed to the constructor must outlive the panel.
    const Theme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopoverPanel)
};

} // namespace qn::ui

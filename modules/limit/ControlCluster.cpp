/*
 * Lays out the limiter's Release knob, Auto button, Style box and Stereo Link slider, and binds
 * them to their parameters. rebuildAttachments looks each parameter up by id on the given
 * processor and replaces the older attachments. UI callbacks write through the attachments, and
 * attachment callbacks set controls with dontSendNotification, so no write loops back. A 30 Hz
 * timer refreshes the release readout from the knob and the auto_release raw value. The destructor
 * stops the timer and drops the attachments before the controls go.
 */
#include "modules/limit/ControlCluster.h"

#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <cmath>

namespace qn::limit::ui
{
namespace
{
    // Double-click value of both sliders in plain parameter units; on Stereo Link it reads as 100
    // %.
    constexpr double sliderResetValue = 100.0;

    template <typename T>
    void destroy (std::unique_ptr<T>& owned)
    {
        // Taken out first, so that nothing reaches a half-destroyed attachment through the member.
        auto doomed = std::move (owned);
        doomed.reset();
    }
} // namespace

ControlCluster::ControlCluster (QuarnelLimitAudioProcessor& processor, const qn::ui::Theme& themeToUse)
    : theme (&themeToUse),
      knobLookAndFeel (themeToUse)
{
    // The knob draws with the cluster's own look-and-feel, which the destructor detaches before
    // knobLookAndFeel is destroyed.
    releaseKnob.setLookAndFeel (&knobLookAndFeel);
    releaseKnob.setTooltip ("How quickly gain reduction relaxes once the signal drops back below threshold (Auto lets the program's own transients steer this).");
    addAndMakeVisible (releaseKnob);

    for (auto* readout : { &releaseReadout, &stereoLinkReadout })
    {
        readout->setFont (qn::ui::makeUiFont (11.5f));
        readout->setJustificationType (juce::Justification::centred);
    }

    for (auto* caption : { &releaseCaption, &stereoLinkCaption })
        caption->setJustificationType (juce::Justification::centred);

    addAndMakeVisible (releaseCaption);
    addAndMakeVisible (releaseReadout);

    autoButton.getProperties().set (qn::ui::styleFlags::toggle, true);
    // The click toggles the state before onClick runs, so the handler reads the new state.
    autoButton.setClickingTogglesState (true);
    autoButton.setMouseClickGrabsKeyboardFocus (false);
    autoButton.setTooltip ("Let the limiter pick release time from the program's own transient content, centred on the Release knob.");
    autoButton.onClick = [this]
    {
        // The pointer is null when the processor has no "auto_release"; the button then toggles
        // without writing anything.
        if (autoAttachment != nullptr)
            autoAttachment->setValueAsCompleteGesture (autoButton.getToggleState() ? 1.0f : 0.0f);
    };
    addAndMakeVisible (autoButton);

    // Item ids start at 1 because a ComboBox uses 0 for no selection, so id - 1 is the choice
    // index: "Smooth" has id 3 and writes 2.
    styleBox.addItemList ({ "Transparent", "Punch", "Smooth" }, 1);
    styleBox.setTooltip ("A parameter bundle that shapes lookahead/knee/release character: Transparent is the invisible default, Punch lets transients breathe, Smooth glues with slower recovery.");
    styleBox.onChange = [this]
    {
        if (styleAttachment != nullptr)
            styleAttachment->setValueAsCompleteGesture ((float) (styleBox.getSelectedId() - 1));
    };
    addAndMakeVisible (styleBox);

    addAndMakeVisible (stereoLinkCaption);
    stereoLinkSlider.setTooltip ("How tightly the left and right channels share one gain reduction. 100% keeps the stereo image in place; 0% is dual mono.");
    // Fires on every value change, including those the attachment makes, so the readout tracks
    // automation too.
    stereoLinkSlider.onValueChange = [this]
    { stereoLinkReadout.setText (stereoLinkSlider.getTextFromValue (stereoLinkSlider.getValue()), juce::dontSendNotification); };
    addAndMakeVisible (stereoLinkSlider);
    addAndMakeVisible (stereoLinkReadout);

    // Colours come first and the timer last, so the first tick finds attachments and readout
    // already in place.
    applyColours();
    rebuildAttachments (processor);
    updateReleaseReadout();
    startTimerHz (30);
}

ControlCluster::~ControlCluster()
{
    // Stopped first so that updateReleaseReadout cannot run while members are being torn down.
    stopTimer();
    releaseKnob.setLookAndFeel (nullptr);
    destroy (styleAttachment);
    destroy (autoAttachment);
    destroy (releaseAttachment);
    destroy (stereoLinkAttachment);
}

void ControlCluster::rebuildAttachments (QuarnelLimitAudioProcessor& processor)
{
    destroy (releaseAttachment);
    destroy (autoAttachment);
    destroy (styleAttachment);
    destroy (stereoLinkAttachment);

    auto* undo = processor.undoManager();

    // Kept for the readout's text. Null when the id is missing, which makes updateReleaseReadout
    // do nothing.
    releaseParameter = processor.findParameter ("release");
    if (releaseParameter != nullptr)
        releaseAttachment = std::make_unique<qn::ui::ParameterSliderAttachment> (*releaseParameter, releaseKnob, undo);

    if (auto* p = processor.findParameter ("auto_release"))
        autoAttachment = std::make_unique<juce::ParameterAttachment> (
            *p, [this] (float v) { autoButton.setToggleState (v >= 0.5f, juce::dontSendNotification); }, undo);

    if (auto* p = processor.findParameter ("style"))
        styleAttachment = std::make_unique<juce::ParameterAttachment> (
            *p, [this] (float v) { styleBox.setSelectedId (juce::roundToInt (v) + 1, juce::dontSendNotification); }, undo);

    if (auto* p = processor.findParameter ("stereo_link"))
        stereoLinkAttachment = std::make_unique<qn::ui::ParameterSliderAttachment> (*p, stereoLinkSlider, undo);

    // Only these two are pushed here. Their callbacks otherwise run only on a change, leaving the
    // Auto button and the Style box stale.
    for (auto* attachment : { autoAttachment.get(), styleAttachment.get() })
        if (attachment != nullptr)
            attachment->sendInitialUpdate();

    // The framework binding installs the parameters' own defaults and texts; these come after it.
    for (auto* slider : { &releaseKnob, &stereoLinkSlider })
        slider->setDoubleClickReturnValue (true, sliderResetValue);

    // e.g. 62.6 shows "63 %". std::lround rounds halves away from zero.
    stereoLinkSlider.textFromValueFunction = [] (double v) { return juce::String ((int) std::lround (v)) + " %"; };
    // Set directly, because onValueChange does not fire when the binding left the value unchanged.
    stereoLinkReadout.setText (stereoLinkSlider.getTextFromValue (stereoLinkSlider.getValue()), juce::dontSendNotification);

    // Polled on every timer tick. An invalid reader means the AUTO mark never shows.
    autoRelease = processor.rawParameter ("auto_release");
    updateReleaseReadout();
}

void ControlCluster::rebind (QuarnelLimitAudioProcessor& processor)
{
    rebuildAttachments (processor);
    repaint();
}

void ControlCluster::setStereoLinkVisible (bool visible)
{
    // The element type is spelled out because the three members have different types, so a plain
    // brace list would not deduce.
    for (auto* c : std::initializer_list<juce::Component*> { &stereoLinkCaption, &stereoLinkSlider, &stereoLinkReadout })
        c->setVisible (visible);
}

void ControlCluster::endDrags()
{
    // Only the slider attachments track drags; the button and the box write complete gestures at
    // once.
    for (auto* attachment : { releaseAttachment.get(), stereoLinkAttachment.get() })
        if (attachment != nullptr)
            attachment->endDrag();
}

void ControlCluster::updateReleaseReadout()
{
    if (releaseParameter == nullptr)
        return;

    // The knob value goes through the parameter's own getText, via its 0..1 form, so the readout
    // uses the parameter's formatting (at most 64 characters).
    const auto text = releaseParameter->getText (releaseParameter->convertTo0to1 ((float) releaseKnob.getValue()), 64);
    // Automatic release counts as on at a raw value of 0.5 or more. The text then becomes "AUTO",
    // a middle dot (U+00B7), then the value text.
    const auto marked = autoRelease.isValid() && autoRelease() >= 0.5f;
    releaseReadout.setText (marked ? juce::String ("AUTO ") + juce::String::charToString (0x00b7) + " " + text : text,
                            juce::dontSendNotification);
}

void ControlCluster::applyColours()
{
    const auto& t = *theme;
    releaseKnob.setColour (juce::Slider::rotarySliderFillColourId, t.accent);
    releaseKnob.setColour (juce::Slider::rotarySliderOutlineColourId, t.grid);
    releaseCaption.setColour (juce::Label::textColourId, t.textDim);
    releaseReadout.setColour (juce::Label::textColourId, t.text);
    stereoLinkCaption.setColour (juce::Label::textColourId, t.textDim);
    stereoLinkSlider.setColour (juce::Slider::trackColourId, t.accent);
    stereoLinkSlider.setColour (juce::Slider::backgroundColourId, t.grid);
    stereoLinkSlider.setColour (juce::Slider::thumbColourId, t.text);
    stereoLinkReadout.setColour (juce::Label::textColourId, t.text);
}

void ControlCluster::lookAndFeelChanged()
{
    // The theme colours are set again after any look-and-feel change.
    applyColours();
    repaint();
}

void ControlCluster::resized()
{
    // The layout is fixed for a 166-pixel-wide column. The knob spans x 64..116, so its centre is
    // x 90.
    releaseKnob.setBounds (64, 144, 52, 52);
    releaseCaption.setBounds (0, 204, 166, 14);
    releaseReadout.setBounds (0, 222, 166, 16);
    // At least 66 wide, wider if the label needs it. The button is centred at x 90, under the
    // knob.
    const auto w = juce::jmax (66, (int) std::ceil (qn::ui::toggleButtonWidth ("Auto", 20.0f)));
    autoButton.setBounds (90 - w / 2, 248, w, 20);
    styleBox.setBounds (20, 286, 140, 20);
    stereoLinkCaption.setBounds (0, 326, 166, 14);
    stereoLinkSlider.setBounds (30, 340, 120, 14);
    stereoLinkReadout.setBounds (0, 362, 166, 18);
}

} // namespace qn::limit::ui

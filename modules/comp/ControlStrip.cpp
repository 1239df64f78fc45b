/*
 * A strip of eight rotary knobs, two "Auto" toggles under Release and Makeup, and a style box,
 * each bound to a processor parameter. rebuildAttachments does the binding; setTarget calls it
 * again to move the whole strip to another processor. A 30 Hz timer disables the Release and
 * Makeup knobs while their Auto toggle is on, and passes the detector level to the threshold knob.
 * resized lays the strip out in nine columns, the last one holding the style box.
 */
#include "modules/comp/ControlStrip.h"

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/LayoutHelpers.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>

namespace qn::comp::ui
{
namespace
{
struct KnobSpec
{
    const char* id;
    const char* caption;
    double doubleClickValue;
    const char* tooltip;
    juce::String (*text) (double);
};

// knobs[i] takes entry i, left to right; the release, makeup and threshold indices must point at
// their rows here. Each double-click value equals that parameter's default in the layout.
const std::array<KnobSpec, ControlStrip::knobCount> knobSpecs { {
    { "threshold_db", "Threshold", -20.0, "The level above which the compressor starts reducing gain.", [] (double v) { return oneDecimalText (v, " dB"); } },
    { "ratio", "Ratio", 3.0, "How hard material above the threshold is pushed down.", ratioText },
    { "attack_ms", "Attack", 10.0, "How quickly the compressor reacts once the signal crosses threshold.", millisecondsText },
    { "release_ms", "Release", 150.0, "How quickly gain reduction relaxes once the signal drops back below threshold (ignored while Auto is on).", millisecondsText },
    { "knee_db", "Knee", 6.0, "How gradually compression ramps in around the threshold.", [] (double v) { return oneDecimalText (v, " dB"); } },
    { "makeup_db", "Makeup", 0.0, "Gain added back after compression (ignored while Auto is on).", [] (double v) { return oneDecimalText (v, " dB"); } },
    { "mix", "Mix", 100.0, "Blend between the dry and compressed signal, for parallel compression.", [] (double v) { return wholeNumberText (v, "%"); } },
    { "lookahead_ms", "Lookahead", 0.0, "Lets the compressor see a transient just before it arrives, at the cost of added latency (0 = off, zero-latency).", lookaheadText },
} };

// An invalid reader counts as off.
bool isOn (const qn::parameters::RawParameterRead& reader)
{
    return reader.isValid() && reader() >= 0.5f;
}

// The knob changes, and repaints, only when its enabled state disagrees with the toggle, so the 30
// Hz timer does not repaint unchanged knobs.
void followToggle (juce::Slider& knob, bool automatic)
{
    if (knob.isEnabled() == automatic)
    {
        knob.setEnabled (! automatic);
        knob.repaint();
    }
}
} // namespace

ControlStrip::ControlStrip (QuarnelCompAudioProcessor& p, const qn::ui::Theme& t)
    : processor (&p), theme (&t), knobLook (t)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        styleRotaryKnob (knobs[i], knobLook, t);
        addAndMakeVisible (knobs[i]);
        captions[i].setText (knobSpecs[i].caption, juce::dontSendNotification);
    }

    // There is one caption more than knobs; the last one sits above the style box.
    captions.back().setText ("Style", juce::dontSendNotification);

    for (auto& caption : captions)
    {
        styleCaption (caption);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    }

    styleToggle (releaseAuto, "Let the compressor pick release time from the program's own transient content instead of a fixed value.");
    styleToggle (makeupAuto, "Automatically add back the gain the compressor removes, so loudness stays roughly constant as you turn up the effect (overrides the Makeup knob while on).");
    addAndMakeVisible (releaseAuto);
    addAndMakeVisible (makeupAuto);

    // The item ids start at 1 because a combo box uses 0 for no selection.
    style.addItemList ({ "Clean", "Punch", "Smooth" }, 1);
    style.setTooltip ("A parameter bundle that shapes detector/knee/timing character: Clean is balanced, Punch passes transients, Smooth is slow and program-dependent.");
    addAndMakeVisible (style);

    rebuildAttachments (p);

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setTooltip (knobSpecs[i].tooltip);

    // A first tick sets the enabled states and the detection level before the timer starts.
    timerCallback();
    startTimerHz (30);
}

ControlStrip::~ControlStrip()
{
    // The timer stops first so no tick runs during teardown; the attachments go next, while their
    // controls still exist.
    stopTimer();
    styleAttachment.reset();
    makeupAutoAttachment.reset();
    releaseAutoAttachment.reset();

    for (auto it = knobAttachments.rbegin(); it != knobAttachments.rend(); ++it)
        it->reset();

    // The knobs drop their look-and-feel pointer before the members are destroyed.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void ControlStrip::rebuildAttachments (QuarnelCompAudioProcessor& p)
{
    // Destroying a knob's attachment ends its open drag on the old parameter.
    for (auto& attachment : knobAttachments)
        attachment.reset();
    releaseAutoAttachment.reset();
    makeupAutoAttachment.reset();
    styleAttachment.reset();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobAttachments[i] = attachSlider (p, knobSpecs[i].id, knobs[i]);

        // The Alt-click reset value is the parameter's plain default; a parameter that is not
        // found keeps the knob's previous value.
        if (auto* parameter = p.findParameter (knobSpecs[i].id))
            knobs[i].resetValue = plainDefault (*parameter);
    }

    releaseAutoAttachment = attachButton (p, "release_auto", releaseAuto);
    makeupAutoAttachment = attachButton (p, "makeup_auto", makeupAuto);

    // Without a "style" parameter the box stays unbound and its attachment stays null.
    if (auto* parameter = p.findParameter ("style"))
        styleAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, style, p.undoManager());

    // The framework binding sets a plain double-click value; ours also answers Alt+click.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // These run after the attachments because the attachments set their own double-click
        // value, which these calls replace.
        setValueText (knobs[i], knobSpecs[i].text);
        setDoubleClickValue (knobs[i], knobSpecs[i].doubleClickValue);
    }

    // The readers are taken again so the timer follows the new processor's toggles.
    releaseAutoRead = p.rawParameter ("release_auto");
    makeupAutoRead = p.rawParameter ("makeup_auto");
}

// The second argument is not used; the strip rebinds and refreshes at once.
void ControlStrip::setTarget (QuarnelCompAudioProcessor& p, bool)
{
    processor = &p;
    rebuildAttachments (p);
    timerCallback();
    repaint();
}

void ControlStrip::endKnobDrags()
{
    // Empty slots are skipped.
    for (auto& attachment : knobAttachments)
        if (attachment != nullptr)
            attachment->endDrag();
}

void ControlStrip::timerCallback()
{
    followToggle (knobs[release], isOn (releaseAutoRead));
    followToggle (knobs[makeup], isOn (makeupAutoRead));

    auto& thresholdKnob = knobs[threshold];
    auto value = 0.0;

    // With the processing display off, the threshold knob gets 0.
    if (qn::ui::isProcessingDisplayEnabled (*this))
    {
        const auto range = thresholdKnob.getNormalisableRange();
        // The level is clamped into the knob's range before it is normalised: on -60 to 0 dB, -80
        // dB gives 0 and -30 dB gives 0.5.
        const auto level = juce::jlimit (range.start, range.end, (double) processor->detectorLevelDb());
        value = juce::jlimit (0.0, 1.0, range.convertTo0to1 (level));
    }

    // The value is stored as a property on the knob and repainted every tick, whether or not it
    // changed.
    thresholdKnob.getProperties().set (qn::ui::detectionLevelNormProperty, value);
    thresholdKnob.repaint();
}

void ControlStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme->panel);
    g.setColour (theme->hairline);
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
}

void ControlStrip::resized()
{
    const auto content = getLocalBounds().reduced (8, 6);
    const auto x0 = content.getX(), y = content.getY();
    const auto W = juce::jmax (0, content.getWidth()), H = juce::jmax (0, content.getHeight());
    // Nine equal columns: eight knobs and the style box. For W = 900 each column is 100 px wide.
    const auto c = W / 9;
    const auto t = juce::jmin (13, H);
    // The caption row t and the button row b shrink with small heights, so b is never more than
    // what the caption leaves.
    const auto b = juce::jmin (16, H - t);
    // Narrow or short strips clamp the knob to nothing rather than a negative size.
    const auto k = juce::jmax (0, H - t - b - 4);

    auto x = x0;
    auto remaining = W;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto w = juce::jmin (c, remaining);
        // The knob keeps 6 px of side margin: for H = 100, k = 100 - 13 - 16 - 4 = 67 and s =
        // min(94, 67) = 67.
        const auto s = juce::jmax (0, juce::jmin (w - 6, k));
        captions[i].setBounds (x, y, w, t);
        knobs[i].setBounds (x + (w - s) / 2, y + t + 2, s, k);

        if (i == (size_t) release || i == (size_t) makeup)
        {
            auto& button = i == (size_t) release ? releaseAuto : makeupAuto;
            const auto a = juce::jmax (0, b - 2);
            // The toggle width fits the "Auto" text at the button height but is never wider than
            // the column minus 4 px.
            const auto bw = juce::jmin ((int) std::ceil (qn::ui::toggleButtonWidth ("Auto", (float) a)), w - 4);
            button.setBounds (x + (juce::jmax (w, 0) - bw) / 2, y + H - b + 1, juce::jmax (0, bw), a);
        }

        x += w;
        remaining -= w;
    }

    // The style column takes whatever width is left, including the remainder of the division by
    // nine.
    const auto w = remaining;
    captions.back().setBounds (x, y, w, t);
    const auto boxWidth = juce::jmax (0, juce::jmin (w - 4, 96));
    // A 24 px box, at most 96 px wide, centred in the space below its caption.
    style.setBounds (x + (w - boxWidth) / 2, y + t + (H - t - 24) / 2, boxWidth, 24);
}

} // namespace qn::comp::ui

/*
 * Builds and lays out the gate's eight knobs, their captions and the sidechain selector, ties each
 * knob to its parameter, and tracks which knobs are being dragged. knobSpecs gives, by index, each
 * knob's parameter id, caption, value text and tooltip. The constructor creates, styles and
 * attaches the knobs in that order, then installs the texts. The slider callbacks set and clear
 * the dragging flags, so setActive and the destructor can close open gestures. A 20 Hz timer
 * stores the detector level as a proportion of the Threshold knob's range in a property on that
 * knob.
 */
#include "modules/gate/GateControlStrip.h"

#include "modules/eq/view/ParameterSliderAttachment.h"
#include "modules/gate/GateProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>

namespace gate::ui
{

// The order must match the "sc_source" choice indices.
const juce::StringArray gateSidechainChoices { "Internal", "External" };

namespace
{
const juce::String gateInfinityText = juce::String::fromUTF8 ("\xe2\x88\x9e");

// Always one decimal place: 3 becomes "3.0 ms".
juce::String fixed (double value, const char* unit)
{
    return juce::String (value, 1) + unit;
}

// Whole values without a trailing ".0", other values as the number's own text.
juce::String plain (double value, const char* unit)
{
    // 250 prints as "250.0" and is trimmed to "250"; 12.5 stays "12.5".
    auto text = juce::String ((float) value);

    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);

    return text + unit;
}

struct KnobSpec
{
    const char* id;
    const char* caption;
    std::function<juce::String (double)> text;
    const char* tooltip;
};

const std::array<KnobSpec, ControlStrip::numKnobs>& knobSpecs()
{
    // Built once, on first use. The index order is the knob order that resized relies on: 0 is
    // Threshold, 1 to 3 are the level knobs and 4 to 7 the time knobs. A ratio of 100 or more
    // shows gateInfinityText.
    static const std::array<KnobSpec, ControlStrip::numKnobs> specs { {
        { "threshold_db", "Threshold", [] (double v) { return fixed (v, " dB"); },
          "The level the signal has to reach for the gate to open -- the bright arc shows the current signal level on the same scale." },
        { "ratio", "Ratio", [] (double v) { return (v >= 100.0 ? gateInfinityText : juce::String (v, 1)) + " : 1"; },
          "How hard quiet material is pushed down -- gentle at low values, a hard gate at infinity." },
        { "range_db", "Range", [] (double v) { return fixed (v, " dB"); },
          "The most the gate is allowed to turn the signal down when it's closed." },
        { "knee_db", "Knee", [] (double v) { return fixed (v, " dB"); },
          "How gradually the gate starts working as the signal approaches the threshold." },
        { "attack_ms", "Attack", [] (double v) { return fixed (v, " ms"); },
          "How quickly the gate opens once the signal crosses the threshold." },
        { "hold_ms", "Hold", [] (double v) { return plain (v, " ms"); },
          "How long the gate stays fully open after the signal drops back below the threshold." },
        { "release_ms", "Release", [] (double v) { return plain (v, " ms"); },
          "How quickly the gate closes once the hold time runs out." },
        { "lookahead_ms", "Lookahead", [] (double v) { return fixed (v, " ms"); },
          "Lets the gate open just before a sound arrives so attacks aren't clipped." },
    } };
    return specs;
}
} // namespace

ControlStrip::ControlStrip (GateProcessor& p, const qn::ui::Theme& t)
    : processor (p), theme (t), knobLook (t)
{
    const auto& specs = knobSpecs();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<qn::ui::SuiteSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        knobCaptions[i] = std::make_unique<qn::ui::CaptionLabel> (juce::String(), specs[i].caption);
    }

    // The selector is created only when "sc_source" exists; the later steps that show and place it
    // check for null.
    if (auto* source = processor.findParameter ("sc_source"))
        selector = std::make_unique<SegmentedChoiceControl> (*source, gateSidechainChoices,
                                                             "Whether the gate is triggered by this track or by another one routed in.", nullptr);

    for (auto& k : knobs)
        styleKnob (*k);

    // Overrides styleKnob's 56 by 14 text box, giving the Threshold readout more room.
    knobs[0]->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 18);

    for (auto& k : knobs)
        addAndMakeVisible (*k);

    // All captions share the same font, border and centring, and then the two group headings are
    // turned to the left.
    std::vector<qn::ui::CaptionLabel*> captions { &levelCaption, &timeCaption };
    for (auto& c : knobCaptions)
        captions.push_back (c.get());
    captions.push_back (&sidechainCaption);

    for (auto* caption : captions)
    {
        caption->setFont (qn::ui::makeCaptionFont());
        caption->setBorderSize ({ 1, 0, 1, 0 });
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }

    for (auto* group : { &levelCaption, &timeCaption })
        group->setJustificationType (juce::Justification::centredLeft);

    applyThemeColours();

    if (selector != nullptr)
        addAndMakeVisible (*selector);

    // A knob whose parameter is missing keeps a null attachment and an empty binding.
    for (size_t i = 0; i < knobs.size(); ++i)
        attachKnob (specs[i].id, *knobs[i], (int) i);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Installed after attaching, so updateText shows the attached value in the knob's own
        // format.
        knobs[i]->textFromValueFunction = specs[i].text;
        knobs[i]->updateText();
        knobs[i]->setTooltip (specs[i].tooltip);
    }

    startTimerHz (20);
}

ControlStrip::~ControlStrip()
{
    stopTimer();

    // Ends any gesture still open, so the host never sees a begin without an end, and detaches
    // this listener from each knob.
    for (auto& b : bindings)
    {
        if (b.dragging && b.parameter != nullptr)
            b.parameter->endChangeGesture();

        b.dragging = false;

        if (b.slider != nullptr)
            b.slider->removeListener (this);
    }

    // The framework attachments go before the knobs they listen to.
    for (auto& a : attachments)
        a.reset();
}

void ControlStrip::styleKnob (qn::ui::SuiteSlider& k)
{
    // knobLook is declared before knobs, so it is destroyed after them and outlives every knob
    // that uses it.
    k.setLookAndFeel (&knobLook);
    k.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
}

void ControlStrip::applyThemeColours()
{
    // Also run by lookAndFeelChanged, so the colours follow the theme.
    for (auto& k : knobs)
    {
        k->setColour (juce::Slider::textBoxTextColourId, theme.text);
        k->setColour (juce::Slider::textBoxBackgroundColourId, theme.raised);
        k->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        k->setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
        k->setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);
    }

    for (auto* group : { &levelCaption, &timeCaption })
        group->setColour (juce::Label::textColourId, theme.textDim);
}

void ControlStrip::lookAndFeelChanged()
{
    applyThemeColours();
    repaint();
}

void ControlStrip::attachKnob (const juce::String& parameterId, qn::ui::SuiteSlider& k, int bindingIndex)
{
    auto* parameter = processor.findParameter (parameterId);

    if (parameter == nullptr)
        return;

    // Changes made through the attachment go through the processor's undo manager. resetValue
    // holds the parameter's default in real units, converted from its normalised default.
    attachments[(size_t) bindingIndex] = std::make_unique<juce::SliderParameterAttachment> (*parameter, k, processor.undoManager());
    k.resetValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
    // Binding, attachment and knob all share one index.
    bindings[(size_t) bindingIndex] = { &k, parameter, false };
    k.addListener (this);
}

void ControlStrip::sliderDragStarted (juce::Slider* slider)
{
    // Bindings are matched by slider pointer.
    for (auto& b : bindings)
        if (b.slider == slider)
            b.dragging = true;
}

void ControlStrip::sliderDragEnded (juce::Slider* slider)
{
    for (auto& b : bindings)
        if (b.slider == slider)
            b.dragging = false;
}

void ControlStrip::setActive (bool on)
{
    // Any knob being dragged is released before the timer stops.
    if (! on)
        for (auto& b : bindings)
            if (b.dragging && b.slider != nullptr)
                qn::ui::releaseSliderAtCentre (*b.slider);

    qn::ui::runTimerWhile (*this, on, 20);
}

void ControlStrip::timerCallback()
{
    auto& threshold = *knobs[0];
    // The level is clamped into the knob's range before it becomes a proportion, so a level below
    // the minimum reads as 0. It also reads as 0 while the processing display is off.
    const auto level = juce::jlimit (threshold.getMinimum(), threshold.getMaximum(), (double) processor.detectorLevelDb.load (std::memory_order_relaxed));
    const auto norm = qn::ui::isProcessingDisplayEnabled (*this) ? juce::jlimit (0.0, 1.0, threshold.valueToProportionOfLength (level)) : 0.0;

    threshold.getProperties().set (qn::ui::detectionLevelNormProperty, norm);
    // Refreshes the text and the arc at timer rate.
    threshold.updateText();
    threshold.repaint();
}

void ControlStrip::resized()
{
    const auto x0 = 10;
    const auto y0 = 6;
    // 10 px margins at the sides and 6 px at top and bottom. The jmin and jmax calls keep every
    // size non-negative when the strip is tiny.
    const auto iw = juce::jmax (0, getWidth() - 20);
    const auto uh = juce::jmax (0, getHeight() - 12);
    const auto nearest = [] (double v) { return (int) std::round (v); };

    // The sidechain column, at most 118 px wide, sits at the right. Its caption is 12 px high and
    // the selector takes the rest of a 38 px row.
    const auto cw = juce::jmin (iw, 118);
    const auto colX = x0 + iw - cw;
    const auto selectorRow = juce::jmin (uh, 38);
    const auto ch = juce::jmin (selectorRow, 12);
    sidechainCaption.setBounds (colX, y0, cw, ch);

    if (selector != nullptr)
        selector->setBounds (colX, y0 + ch, cw, selectorRow - ch);

    // The knob area loses a 16 px gap. The level group takes 55% of what is left, then comes an 11
    // px gap and the time group. For a width of 820: kw = 666, lw = 366, timeX = 387, tw = 289.
    const auto kw = iw - cw - juce::jmin (iw - cw, 16);
    const auto lw = juce::jmin (kw, nearest (0.55 * kw));
    const auto g = juce::jmin (kw - lw, 11);
    const auto timeX = x0 + lw + g;
    const auto tw = kw - lw - g;
    const auto gc = juce::jmin (uh, 12);
    levelCaption.setBounds (x0, y0, lw, gc);
    timeCaption.setBounds (timeX, y0, tw, gc);

    const auto y1 = y0 + gc;
    const auto kc = juce::jmin (uh - gc, 13);
    const auto y2 = y1 + kc;
    const auto kh = uh - gc - kc;

    // Threshold takes 40% of the level group, 146 px in the example, inset by 4 px on each side.
    // The other three level knobs share the remaining 220 px at 73 px each.
    const auto tcw = juce::jmin (lw, nearest (0.4 * lw));
    knobCaptions[0]->setBounds (x0, y1, tcw, kc);
    knobs[0]->setBounds (x0 + 4, y2 + 4, juce::jmax (0, tcw - 8), juce::jmax (0, kh - 8));

    const auto rw = lw - tcw;
    const auto levelColumn = rw / 3;
    // Level knobs are 62% of the knob height, centred vertically; at kh = 103 that gives 63 px.
    const auto ks = juce::jmin ((int) (kh * 0.62), kh - 6);

    for (int i = 0; i < 3; ++i)
    {
        const auto x = x0 + tcw + i * levelColumn;
        knobCaptions[(size_t) i + 1]->setBounds (x, y1, levelColumn, kc);
        knobs[(size_t) i + 1]->setBounds (x + 4, y2 + (kh - ks) / 2, levelColumn - 8, ks);
    }

    const auto timeColumn = tw / 4;
    // Time knobs are square, bounded by both the height and the column width, and centred in their
    // columns.
    const auto s = juce::jmin (kh - 6, timeColumn - 8);

    for (int i = 0; i < 4; ++i)
    {
        const auto x = timeX + i * timeColumn;
        knobCaptions[(size_t) i + 4]->setBounds (x, y1, timeColumn, kc);
        knobs[(size_t) i + 4]->setBounds (x + (timeColumn - s) / 2, y2 + (kh - s) / 2, s, s);
    }
}

void ControlStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme.panel);
    g.setColour (theme.hairline);
    // A hairline along the top edge separates the strip from the content above it.
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
}

} // namespace gate::ui

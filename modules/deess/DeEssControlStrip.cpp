/*
 * Builds and lays out the de-esser's main controls. The constructor styles the knobs and captions,
 * binds the five sliders through bindSlider with their own value texts, and gives each a reset
 * value from its parameter's default; the three choice controls take their parameters directly. A
 * 20 Hz timer maps the processor's detector level onto the Threshold knob's scale, stores it as a
 * property on that knob and repaints it. resized fills the choice column at the right, then the
 * knobs, then the Character block in what is left.
 */
#include "modules/deess/DeEssControlStrip.h"

#include "modules/deess/DeEssControls.h"
#include "modules/deess/DeEssProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

namespace deess::ui
{
namespace
{
const juce::StringArray detectTexts { "Voice", "Full Band" };
const juce::StringArray bandTexts { "Split", "Wide" };
const juce::StringArray channelTexts { "Stereo", "M-S" };

// A missing id trips the assertion in debug builds.
juce::RangedAudioParameter& parameterOf (DeEssProcessor& processor, const char* id)
{
    auto* parameter = processor.findParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// Values at or below -79.95 show minus infinity, so anything that would round to -80.0 at one
// decimal reads as the floor.
juce::String thresholdText (double value)
{
    // An ASCII hyphen-minus here, unlike the typographic minus elsewhere.
    return value <= -79.95 ? juce::String::fromUTF8 ("-\xe2\x88\x9e dB") : valueText (value, 1, " dB");
}
} // namespace

ControlStrip::ControlStrip (DeEssProcessor& p, const qn::ui::Theme& t)
    : processor (&p),
      theme (&t),
      knobLook (t),
      thresholdCaption ({}, "Threshold"),
      rangeCaption ({}, "Range"),
      releaseCaption ({}, "Release"),
      lookaheadCaption ({}, "Lookahead"),
      character (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      characterCaption ({}, "Character"),
      consonantLabel ({}, "Consonant"),
      essLabel ({}, "Ess"),
      detectChoice (parameterOf (p, "detect_mode"), detectTexts,
                    "Voice targets speech sibilance only; Full Band reduces any high-frequency content.", nullptr),
      bandChoice (parameterOf (p, "band_mode"), bandTexts,
                  "Split narrows detection to the sibilant band; Wide detects across the full high end.", nullptr),
      channelChoice (parameterOf (p, "channel_mode"), channelTexts,
                     "Stereo detects each channel separately; M-S detects from the shared centre image.", nullptr),
      detectCaption ({}, "Detect"),
      bandCaption ({}, "Band"),
      channelCaption ({}, "Channels")
{
    // Character is left out of the knob list because it is a horizontal slider with its own
    // colours.
    const std::array<qn::ui::SuiteSlider*, 4> knobs { &threshold, &range, &release, &lookahead };
    const std::array<qn::ui::CaptionLabel*, 8> captions { &thresholdCaption, &rangeCaption, &releaseCaption, &lookaheadCaption,
                                                          &characterCaption, &detectCaption, &bandCaption, &channelCaption };

    for (auto* caption : captions)
        styleCaption (*caption);

    for (auto* knob : knobs)
    {
        styleKnob (*knob, knobLook);
        addAndMakeVisible (*knob);
    }

    // Set after styleKnob, so the Threshold knob keeps a wider 74 x 18 value box than the others'
    // 56 x 14.
    threshold.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 18);

    for (auto* caption : captions)
        addAndMakeVisible (*caption);

    applyColours();
    addAndMakeVisible (character);

    consonantLabel.setJustificationType (juce::Justification::centredLeft);
    essLabel.setJustificationType (juce::Justification::centredRight);

    for (auto* label : { &consonantLabel, &essLabel })
    {
        label->setFont (qn::ui::makeUiFont (9.5f));
        addAndMakeVisible (*label);
    }

    for (auto* choice : { &detectChoice, &bandChoice, &channelChoice })
        addAndMakeVisible (*choice);

    // Ids, text functions and attachments share an index; Character's null text keeps the slider's
    // existing text function.
    const std::array<std::pair<const char*, qn::ui::SuiteSlider*>, 5> bound { { { "threshold_db", &threshold },
                                                                                  { "range_db", &range },
                                                                                  { "release_ms", &release },
                                                                                  { "lookahead_ms", &lookahead },
                                                                                  { "character", &character } } };
    const std::array<std::function<juce::String (double)>, 5> texts {
        thresholdText,
        [] (double v) { return valueText (v, 1, " dB"); },
        [] (double v) { return valueText (v, 0, " ms"); },
        [] (double v) { return valueText (v, 1, " ms"); },
        nullptr,
    };

    for (size_t i = 0; i < bound.size(); ++i)
    {
        auto& [id, slider] = bound[i];
        attachments[i] = bindSlider (p, id, *slider, texts[i]);
        auto& parameter = parameterOf (p, id);
        // resetValue gets the parameter's default in plain units, not its 0–1 form.
        slider->resetValue = (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    threshold.setTooltip ("The level sibilance must cross to trigger de-essing, in dB -- the bright arc shows the current signal level on the same scale, from -inf dB up to it.");
    range.setTooltip ("The maximum amount of gain reduction the de-esser is allowed to apply.");
    release.setTooltip ("How quickly gain returns to normal after sibilance has passed.");
    lookahead.setTooltip ("How far ahead the detector looks before sibilance reaches the output, smoothing reduction at the cost of added latency -- 0 ms means no added latency.");
    character.setTooltip ("Shifts detection between softer consonants and sharper Ess sounds.");

    startTimerHz (20);
}

ControlStrip::~ControlStrip()
{
    // Drags end before the bindings are dropped, and the timer stops before the knobs lose their
    // attachments.
    finishDrags();
    stopTimer();

    releaseKnobs (attachments, { &threshold, &range, &release, &lookahead });
}

void ControlStrip::finishDrags()
{
    endOpenDrags (attachments);
}

void ControlStrip::applyColours()
{
    // Colours are re-read from the Theme on each call, so lookAndFeelChanged picks up its current
    // values.
    for (auto* knob : { &threshold, &range, &release, &lookahead })
        applyKnobColours (*knob, *theme);

    character.setColour (juce::Slider::trackColourId, theme->accent);
    character.setColour (juce::Slider::backgroundColourId, theme->grid);
    character.setColour (juce::Slider::thumbColourId, theme->text);
}

void ControlStrip::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

void ControlStrip::timerCallback()
{
    const auto level = (double) processor->detectorLevelDb();
    const auto start = threshold.getMinimum();
    const auto end = threshold.getMaximum();
    // The level is clamped into the knob's range: below the minimum it sits at the minimum
    // (proportion 0), above the maximum at the maximum (1).
    const auto d = start > level ? start : juce::jmin (end, level);

    auto norm = 0.0;

    // With the processing display off, the arc is reported as 0.
    if (qn::ui::isProcessingDisplayEnabled (*this))
        norm = juce::jlimit (0.0, 1.0, threshold.valueToProportionOfLength (d));

    threshold.getProperties().set (qn::ui::detectionLevelNormProperty, (double) (float) norm);
    threshold.updateText();
    threshold.repaint();
}

void ControlStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme->panel);
    g.setColour (theme->hairline);
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
}

void ControlStrip::resized()
{
    const auto x0 = 10, y0 = 8;
    // The worked numbers below are for a 900 x 140 strip: cw 880, ch 124.
    const auto cw = juce::jmax (0, getWidth() - 20);
    const auto ch = juce::jmax (0, getHeight() - 16);

    // Choice column at the right.
    const auto colW = juce::jmin (cw, 126);
    // The right column is at most 126 wide, so at 900 px it starts at x 764 with 118-px controls.
    const auto colX = x0 + (cw - colW);
    const auto controlW = juce::jmin (colW, 118);
    auto a = juce::jmax (0, ch - 1);
    auto y = ch > 0 ? y0 + 1 : y0;
    // Spare height above 120 becomes two gaps of at most 14 each: a = 123 gives gap 1.
    const auto gap = juce::jlimit (0, 14, (a - 120) / 2);

    for (auto [caption, choice] : { std::pair<juce::Component*, juce::Component*> { &detectCaption, &detectChoice },
                                    { &bandCaption, &bandChoice },
                                    { &channelCaption, &channelChoice } })
    {
        // Each row is up to 40 px, 12 for the caption and the rest for the choice; rows shrink to
        // whatever height is left.
        const auto r = juce::jmin (a, 40);
        const auto k = juce::jmin (r, 12);
        caption->setBounds (colX, y, controlW, k);
        choice->setBounds (colX, y + k, controlW, r - k);
        const auto step = r + juce::jmin (a - r, gap);
        y += step;
        a -= step;
    }

    // Knob area.
    const auto rest = cw - colW;
    // Keeps up to 14 px between the knobs and the choice column: rest 754 gives kw 740.
    const auto kw = rest - juce::jmin (rest, 14);
    // Leaves 142 px for the Character block and caps the knobs at 460.
    const auto knobsW = juce::jlimit (0, 460, kw - 142);
    const auto k2 = juce::jmin (ch, 15);
    const auto below = juce::jmax (0, ch - k2);

    // Threshold takes 38% of the knob area: 174 of 460.
    const auto t = juce::jmin (knobsW, (int) (0.38 * knobsW));
    thresholdCaption.setBounds (x0, y0, t, k2);
    threshold.setBounds (x0 + 6, y0 + k2 + 6, juce::jmax (0, t - 12), juce::jmax (0, ch - k2 - 12));

    // The other three share the rest equally: (460 - 174) / 3 = 95 each.
    const auto s = (knobsW - t) / 3;
    // Knobs take 60% of the height under the captions, leaving at least 8: 65 of 109, centred at y
    // 45.
    const auto kh = juce::jmax (0, juce::jmin ((int) (0.6 * (ch - k2)), ch - k2 - 8));
    const auto ky = y0 + k2 + (below - kh) / 2;
    auto x = x0 + t;

    for (auto [caption, knob] : { std::pair<juce::Component*, juce::Component*> { &rangeCaption, &range },
                                  { &releaseCaption, &release },
                                  { &lookaheadCaption, &lookahead } })
    {
        caption->setBounds (x, y0, s, k2);
        knob->setBounds (x + 4, ky, juce::jmax (0, s - 8), kh);
        x += s;
    }

    // Character block: centred, at most 240 wide, hidden when narrower than 40.
    const auto q = juce::jmin (kw - knobsW, 10);
    // At 900 px: q 10, bx 486, bw 258, which the 240 cap narrows to 240 starting at x 495.
    auto bx = x0 + knobsW + q + 6;
    auto bw = kw - knobsW - q - 12;

    if (bw > 240)
    {
        bx += (bw - 240) / 2;
        bw = 240;
    }

    const auto showCharacter = bw >= 40;

    for (juce::Component* c : { (juce::Component*) &character, (juce::Component*) &characterCaption, (juce::Component*) &consonantLabel, (juce::Component*) &essLabel })
        c->setVisible (showCharacter);

    if (! showCharacter)
        return;

    // Centres the 39-px stack of the 24-px slider and the 15-px end labels under the caption: sy
    // 58.
    const auto sy = y0 + k2 + (ch - k2 - 39) / 2;
    characterCaption.setBounds (bx, y0, bw, k2);
    character.setBounds (bx, sy, bw, 24);
    consonantLabel.setBounds (bx, sy + 24, bw / 2, 15);
    essLabel.setBounds (bx + bw / 2, sy + 24, bw - bw / 2, 15);
}

} // namespace deess::ui

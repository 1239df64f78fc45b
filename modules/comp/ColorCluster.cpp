/*
 * Builds the Color stage's panel: a rotary Saturation knob and a horizontal Character slider, each
 * bound to a processor parameter through an attachment, with captions and "2nd"/"3rd" end labels
 * under the slider. A 30 Hz timer reads the processor's saturation level and smooths it, with
 * separate rise and fall times, into a glow strength. paint draws that strength as a radial orange
 * gradient behind the controls. setTarget moves the panel to another processor by dropping and
 * rebuilding both attachments, and resized gives the knob about 46 % of the width and the slider
 * the rest.
 */
#include "modules/comp/ColorCluster.h"

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>

namespace qn::comp::ui
{
namespace
{
// The glow's colour: paint fades it from at most 0.85 alpha at the centre to fully transparent at
// the gradient's rim.
const juce::Colour glowColour (0xffff9d4d);

// The knob's value text is a rounded percentage, and the slider's is a bare rounded number.
juce::String percentText (double v) { return wholeNumberText (v, "%"); }
juce::String plainText (double v) { return wholeNumberText (v, {}); }
} // namespace

ColorCluster::ColorCluster (QuarnelCompAudioProcessor& p, const qn::ui::Theme& t)
    : processor (&p), theme (&t), knobLook (t)
{
    saturation.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    character.setSliderStyle (juce::Slider::LinearHorizontal);

    // Both sliders take the shared knob look, which the destructor detaches again.
    for (auto* slider : { &saturation, &character })
    {
        styleSlider (*slider, knobLook, t);
        addAndMakeVisible (*slider);
    }

    for (auto* caption : { &saturationCaption, &characterCaption })
    {
        styleCaption (*caption);
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }

    for (auto* label : { &secondLabel, &thirdLabel })
    {
        label->setFont (qn::ui::makeUiFont (9.5f));
        addAndMakeVisible (*label);
    }

    // Sets the track, fill, thumb and label colours that styleSlider leaves to the caller;
    // lookAndFeelChanged calls it again.
    applyColours();
    secondLabel.setJustificationType (juce::Justification::centredLeft);
    thirdLabel.setJustificationType (juce::Justification::centredRight);

    attach (p);

    // Reset values come from each parameter's default in plain units; a missing parameter leaves
    // that slider's reset value as it was.
    if (auto* parameter = p.findParameter ("color_amount"))
        saturation.resetValue = plainDefault (*parameter);
    if (auto* parameter = p.findParameter ("color_character"))
        character.resetValue = plainDefault (*parameter);

    saturation.setTooltip ("How much saturation the Color stage adds, from clean to driven.");
    character.setTooltip ("Morphs the saturation's harmonic character between 2nd-order (even, asymmetric) and 3rd-order (odd, symmetric).");

    // 30 ticks per second: timerCallback's smoothing step assumes exactly this interval.
    startTimerHz (30);
}

ColorCluster::~ColorCluster()
{
    // The timer stops first, so no tick reads the processor or repaints while the members are torn
    // down.
    stopTimer();
    saturation.setLookAndFeel (nullptr);
    character.setLookAndFeel (nullptr);
    characterAttachment.reset();
    saturationAttachment.reset();
}

// The framework binding sets a plain double-click value; ours also answers Alt+click.
void ColorCluster::attach (QuarnelCompAudioProcessor& p)
{
    // Either attachment is null when the processor has no parameter of that id, which endKnobDrags
    // checks for.
    saturationAttachment = attachSlider (p, "color_amount", saturation);
    characterAttachment = attachSlider (p, "color_character", character);
    setValueText (saturation, percentText);
    setValueText (character, plainText);
    setDoubleClickValue (saturation, 0.0);
    setDoubleClickValue (character, 0.0);
}

void ColorCluster::setTarget (QuarnelCompAudioProcessor& p, bool)
{
    processor = &p;
    // The old attachments go before the new ones are made, so each slider is driven by only one
    // binding at a time.
    saturationAttachment.reset();
    characterAttachment.reset();
    attach (p);
    // The glow restarts from dark rather than fading down from the previous processor's level.
    glowLevel = 0.0f;
    repaint();
}

void ColorCluster::endKnobDrags()
{
    for (auto* attachment : { saturationAttachment.get(), characterAttachment.get() })
        if (attachment != nullptr)
            attachment->endDrag();
}

void ColorCluster::applyColours()
{
    const auto& t = *theme;

    for (auto* slider : { &saturation, &character })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, t.text);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, t.raised);
    }

    saturation.setColour (juce::Slider::rotarySliderFillColourId, t.accent);
    saturation.setColour (juce::Slider::rotarySliderOutlineColourId, t.grid);
    character.setColour (juce::Slider::trackColourId, t.accent);
    character.setColour (juce::Slider::backgroundColourId, t.grid);
    character.setColour (juce::Slider::thumbColourId, t.text);
    secondLabel.setColour (juce::Label::textColourId, t.textDim);
    thirdLabel.setColour (juce::Label::textColourId, t.textDim);
}

void ColorCluster::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

void ColorCluster::timerCallback()
{
    // With the processing display off, the glow is zeroed at once and stays dark.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        glowLevel = glowShown = 0.0f;
        repaint();
        return;
    }

    // Maps saturationDb from -80..-29 dB onto 0..1: -80 dB or less is dark, -54.5 dB gives 0.5,
    // and -29 dB or more is full.
    const auto target = juce::jlimit (0.0f, 1.0f, (processor->saturationDb() + 80.0f) / 51.0f);
    const auto t = target > glowLevel ? glowAttackSeconds : glowReleaseSeconds;
    // One one-pole step per 1/30 s tick with coefficient exp(-(1/30)/t). That coefficient is about
    // 0.51 for the 0.05 s attack and 0.92 for the 0.4 s release, so a rising glow closes about
    // half the gap per tick and a falling one about 8 %. A time of 0 jumps straight to the target.
    glowLevel = t > 0.0f ? target + (glowLevel - target) * std::exp (-(1.0f / 30.0f) / t) : target;
    glowShown = glowLevel;
    repaint();
}

void ColorCluster::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (theme->panel);

    if (glowShown > 0.001f)
    {
        const auto centre = bounds.getCentre();
        // The gradient reaches full transparency 0.62 times the longer side away from the centre.
        const auto radius = 0.62f * juce::jmax (bounds.getWidth(), bounds.getHeight());
        g.setGradientFill (juce::ColourGradient (glowColour.withAlpha (juce::jlimit (0.0f, 0.85f, glowShown * 0.85f)),
                                                 centre,
                                                 glowColour.withAlpha (0.0f),
                                                 centre.translated (0.0f, -radius),
                                                 true));
        g.fillRect (bounds);
    }

    // The hairline border is drawn last, over any glow.
    g.setColour (theme->hairline);
    g.drawRect (getLocalBounds(), 1);
}

void ColorCluster::resized()
{
    // Example for a 200 × 80 panel: the content is 184 × 68 and the knob column 85 wide. The
    // caption takes 13 and the label band 12, leaving k = 43, so the knob is a 39 px square. The
    // slider column starts 6 px further on and is 93 wide, and its labels share 81 px as 40 and
    // 41.
    const auto content = getLocalBounds().reduced (8, 6);
    const auto x0 = content.getX(), y0 = content.getY();
    const auto W = juce::jmax (0, content.getWidth()), H = juce::jmax (0, content.getHeight());

    const auto satWidth = juce::jmin (W, juce::roundToInt ((float) W * 0.46f));
    // t, band and k take the height in that order, never go negative and always add up to H,
    // however short the panel.
    const auto t = juce::jmin (13, H);
    const auto band = juce::jmin (12, H - t);
    const auto k = H - t - band;

    saturationCaption.setBounds (x0, y0, satWidth, t);
    const auto s = juce::jmax (0, juce::jmin (satWidth - 8, k - 4));
    saturation.setBounds (x0 + (satWidth - s) / 2, y0 + t + 2, s, juce::jmax (0, k - 4));

    // The gap shrinks on narrow panels so that w2 never goes negative.
    const auto gap = juce::jmin (6, W - satWidth);
    const auto x2 = x0 + satWidth + gap;
    const auto w2 = W - satWidth - gap;

    characterCaption.setBounds (x2, y0, w2, t);
    character.setBounds (x2 + 2, y0 + t, juce::jmax (0, w2 - 4), juce::jmax (0, k));

    // The two end labels leave up to 12 px at the right of the slider column unused.
    const auto e = w2 - juce::jmin (12, w2);
    secondLabel.setBounds (x2, y0 + t + k, e / 2, band);
    thirdLabel.setBounds (x2 + e / 2, y0 + t + k, e - e / 2, band);
}

} // namespace qn::comp::ui

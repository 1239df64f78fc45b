/*
 * Builds and lays out the compressor's advanced strip: sidechain high- and low-pass knobs, Ext and
 * Listen toggles, a range knob, the detector blend slider and a stereo-link knob. The sliderSpecs
 * table drives the five sliders; its order must match sliders(), and each entry supplies the
 * parameter id, reset value, tooltip and value formatter. rebuildAttachments is the one place that
 * binds controls to a processor; both the constructor and setTarget go through it, and it drops
 * every old attachment before making new ones. resized gives about a third of the width to the
 * sidechain block, up to 80 px to Listen, and splits the rest three ways, clamping sizes at zero.
 */
#include "modules/comp/Drawer.h"

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"

#include <cmath>

namespace qn::comp::ui
{
namespace
{
// One row of sliderSpecs: the parameter id passed to attachSlider, the value a double-click
// restores, the tooltip and the function that formats the shown value.
struct SliderSpec
{
    const char* id;
    double doubleClickValue;
    const char* tooltip;
    juce::String (*text) (double);
};

// Formatters handed to setValueText, one per unit the sliders show.
juce::String hertzText (double v) { return wholeNumberText (v, " Hz"); }
juce::String percentText (double v) { return wholeNumberText (v, "%"); }
juce::String decibelText (double v) { return oneDecimalText (v, " dB"); }

// In slider order: HP, LP, range, detector, stereo link.
const std::array<SliderSpec, 5> sliderSpecs { {
    { "sc_hp_hz", 20.0, "High-pass filter on the sidechain signal the compressor listens to. Raise it to stop low end from triggering gain reduction.", hertzText },
    { "sc_lp_hz", 20000.0, "Low-pass filter on the sidechain signal the compressor listens to. Lower it to stop high end from triggering gain reduction.", hertzText },
    { "range_db", 60.0, "The most the compressor is allowed to turn the signal down.", decibelText },
    { "detector_blend", 70.0, "Blends the detector between fast Peak response and smoother RMS (program-level) response.", percentText },
    { "stereo_link", 100.0, "How tightly the left and right channels share one gain-reduction decision.", percentText },
} };

// Measured text width rounded up, raised to minimum, then capped at available; when available is
// below minimum the cap wins, and it can be negative, so callers wrap the result in nonNegative.
int toggleWidth (const juce::String& text, int minimum, int available)
{
    return juce::jmin (juce::jmax (minimum, (int) std::ceil (qn::ui::toggleButtonWidth (text, 26.0f))), available);
}
} // namespace

Drawer::Drawer (QuarnelCompAudioProcessor& p, const qn::ui::Theme& t)
    : processor (&p), theme (&t), knobLook (t)
{
    // All seven captions get the shared style and centring here; the Sidechain title is a section
    // heading and is then re-justified left and dimmed, so those two lines must stay after this
    // loop.
    for (auto* caption : { &sidechainCaption, &hpCaption, &lpCaption, &listenCaption, &rangeCaption, &detectorCaption, &stereoLinkCaption })
    {
        styleCaption (*caption);
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }

    sidechainCaption.setJustificationType (juce::Justification::centredLeft);
    sidechainCaption.setColour (juce::Label::textColourId, t.textDim);

    for (auto* knob : { &hpKnob, &lpKnob, &rangeKnob, &stereoLinkKnob })
    {
        styleRotaryKnob (*knob, knobLook, t);
        addAndMakeVisible (*knob);
    }

    // The detector blend is the only linear slider; its track, background and thumb take theme
    // colours set after the shared styling.
    detectorSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    styleSlider (detectorSlider, knobLook, t);
    detectorSlider.setColour (juce::Slider::trackColourId, t.accent);
    detectorSlider.setColour (juce::Slider::backgroundColourId, t.grid);
    detectorSlider.setColour (juce::Slider::thumbColourId, t.text);
    addAndMakeVisible (detectorSlider);

    // Peak and RMS name the detector slider's two ends and are placed under its left and right
    // halves in resized.
    for (auto* label : { &peakLabel, &rmsLabel })
    {
        label->setFont (qn::ui::makeUiFont (9.5f));
        label->setColour (juce::Label::textColourId, t.textDim);
        addAndMakeVisible (*label);
    }

    peakLabel.setJustificationType (juce::Justification::centredLeft);
    rmsLabel.setJustificationType (juce::Justification::centredRight);

    styleToggle (extButton, "Trigger the compressor from another track's signal instead of this one's, routed through the plugin's Sidechain input bus.");
    styleToggle (listenButton, "Solo the filtered sidechain signal so you can tune where the compressor is listening.");
    addAndMakeVisible (extButton);
    addAndMakeVisible (listenButton);

    // Tooltips are set once below rather than in rebuildAttachments, since they do not depend on
    // the bound processor.
    rebuildAttachments (p);

    // sliders() and sliderSpecs share one order, so index i pairs each slider with its spec.
    for (size_t i = 0; i < sliderSpecs.size(); ++i)
        sliders()[i]->setTooltip (sliderSpecs[i].tooltip);
}

// knobLook is declared after the sliders and so is destroyed before them; each slider drops its
// pointer to it first.
Drawer::~Drawer()
{
    for (auto* slider : sliders())
        slider->setLookAndFeel (nullptr);

    // The attachments are reset in reverse of their creation order while the controls they bind
    // still exist.
    listenAttachment.reset();
    extAttachment.reset();

    for (auto it = sliderAttachments.rbegin(); it != sliderAttachments.rend(); ++it)
        it->reset();
}

// Every attachment is reset before any new one is made, so no control is bound to two processors
// at once.
void Drawer::rebuildAttachments (QuarnelCompAudioProcessor& p)
{
    // Destroying a slider's attachment ends its open drag on the old parameter.
    for (auto& attachment : sliderAttachments)
        attachment.reset();
    extAttachment.reset();
    listenAttachment.reset();

    for (size_t i = 0; i < sliderSpecs.size(); ++i)
        sliderAttachments[i] = attachSlider (p, sliderSpecs[i].id, *sliders()[i]);

    extAttachment = attachButton (p, "sc_external", extButton);
    listenAttachment = attachButton (p, "sc_listen", listenButton);

    // The framework binding sets a plain double-click value; ours also answers Alt+click.
    for (size_t i = 0; i < sliderSpecs.size(); ++i)
    {
        setValueText (*sliders()[i], sliderSpecs[i].text);
        // Reapplied on every rebuild because each new attachment replaces the slider's binding.
        setDoubleClickValue (*sliders()[i], sliderSpecs[i].doubleClickValue);
    }

    // Geometric means of the filters' ranges, so the knobs' centres sit where the ear expects.
    hpKnob.setSkewFactorFromMidPoint (100.0);
    // √(2·10⁷) ≈ 4472 Hz.
    lpKnob.setSkewFactorFromMidPoint (std::sqrt (2.0e7));
}

void Drawer::setTarget (QuarnelCompAudioProcessor& p, bool)
{
    processor = &p;
    rebuildAttachments (p);
    repaint();
}

void Drawer::endKnobDrags()
{
    // Empty slots are skipped.
    for (auto& attachment : sliderAttachments)
        if (attachment != nullptr)
            attachment->endDrag();
}

void Drawer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (theme->panel);
    g.setColour (theme->hairline);
    // The half-pixel offsets centre each 1-px hairline on the top and bottom pixel rows.
    g.drawLine (0.0f, 0.5f, w, 0.5f, 1.0f);
    g.drawLine (0.0f, h - 0.5f, w, h - 0.5f, 1.0f);
}

void Drawer::resized()
{
    // Every derived size goes through nonNegative or a jmin against what is left, so very small
    // bounds give empty rectangles rather than negative ones.
    const auto nonNegative = [] (int v) { return juce::jmax (0, v); };
    const auto content = getLocalBounds().reduced (10, 4);
    const auto x = content.getX(), y = content.getY();
    const auto w = nonNegative (content.getWidth()), h = nonNegative (content.getHeight());

    // Single precision and ties to even, as the layout was tuned with.
    const auto s = juce::jmin (w, (int) std::nearbyint ((float) w * 0.34f));
    const auto c = juce::jmin (12, h);
    sidechainCaption.setBounds (x, y, s, c);

    // The sidechain block is split in thirds for HP, LP and Ext, Ext taking the remainder; for
    // example w = 780 gives s = nearbyint(265.2) = 265 and columns of 88, 88 and 89.
    const auto c1 = s / 3;
    const auto c2 = juce::jmin (s - c1, s / 3);
    const auto c3 = s - c1 - c2;
    const auto t = nonNegative (juce::jmin (13, h - c));
    // Knob height is what remains below the title and caption rows, less 2 px above and 2 px below
    // the knob.
    const auto k = nonNegative (h - c - t - 4);

    hpCaption.setBounds (x, y + c, c1, t);
    // The knob is as wide as it is tall unless the column, less 6 px, is narrower; it is centred
    // in its column.
    const auto hpWidth = nonNegative (juce::jmin (k, c1 - 6));
    hpKnob.setBounds (x + (c1 - hpWidth) / 2, y + c + t + 2, hpWidth, k);

    lpCaption.setBounds (x + c1, y + c, c2, t);
    const auto lpWidth = nonNegative (juce::jmin (k, c2 - 6));
    lpKnob.setBounds (x + c1 + (c2 - lpWidth) / 2, y + c + t + 2, lpWidth, k);

    const auto extWidth = nonNegative (toggleWidth ("Ext", 64, c3 - 4));
    // The 26-px button is centred vertically in the space under the captions; when that space is
    // under 26 px the offset goes negative and the button rises.
    extButton.setBounds (x + c1 + c2 + (c3 - extWidth) / 2, y + c + t + (h - c - t - 26) / 2, extWidth, 26);

    auto left = x + s;
    auto remaining = w - s;
    // Takes up to 10 px from what is left; since remaining starts at w − s ≥ 0 and each take is
    // capped by it, remaining never goes negative.
    const auto takeGap = [&]
    {
        const auto gap = juce::jmin (10, remaining);
        left += gap;
        remaining -= gap;
    };

    takeGap();
    const auto x2 = left;
    const auto l = juce::jmin (80, remaining);
    left += l;
    remaining -= l;
    listenCaption.setBounds (x2, y, l, c);
    const auto listenWidth = nonNegative (toggleWidth ("Listen", 72, l - 4));
    // The Listen column has no row of sub-captions, so its button sits 6 px under its title.
    listenButton.setBounds (x2 + (l - listenWidth) / 2, y + c + 6, listenWidth, 26);

    takeGap();
    // The right area is split in thirds for range, detector and link, link taking the remainder;
    // for example R = 415 gives 138, 138 and 139. Its captions start at the top, as it has no
    // section title row.
    const auto R = remaining;
    const auto r = juce::jmin (R, R / 3);
    const auto d = juce::jmin (R - r, R / 3);
    const auto z = R - r - d;
    const auto u = juce::jmin (13, h);
    const auto q = nonNegative (h - u - 4);

    const auto x3 = left;
    rangeCaption.setBounds (x3, y, r, u);
    const auto rangeWidth = nonNegative (juce::jmin (q, r - 8));
    rangeKnob.setBounds (x3 + (r - rangeWidth) / 2, y + u + 2, rangeWidth, q);

    const auto x4 = x3 + r;
    detectorCaption.setBounds (x4, y, d, u);
    // The Peak/RMS row sits at the bottom, up to 12 px high; the slider fills the height between
    // the caption and that row, and the RMS half takes the odd pixel of d.
    const auto e = nonNegative (juce::jmin (12, h - u));
    peakLabel.setBounds (x4, y + h - e, d / 2, e);
    rmsLabel.setBounds (x4 + d / 2, y + h - e, d - d / 2, e);
    detectorSlider.setBounds (x4 + 2, y + u, nonNegative (d - 4), nonNegative (h - u - e));

    const auto x5 = x4 + d;
    stereoLinkCaption.setBounds (x5, y, z, u);
    const auto linkWidth = nonNegative (juce::jmin (q, z - 8));
    stereoLinkKnob.setBounds (x5 + (z - linkWidth) / 2, y + u + 2, linkWidth, q);
}

} // namespace qn::comp::ui

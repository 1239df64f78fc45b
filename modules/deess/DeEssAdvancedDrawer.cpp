/*
 * Builds the de-esser's advanced strip: four captioned knobs bound to processor parameters, plus a
 * theme selector. A theme pick updates the stored choice, refills the combo and reports the result
 * through onThemeChange. resized lays the columns out left to right, each up to 130 px wide, with
 * gaps of up to 10 px.
 */
#include "modules/deess/DeEssAdvancedDrawer.h"

#include "modules/deess/DeEssControls.h"
#include "modules/deess/DeEssProcessor.h"
#include "ui/LayoutHelpers.h"

namespace deess::ui
{

AdvancedDrawer::AdvancedDrawer (DeEssProcessor& processor, const qn::ui::Theme& t, qn::ui::ThemeChoice initialChoice)
    : theme (&t),
      knobLook (t),
      attackCaption ({}, "Attack"),
      stereoLinkCaption ({}, "Stereo Link"),
      mixCaption ({}, "Mix"),
      outputCaption ({}, "Output"),
      choice (initialChoice),
      themeCaption ({}, "Theme")
{
    // The knobs and captions share their order with the bound table below, so index i pairs knob,
    // caption, id and formatter.
    const std::array<juce::Slider*, 4> knobs { &attack, &stereoLink, &mix, &output };
    const std::array<qn::ui::CaptionLabel*, 4> captions { &attackCaption, &stereoLinkCaption, &mixCaption, &outputCaption };

    for (auto* caption : { &attackCaption, &stereoLinkCaption, &mixCaption, &outputCaption, &themeCaption })
        styleCaption (*caption);

    for (auto* knob : knobs)
    {
        styleKnob (*knob, knobLook);
        applyKnobColours (*knob, t);
        addAndMakeVisible (*knob);
    }

    for (auto* caption : captions)
        addAndMakeVisible (*caption);

    // The slider value is a fraction shown as a percentage, for example 0.5 shown as "50%".
    const auto percent = [] (double v) { return valueText (v * 100.0, 0, "%"); };
    const std::array<std::pair<const char*, std::function<juce::String (double)>>, 4> bound { {
        { "attack_ms", [] (double v) { return valueText (v, 2, " ms"); } },
        { "stereo_link", percent },
        { "mix", percent },
        { "output_db", [] (double v) { return valueText (v, 1, " dB"); } },
    } };

    for (size_t i = 0; i < knobs.size(); ++i)
        attachments[i] = bindSlider (processor, bound[i].first, *knobs[i], bound[i].second);

    attack.setTooltip ("How quickly the de-esser clamps down once sibilance is detected.");
    stereoLink.setTooltip ("How tightly the left and right channels share one detection decision.");
    mix.setTooltip ("Blends the de-essed signal back in with the untouched original.");
    output.setTooltip ("Trims the output level after de-essing.");

    qn::ui::fillThemeCombo (themes, choice);
    themes.setTooltip ("Changes the editor's color palette. It is purely visual and doesn't affect the sound.");
    themes.onChange = [this] { themeBoxChanged(); };
    addAndMakeVisible (themes);
    addAndMakeVisible (themeCaption);
}

AdvancedDrawer::~AdvancedDrawer()
{
    // Releases the knob bindings while the knobs still exist.
    releaseKnobs (attachments, { &attack, &stereoLink, &mix, &output });
}

void AdvancedDrawer::finishDrags()
{
    endOpenDrags (attachments);
}

void AdvancedDrawer::themeBoxChanged()
{
    const auto selected = themes.getSelectedId();
    auto next = choice;

    // The muted item flips the muted flag rather than choosing a palette.
    if (selected == qn::ui::mutedColoursItemId)
        next.muted = ! choice.muted;
    else if (selected >= 1 && selected <= 5)
        next.id = (qn::ui::ThemeId) (selected - 1);

    // Refilled without notification, so the muted item never stays selected.
    qn::ui::fillThemeCombo (themes, next);
    choice = next;

    // Receives the choice that has already been stored, so the combo and the callback agree.
    if (onThemeChange)
        onThemeChange (next);
}

void AdvancedDrawer::paint (juce::Graphics& g)
{
    g.fillAll (theme->panel);
    g.setColour (theme->hairline);
    // The half-pixel offsets centre each 1 px line on a pixel row, so the top and bottom hairlines
    // stay sharp.
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
    g.drawLine (0.0f, (float) getHeight() - 0.5f, (float) getWidth(), (float) getHeight() - 0.5f, 1.0f);
}

void AdvancedDrawer::resized()
{
    // The caption height is at most 14 px and never negative; the knobs take the rest after 12 px
    // of padding. Example: height 100 gives k = 14 and kh = 74.
    const auto k = juce::jmax (0, juce::jmin (getHeight() - 12, 14));
    const auto kh = juce::jmax (0, getHeight() - 12 - k);
    const auto top = 6;
    auto g = juce::jmax (0, getWidth() - 16);
    auto x = 8;

    for (auto [caption, knob] : { std::pair<juce::Component*, juce::Component*> { &attackCaption, &attack },
                                  { &stereoLinkCaption, &stereoLink },
                                  { &mixCaption, &mix },
                                  { &outputCaption, &output } })
    {
        const auto c = juce::jmin (g, 130);
        caption->setBounds (x, top, c, k);
        knob->setBounds (x, top + k, c, kh);
        // Example: width 300 leaves g = 284. The first two columns each get 130 px plus a 10 px
        // gap, leaving g = 4; the third column gets 4 px and the fourth gets 0.
        const auto step = c + juce::jmin (g - c, 10);
        x += step;
        g -= step;
    }

    const auto c = juce::jmin (g, 130);
    themeCaption.setBounds (x, top, c, k);
    // The combo is always 130×24, centred on its column, so it overhangs the column to the left
    // when the column is narrower than 130 px.
    themes.setBounds (x + (c - 130) / 2, top + k + (kh - 24) / 2, 130, 24);
}

} // namespace deess::ui

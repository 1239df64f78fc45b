// Renders the de-esser editor's parts in two themes into PNGs beside the test executable, for a
// person to look at, and probes each picture where its parts must show. Run: xvfb-run -a ctest -R
// DeEssPartsPicture (in the build folder).

#include "modules/deess/DeEssAdvancedDrawer.h"
#include "modules/deess/DeEssBandStrip.h"
#include "modules/deess/DeEssControlStrip.h"
#include "modules/deess/DeEssEditor.h"
#include "modules/deess/DeEssPrefs.h"
#include "modules/deess/DeEssMeterPanel.h"
#include "modules/deess/DeEssWaveformView.h"
#include "tests/modules/deess/DeEssEditorFixtures.h"
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "tests/support/FocusedCardProbe.h"
#include "tests/support/PixelProbe.h"
#include "ui/InterfaceFonts.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
using qn::ui::Theme;
using qn::ui::ThemeId;

constexpr int captionHeight = 26, margin = 10;

/** Four seconds of a voice-like tone with a hissing "s" burst every 0.8 s. */
juce::AudioBuffer<float> sibilantPhrase (int channels)
{
    juce::Random random (11);
    constexpr double fs = 48000.0;

    return test::makeSignal (channels, 4 * 48000, [&] (int n, int ch)
    {
        const auto t = n / fs;
        const auto phase = std::fmod (t, 0.8);
        const auto vowel = phase < 0.45 ? std::sin (juce::MathConstants<double>::pi * phase / 0.45) : 0.0;
        const auto hiss = phase > 0.5 && phase < 0.72 ? std::sin (juce::MathConstants<double>::pi * (phase - 0.5) / 0.22) : 0.0;
        const auto noise = ch == 0 ? random.nextFloat() - 0.5f : 0.0f;
        return (float) (0.35 * vowel * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t)
                        + 0.7 * hiss * (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 7000.0 * t) + noise));
    });
}

using namespace qn::ui::test;

/** Where a moment of the phrase (seconds from its start) lies in a waveform view holding its four
    seconds, at a level (0 on the centre line, 1 at the top edge). */
juce::Point<int> phrasePoint (const juce::Component& view, double seconds, float level)
{
    return { juce::roundToInt (seconds / 4.0 * view.getWidth()), juce::roundToInt (0.5f * (float) view.getHeight() * (1.0f - level)) };
}

/** The waveform shows the phrase where it played: every vowel's envelope, the first one unshaded since
    nothing was reduced before it, every hiss shaded in the accent, and nothing in the gaps before the
    vowels. `origin` is where the view's corner lies in the picture. */
void expectPhraseShown (const juce::Image& picture, juce::Point<int> origin, const WaveformView& view, const Theme& theme, const juce::String& what)
{
    const auto envelope = theme.panel.overlaidWith (theme.textDim.withMultipliedAlpha (0.3f));

    for (int k = 0; k < 5; ++k)
    {
        const auto start = 0.8 * k;
        const auto where = what + ", phrase " + juce::String (k + 1);
        const auto vowel = origin + phrasePoint (view, start + 0.225, 0.15f);
        EXPECT_FALSE (paintedAs (picture, vowel, theme.panel, 8)) << where << ": the vowel's envelope";

        if (k == 0)
        {
            EXPECT_TRUE (paintedAs (picture, vowel, envelope, 10)) << where << ": the first vowel unshaded";
        }
        else
        {
            EXPECT_TRUE (paintedAs (picture, origin + phrasePoint (view, start - 0.04, 0.15f), theme.panel, 6)) << where << ": the gap before the vowel";
        }

        EXPECT_TRUE (tintedToward (picture, origin + phrasePoint (view, start + 0.61, 0.3f), envelope, theme.accent, 0.5f)) << where << ": the hiss shaded";
    }
}

/** A resting waveform: flat where the phrase would show, and no "No signal" above the centre. */
void expectWaveformAtRest (const juce::Image& picture, juce::Point<int> origin, const WaveformView& view, const juce::String& what)
{
    const auto blank = pixelAt (picture, origin + phrasePoint (view, 0.1, 0.9f));

    for (int k = 0; k < 5; ++k)
        for (const auto& [seconds, level] : { std::pair { 0.225, 0.15f }, { 0.61, 0.3f } })
            EXPECT_TRUE (paintedAs (picture, origin + phrasePoint (view, 0.8 * k + seconds, level), blank, 4)) << what << ", phrase " << k + 1;

    const auto w = view.getWidth(), h = view.getHeight();
    const auto noteRows = juce::Rectangle<int> (w / 2 - 50, h / 4 - 6, 100, 5) + origin;
    EXPECT_EQ (countPixelsAwayFrom (picture, noteRows, blank, 12), 0) << what << ": no note above the centre line";
}

/** The detection band lies at its frequencies: tinted toward the accent between its edges, handles in
    the text colour on both edges, its two frequencies written inside them, and the strip plain outside. */
void expectBandShown (const juce::Image& picture, juce::Point<int> origin, const BandStrip& strip, const Theme& theme, float minTint, const juce::String& what)
{
    const auto geometry = strip.geometry();
    const auto x = [&] (double hz) { return juce::roundToInt (geometry.xOf (hz)); };
    const auto low = x (strip.bandLowHz()), high = x (strip.bandHighHz());
    const auto h = strip.getHeight(), middle = h / 2;

    for (const auto hz : { 2000.0, 16000.0 })
        EXPECT_TRUE (paintedAs (picture, origin + juce::Point<int> (x (hz), middle), theme.panel, 6)) << what << ": plain at " << hz << " Hz";

    EXPECT_TRUE (tintedToward (picture, origin + juce::Point<int> ((low + high) / 2, middle), theme.panel, theme.accent, minTint)) << what << ": the band";

    for (const auto edge : { low, high })
        EXPECT_TRUE (showsColour (picture, juce::Rectangle<int> (edge - 1, 3, 3, h - 6) + origin, theme.text, h - 6, 60)) << what << ": the handle at x " << edge;

    EXPECT_TRUE (showsColour (picture, juce::Rectangle<int> (low + 2, 0, 70, h) + origin, theme.textDim, 12, 40)) << what << ": the low edge's frequency";
    EXPECT_TRUE (showsColour (picture, juce::Rectangle<int> (high - 72, 0, 70, h) + origin, theme.textDim, 12, 40)) << what << ": the high edge's frequency";
}

/** The meters stand at what they read: every In and Out bar lit from the bottom to its level on the
    -60..0 dB scale (a mono processor's one bar across the whole column) and the reduction bar hanging
    from the top to its reduction on a 60 dB scale. */
void expectMetersShown (const juce::Image& picture, juce::Point<int> origin, const MeterPanel& panel, int channels, const Theme& theme, const juce::String& what)
{
    const auto levels = [&] (int group)
    {
        std::vector<float> db;
        for (int c = 0; c < channels; ++c)
            db.push_back (panel.levelDb (group, c));
        return db;
    };

    EXPECT_TRUE (levelBarsLit (picture, panel.inBarBounds() + origin, theme.meter, levels (0))) << what << ": In";
    EXPECT_TRUE (levelBarsLit (picture, panel.outBarBounds() + origin, theme.meter, levels (1))) << what << ": Out";

    const auto gr = panel.grBarBounds() + origin;
    const auto grInside = juce::Rectangle<int> (gr.getX() + 1, gr.getY() + 1, gr.getWidth() - 3, gr.getHeight() - 2);
    EXPECT_TRUE (litOver (picture, grInside, theme.accent, panel.reductionDb() / 60.0f, true)) << what << ": GR";
}

/** Pixels near a colour on a rotary knob's arc between two positions of its travel (0..1); `origin` is
    where the knob's corner lies in the picture. */
int arcPixels (const juce::Image& picture, juce::Point<int> origin, juce::Slider& knob, juce::Colour colour, double from, double to)
{
    const auto area = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds;
    const auto size = (float) juce::jmin (area.getWidth(), area.getHeight());
    const auto centre = area.toFloat().getCentre();
    const auto rotary = knob.getRotaryParameters();
    const auto span = rotary.endAngleRadians - rotary.startAngleRadians;
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto dx = (float) x + 0.5f - centre.x, dy = (float) y + 0.5f - centre.y;
            const auto radius = std::hypot (dx, dy);

            if (radius < 0.36f * size || radius > 0.5f * size)
                continue;

            auto angle = std::atan2 (dx, -dy);
            while (angle < rotary.startAngleRadians)
                angle += juce::MathConstants<float>::twoPi;

            const auto position = (double) ((angle - rotary.startAngleRadians) / span);
            if (position >= from && position <= to && rgbDistance (pixelAt (picture, origin + juce::Point<int> (x, y)), colour) <= 60)
                ++count;
        }
    }

    return count;
}

/** A knob's arc lit in the accent up to the position it shows (the detection level where it shows
    one, else its value) and not beyond. */
void expectArcAtItsPosition (const juce::Image& picture, juce::Point<int> origin, juce::Slider& knob, const Theme& theme, const juce::String& what)
{
    const auto& properties = knob.getProperties();
    const auto shown = properties.contains (qn::ui::detectionLevelNormProperty) ? (double) properties[qn::ui::detectionLevelNormProperty]
                                                                                : knob.valueToProportionOfLength (knob.getValue());
    if (shown > 0.08)
    {
        EXPECT_GT (arcPixels (picture, origin, knob, theme.accent, shown - 0.07, shown - 0.02), 2) << what << ": lit up to " << shown;
    }

    if (shown < 0.95)
    {
        EXPECT_EQ (arcPixels (picture, origin, knob, theme.accent, shown + 0.03, 1.0), 0) << what << ": dark beyond " << shown;
    }
}

/** The drawer's four knobs each show their value on their arc. */
void expectDrawerShown (const juce::Image& picture, juce::Point<int> origin, AdvancedDrawer& drawer, const Theme& theme, const juce::String& what)
{
    const std::pair<juce::Slider*, const char*> knobs[] { { &drawer.attackKnob(), "Attack" }, { &drawer.stereoLinkKnob(), "Stereo Link" },
                                                          { &drawer.mixKnob(), "Mix" }, { &drawer.outputKnob(), "Output" } };

    for (const auto& [knob, name] : knobs)
        expectArcAtItsPosition (picture, origin + boundsWithin (drawer, *knob).getPosition(), *knob, theme, what + ", " + name);
}

/** The control strip: the Threshold knob's arc at the detection level, and of each choice the chosen
    segment alone outlined in the accent. */
void expectControlsShown (const juce::Image& picture, juce::Point<int> origin, ControlStrip& strip, const Theme& theme, const juce::String& what)
{
    expectArcAtItsPosition (picture, origin + boundsWithin (strip, strip.thresholdKnob()).getPosition(), strip.thresholdKnob(), theme, what + ", Threshold");

    for (auto* choice : { &strip.detectControl(), &strip.bandControl(), &strip.channelControl() })
    {
        for (int i = 0; i < choice->numButtons(); ++i)
        {
            auto& segment = choice->button (i);
            const auto outlined = showsColour (picture, boundsWithin (strip, segment) + origin, theme.accent, 40, 90);
            EXPECT_EQ ((bool) outlined, segment.getToggleState()) << what << ", " << segment.getButtonText() << ": " << outlined.message();
        }
    }
}

/** A part in one theme: its owner builds it on the rig's processor and theme. */
struct ThemedRig
{
    ThemedRig (ThemeId idToUse, int channels) : d (48000.0, channels), id (idToUse), theme (qn::ui::makeTheme (id, false)), look (theme)
    {
        look.applyThemeColours();
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
        host.setLookAndFeel (&look);
    }

    ~ThemedRig() { host.setLookAndFeel (nullptr); }

    /** Full-band detection, so that the hiss of the phrase is reduced. */
    void play()
    {
        d.set ("detect_mode", 1.0f);
        auto phrase = sibilantPhrase (d.processor.getTotalNumInputChannels());
        d.run (phrase);
    }

    juce::Image render (juce::Component& part, int width, int height, const juce::String& caption)
    {
        host.setSize (width, height);
        host.addAndMakeVisible (part);
        part.setBounds (0, 0, width, height);

        auto picture = qn::ui::test::renderImage (width + 2 * margin, height + captionHeight + margin, [&] (juce::Graphics& g)
        {
            g.fillAll (theme.background);
            g.setColour (theme.text);
            g.setFont (qn::ui::makeUiFont (13.0f));
            g.drawText (caption, margin, 4, width, captionHeight - 6, juce::Justification::centredLeft);
            g.setOrigin (margin, captionHeight);
            host.paintEntireComponent (g, true);
        });

        host.removeChildComponent (&part);
        return picture;
    }

    /** Where the part's corner lies in a picture render() made. */
    static juce::Point<int> origin() { return { margin, captionHeight }; }

    test::LoggedDeEss d;
    ThemeId id;
    Theme theme;
    qn::ui::StudioGlassLookAndFeel look;
    juce::Component host;
};

/** The Aqua picture above the Amber one. */
juce::Image stack (const juce::Image& top, const juce::Image& bottom)
{
    return qn::ui::test::renderImage (juce::jmax (top.getWidth(), bottom.getWidth()), top.getHeight() + bottom.getHeight(), [&] (juce::Graphics& g)
    {
        g.drawImageAt (top, 0, 0);
        g.drawImageAt (bottom, 0, top.getHeight());
    });
}

using Renderer = std::function<juce::Image (ThemedRig&, const juce::String& themeName)>;

void writeBothThemes (const juce::String& name, int channels, const Renderer& render)
{
    ThemedRig aquaRig (ThemeId::aqua, channels), amberRig (ThemeId::amber, channels);
    const auto sheet = stack (render (aquaRig, "Aqua"), render (amberRig, "Amber"));
    qn::ui::test::writeAndReportPicture (sheet, name + ".png", name);
}

TEST (DeEssPartsPicture, RendersTheParts)
{
    writeBothThemes ("deess-waveform-reducing", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        WaveformView view (rig.d.processor, rig.theme);
        view.setSize (640, 180);
        view.timerCallback();
        rig.play();
        view.timerCallback();
        auto picture = rig.render (view, 640, 180, themeName + ": four seconds of a voice with sibilants, Full Band, reduction shaded");
        expectPhraseShown (picture, rig.origin(), view, rig.theme, themeName);
        return picture;
    });

    writeBothThemes ("deess-band-strip-listening", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        ListenLatch latch;
        latch.owner = 1;
        BandStrip strip (rig.d.processor, rig.theme, &latch);
        juce::Random random (5);
        auto noise = test::makeSignal (2, 48000, [&] (int, int) { return 0.5f * (random.nextFloat() - 0.5f); });
        rig.d.run (noise);
        auto picture = rig.render (strip, 640, 40, themeName + ": band 4000..10000 Hz over white noise's spectrum, right button held (brighter)");
        expectBandShown (picture, rig.origin(), strip, rig.theme, 0.25f, themeName);
        return picture;
    });

    writeBothThemes ("deess-control-strip", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        ControlStrip strip (rig.d.processor, rig.theme);
        rig.d.set ("band_mode", 1.0f);
        rig.d.set ("threshold_db", -50.0f); // under the detection level, so that the arc shows the level, not the value
        rig.play();
        strip.setSize (670, 200);
        strip.timerCallback();
        auto picture = rig.render (strip, 670, 200, themeName + ": Threshold -50 dB, Band on Wide, detection arc above it on Threshold");
        expectControlsShown (picture, rig.origin(), strip, rig.theme, themeName);
        auto& threshold = strip.thresholdKnob();
        EXPECT_GT ((double) threshold.getProperties()[qn::ui::detectionLevelNormProperty], threshold.valueToProportionOfLength (threshold.getValue()) + 0.15) << themeName;
        EXPECT_TRUE (strip.bandControl().button (1).getToggleState()) << themeName << ": Band on Wide";
        return picture;
    });

    writeBothThemes ("deess-meters-mono", 1, [] (ThemedRig& rig, const juce::String& themeName)
    {
        MeterPanel panel (rig.d.processor, rig.theme);
        rig.play();
        panel.timerCallback();
        auto picture = rig.render (panel, 120, 300, themeName + ": mono");
        expectMetersShown (picture, rig.origin(), panel, 1, rig.theme, themeName);
        return picture;
    });

    writeBothThemes ("deess-drawer", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        AdvancedDrawer drawer (rig.d.processor, rig.theme, { rig.id, false });
        rig.d.set ("mix", 0.75f);
        auto picture = rig.render (drawer, 760, 96, themeName + ": advanced drawer, Mix 75%");
        EXPECT_NEAR (drawer.mixKnob().valueToProportionOfLength (drawer.mixKnob().getValue()), 0.75, 1e-3) << themeName;
        expectDrawerShown (picture, rig.origin(), drawer, rig.theme, themeName);
        return picture;
    });
}

TEST (DeEssPartsPicture, RendersTheStandaloneEditorWithItsDrawer)
{
    DeEssPrefs::defaultFolder().getChildFile ("deess.xml").deleteFile();
    test::LoggedDeEss d;
    d.set ("detect_mode", 1.0f);
    auto editorHolder = std::make_unique<DeEssEditor> (d.processor);
    auto& editor = *editorHolder;
    editor.setAdvancedOpen (true);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 684));

    editor.waveform().timerCallback();
    auto phrase = sibilantPhrase (2);
    d.run (phrase);
    editor.waveform().timerCallback();
    editor.meters().timerCallback();
    editor.controls().timerCallback();

    const auto picture = qn::ui::test::renderComponent (editor);
    const auto& theme = editor.currentTheme();
    const auto at = [&] (juce::Component& part) { return boundsWithin (editor, part).getPosition(); };
    EXPECT_LE (rgbDistance (picture.getPixelAt (450, 27), theme.background), 40) << "the header's gap";
    EXPECT_EQ (at (editor.advancedDrawer()).y, DeEssEditor::headerHeight) << "the drawer under the header";
    expectDrawerShown (picture, at (editor.advancedDrawer()), editor.advancedDrawer(), theme, "drawer");
    expectPhraseShown (picture, at (editor.waveform()), editor.waveform(), theme, "waveform");
    expectBandShown (picture, at (editor.band()), editor.band(), theme, 0.12f, "band");
    expectMetersShown (picture, at (editor.meters()), editor.meters(), 2, theme, "meters");
    expectControlsShown (picture, at (editor.controls()), editor.controls(), theme, "controls");
    qn::ui::test::writeAndReportPicture (picture, "deess-standalone-medium-drawer.png", "deess-standalone-medium-drawer");
    editorHolder.reset();
    DeEssPrefs::defaultFolder().getChildFile ("deess.xml").deleteFile();
}

TEST (DeEssPartsPicture, RendersTheEditorInsideTheChain)
{
    for (const auto& [file, powered] : { std::pair { "deess-embedded-in-chain.png", true }, { "deess-embedded-dimmed.png", false } })
    {
        qn::vorn::VornV3Processor chain;
        ASSERT_TRUE (chain.addModule (2));
        const qn::vorn::schema::Identity deess1 { 2, 1 };
        chain.hostParameterForId (qn::vorn::schema::powerParameterId (deess1))->setValueNotifyingHost (powered ? 1.0f : 0.0f);
        chain.hostParameterForId ("deess.detect_mode")->setValueNotifyingHost (1.0f);
        chain.setFocus (deess1);
        chain.setRateAndBufferSizeDetails (48000.0, 512);
        chain.prepareToPlay (48000.0, 512);

        qn::vorn::ui::VornV3Editor window (chain);
        window.setVisible (true);
        window.content().sizeBox.setSelectedId (3, juce::sendNotificationSync);

        for (int i = 0; i < 3; ++i)
            window.tick();

        auto& editor = dynamic_cast<DeEssEditor&> (window.focusedEditor());
        EXPECT_TRUE (editor.isVisible());
        EXPECT_FALSE (editor.isLockupVisible());

        // Played once the editor is open: its waveform asks for the history only then.
        auto phrase = sibilantPhrase (2);
        juce::MidiBuffer midi;

        for (int start = 0; start < phrase.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (phrase.getArrayOfWritePointers(), 2, start, 512);
            chain.processBlock (block, midi);
        }

        window.tick();
        editor.waveform().timerCallback();
        editor.meters().timerCallback();
        editor.controls().timerCallback();

        const auto picture = qn::ui::test::renderComponent (window);
        const auto& theme = editor.currentTheme();
        const auto at = [&] (juce::Component& part) { return boundsWithin (window, part).getPosition(); };
        EXPECT_TRUE (qn::ui::test::outlinesOnlyTheFocusedCard (picture, window)) << file;

        if (powered)
        {
            expectPhraseShown (picture, at (editor.waveform()), editor.waveform(), theme, file);
            expectBandShown (picture, at (editor.band()), editor.band(), theme, 0.12f, file);
            expectMetersShown (picture, at (editor.meters()), editor.meters(), 2, theme, file);
            expectControlsShown (picture, at (editor.controls()), editor.controls(), theme, file);
        }
        else
        {
            // Dimmed and at rest: no envelope, unlit meters, knobs without the accent.
            expectWaveformAtRest (picture, at (editor.waveform()), editor.waveform(), file);
            const auto in = meterBarInside (editor.meters().inBarBounds() + at (editor.meters()), 2, 0);
            const auto emptyWell = pixelAt (picture, { in.getCentreX(), in.getY() + 4 });
            EXPECT_TRUE (paintedAs (picture, { in.getCentreX(), in.getY() + in.getHeight() * 3 / 4 }, emptyWell, 4)) << file << ": In unlit";
            auto& threshold = editor.controls().thresholdKnob();
            EXPECT_EQ (arcPixels (picture, at (threshold), threshold, theme.accent, 0.0, 1.0), 0) << file << ": Threshold without the accent";
        }

        qn::ui::test::writeAndReportPicture (picture, file, file);
    }
}

} // namespace
} // namespace deess::ui

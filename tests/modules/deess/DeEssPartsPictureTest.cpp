// Renders the de-esser editor's parts in two themes into PNGs beside the test executable, for a
// person to look at. Run: xvfb-run -a ctest -R DeEssPartsPicture (in the build folder).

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
#include "ui/InterfaceFonts.h"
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
        return rig.render (view, 640, 180, themeName + ": four seconds of a voice with sibilants, Full Band, reduction shaded");
    });

    writeBothThemes ("deess-band-strip-listening", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        ListenLatch latch;
        latch.owner = 1;
        BandStrip strip (rig.d.processor, rig.theme, &latch);
        juce::Random random (5);
        auto noise = test::makeSignal (2, 48000, [&] (int, int) { return 0.5f * (random.nextFloat() - 0.5f); });
        rig.d.run (noise);
        return rig.render (strip, 640, 40, themeName + ": band 4000..10000 Hz over white noise's spectrum, right button held (brighter)");
    });

    writeBothThemes ("deess-control-strip", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        ControlStrip strip (rig.d.processor, rig.theme);
        rig.d.set ("band_mode", 1.0f);
        rig.play();
        strip.setSize (670, 200);
        strip.timerCallback();
        return rig.render (strip, 670, 200, themeName + ": defaults, Band on Wide, detection arc on Threshold");
    });

    writeBothThemes ("deess-meters-mono", 1, [] (ThemedRig& rig, const juce::String& themeName)
    {
        MeterPanel panel (rig.d.processor, rig.theme);
        rig.play();
        panel.timerCallback();
        return rig.render (panel, 120, 300, themeName + ": mono");
    });

    writeBothThemes ("deess-drawer", 2, [] (ThemedRig& rig, const juce::String& themeName)
    {
        AdvancedDrawer drawer (rig.d.processor, rig.theme, { rig.id, false });
        rig.d.set ("mix", 0.75f);
        return rig.render (drawer, 760, 96, themeName + ": advanced drawer, Mix 75%");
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
    EXPECT_LE (qn::ui::test::rgbDistance (picture.getPixelAt (450, 27), editor.currentTheme().background), 40) << "the header's gap";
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
        auto phrase = sibilantPhrase (2);
        juce::MidiBuffer midi;

        for (int start = 0; start < phrase.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (phrase.getArrayOfWritePointers(), 2, start, 512);
            chain.processBlock (block, midi);
        }

        qn::vorn::ui::VornV3Editor window (chain);
        window.setVisible (true);
        window.content().sizeBox.setSelectedId (3, juce::sendNotificationSync);

        for (int i = 0; i < 3; ++i)
            window.tick();

        auto& editor = dynamic_cast<DeEssEditor&> (window.focusedEditor());
        EXPECT_TRUE (editor.isVisible());
        EXPECT_FALSE (editor.brandVisible());
        editor.waveform().timerCallback();
        editor.meters().timerCallback();

        const auto picture = qn::ui::test::renderComponent (window);
        qn::ui::test::writeAndReportPicture (picture, file, file);
    }
}

} // namespace
} // namespace deess::ui

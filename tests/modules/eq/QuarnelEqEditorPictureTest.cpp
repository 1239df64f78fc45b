// Renders the EQ editor in its scenes into eq-editor.png beside the test executable, for a person to look
// at. Run: scripts/run-tests.sh -R EqEditorPicture.

#include "modules/eq/QuarnelEqEditor.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/modules/eq/PictureSheet.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using plugin::QuarnelEqAudioProcessor;

void setBands (QuarnelEqAudioProcessor& eq)
{
    const std::pair<const char*, float> values[] {
        { "b00_active", 1.0f }, { "b00_freq", 1000.0f }, { "b00_gain", 6.0f }, { "b00_q", 1.2f },
        { "b01_active", 1.0f }, { "b01_type", 1.0f }, { "b01_freq", 120.0f }, { "b01_gain", -3.5f },
        { "b02_active", 1.0f }, { "b02_type", 3.0f }, { "b02_freq", 40.0f },
        { "b03_active", 1.0f }, { "b03_freq", 6500.0f }, { "b03_gain", -4.0f }, { "b03_q", 3.0f }, { "b03_placement", 3.0f },
    };

    for (const auto& [id, value] : values)
        plugin::test::setPlain (eq, id, value);
}

/** Pink-ish noise through the prepared EQ while the editor's timers analyse it. */
void feedWhileRunning (QuarnelEqAudioProcessor& eq, int milliseconds)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    float low = 0.0f;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            low = 0.97f * low + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            const auto x = 2.0f * low + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        eq.processBlock (block, midi);
        test::pump (10);
    }
}

struct SceneSetup
{
    std::function<void (Prefs&)> prefs;
    std::function<void (QuarnelEqEditor&)> editor;
    bool embedded = false;
};

void paintEditor (juce::Graphics& g, int width, int height, const SceneSetup& setup)
{
    const auto file = Prefs::defaultFolder().getChildFile ("eq.xml");
    file.deleteFile();

    if (setup.prefs)
    {
        Prefs prefs (Prefs::defaultFolder(), true);
        setup.prefs (prefs);
    }

    QuarnelEqAudioProcessor eq (true), neighbour (true);
    eq.prepareToPlay (48000.0, 512);
    setBands (eq);

    juce::Value ground ("dark"), docked (false);
    EmbedContext context;

    if (setup.embedded)
    {
        context.embedded = true;
        context.analyzerBackground.referTo (ground);
        context.bandControlsDock.referTo (docked);
    }

    {
        QuarnelEqEditor editor (eq, context);
        editor.setVisible (true);
        editor.setSize (width, height);

        if (setup.editor)
            setup.editor (editor);

        feedWhileRunning (eq, 600);
        editor.paintEntireComponent (g, true);
    }

    eq.releaseResources();
    file.deleteFile();
}

TEST (EqEditorPicture, RendersTheFourScenes)
{
    test::tolerateBareXServer();
    const auto sheet = test::sheetOf ({
        { "standalone-aqua", 1100, 600, [] (juce::Graphics& g) { paintEditor (g, 1100, 600, {}); } },
        { "standalone-verdant-muted", 1100, 600, [] (juce::Graphics& g)
          {
              paintEditor (g, 1100, 600, { [] (Prefs& p)
                                           {
                                               p.setThemeId (0);
                                               p.setMutedColors (true);
                                               p.setAnalyzerBackground (model::AnalyzerGround::lighter);
                                           },
                                           {} });
          } },
        { "panel-and-dock", 1320, 664, [] (juce::Graphics& g)
          {
              paintEditor (g, 1320, 664, { [] (Prefs& p)
                                           {
                                               p.setPanelVisible (true);
                                               p.setBandControlsDock (true);
                                           },
                                           [] (QuarnelEqEditor& e)
                                           {
                                               e.instanceList().onRename (e.shownInstanceId(), "Lead Vocal");
                                               e.curveView().selectBand (0);
                                           },
                                           false });
          } },
        { "embedded-800x480", 800, 480, [] (juce::Graphics& g)
          {
              paintEditor (g, 800, 480, { {}, [] (QuarnelEqEditor& e) { e.curveView().selectBand (3); }, true });
          } },
    });

    test::writeAndReportPicture (sheet, "eq-editor.png", "EQ editor");
}

} // namespace
} // namespace qn::ui

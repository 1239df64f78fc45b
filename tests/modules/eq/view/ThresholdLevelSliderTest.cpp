/*
 * Tests a threshold slider bound to one band of an EQ processor. Presses and drags set the band's
 * dyn_threshold, with gestures recorded in the fixture's log and one undo step per drag. SliderRig
 * builds a 10 by 100 slider on band 0 and reads parameters back. The tests also cover leaving
 * automatic mode, ending a drag before the band changes, and the level fill.
 */
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/ThresholdLevelSlider.h"
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using plugin::bandParameterId;
using test::mouseAt;

/** A 10 x 100 slider on band 0 of an own-mode EQ, in manual mode unless asked otherwise. */
struct SliderRig : plugin::test::LoggedEq
{
    // The threshold starts at -30 dB, the middle of the slider's 0 to -60 dB travel.
    explicit SliderRig (bool automatic = false)
    {
        set ({ { bandParameterId (0, "dyn_auto"), automatic ? 1.0f : 0.0f }, { bandParameterId (0, "dyn_threshold"), -30.0f } });
        slider.processor = &eq;
        slider.band = 0;
        slider.setBounds (0, 0, 10, 100);
        eq.prepareToPlay (48000.0, 512); // band levels rest at -120 dB from here
    }

    float band0 (const char* key) { return (*this) (bandParameterId (0, key)); }
    // Log entries name a parameter by its index, so expected entries are built from this.
    [[nodiscard]] juce::String index (int band, const char* key)
    {
        return juce::String (eq.findParameter (bandParameterId (band, key))->getParameterIndex());
    }

    Theme theme = makeTheme (ThemeId::aqua, false);
    ThresholdLevelSlider slider { theme };
};

TEST (ThresholdLevelSlider, APressJumpsToItsHeightAndADragIsOneGestureAndOneUndoStep)
{
    // Height maps linearly from 0 dB at the top to -60 dB at the bottom, clamped: y 50 gives -30
    // dB, and y 130 stays at -60 dB.
    for (const auto& [y, db] : { std::pair { 0.0f, 0.0f }, std::pair { 50.0f, -30.0f }, std::pair { 100.0f, -60.0f }, std::pair { 130.0f, -60.0f } })
    {
        SliderRig rig;
        test::click (rig.slider, { 5.0f, y });
        EXPECT_FLOAT_EQ (rig.band0 ("dyn_threshold"), db) << y;
    }

    SliderRig rig;
    rig.slider.mouseDown (mouseAt (rig.slider, { 5.0f, 0.0f }));
    rig.slider.mouseDrag (mouseAt (rig.slider, { 5.0f, 75.0f }, { 5.0f, 0.0f }));
    rig.slider.mouseUp (mouseAt (rig.slider, { 5.0f, 75.0f }, { 5.0f, 0.0f }, {}));
    EXPECT_FLOAT_EQ (rig.band0 ("dyn_threshold"), -45.0f);
    const auto t = rig.index (0, "dyn_threshold");
    // One gesture on the threshold: the b and e entries frame a v for the press at 0 dB and
    // another for the drag to y 75, which is -45 dB.
    EXPECT_EQ (rig.log.events, (std::vector<juce::String> { "b" + t, "v" + t, "v" + t, "e" + t }));
    EXPECT_EQ (rig.eq.undoManager()->getUndoDescription(), "Adjust Thresh");
    // A single undo returns to -30 dB, so the press and the drag together made one step.
    rig.eq.undoManager()->undo();
    EXPECT_FLOAT_EQ (rig.band0 ("dyn_threshold"), -30.0f);
}

TEST (ThresholdLevelSlider, APressInAutomaticModeSwitchesItOffAsAGestureOfItsOwnAndShowsTheLine)
{
    SliderRig rig (true);
    const auto lineAt50 = [&rig]
    {
        const auto image = test::renderComponent (rig.slider);
        const auto line = image.getPixelAt (5, 50), well = image.getPixelAt (5, 20);
        // Row 50 is where the -30 dB threshold line sits; row 20 gives the plain well to compare
        // against.
        return line.getAlpha() > well.getAlpha() + 100 && line.getBrightness() > well.getBrightness() + 0.3f;
    };

    EXPECT_FALSE (lineAt50()) << "no line in automatic mode";
    test::click (rig.slider, { 5.0f, 50.0f });
    const auto a = rig.index (0, "dyn_auto"), t = rig.index (0, "dyn_threshold");
    // dyn_auto is switched off in a gesture of its own, finished before the threshold's begins.
    EXPECT_EQ (rig.log.events, (std::vector<juce::String> { "b" + a, "v" + a, "e" + a, "b" + t, "v" + t, "e" + t }));
    EXPECT_EQ (rig.band0 ("dyn_auto"), 0.0f);
    EXPECT_TRUE (lineAt50());
}

TEST (ThresholdLevelSlider, EndingTheDragBeforeRebindingEndsTheOldBandsGesture)
{
    SliderRig rig;
    rig.slider.mouseDown (mouseAt (rig.slider, { 5.0f, 10.0f }));
    // endDrag closes band 0's gesture, so the drag and release after rebinding must write nothing.
    rig.slider.endDrag();
    rig.slider.band = 1;
    rig.slider.mouseDrag (mouseAt (rig.slider, { 5.0f, 90.0f }, { 5.0f, 10.0f }));
    rig.slider.mouseUp (mouseAt (rig.slider, { 5.0f, 90.0f }, { 5.0f, 10.0f }, {}));

    const auto t = rig.index (0, "dyn_threshold");
    EXPECT_EQ (rig.log.events, (std::vector<juce::String> { "b" + t, "v" + t, "e" + t }));
    // The press at y 10 set -6 dB, and it stays.
    EXPECT_FLOAT_EQ (rig.band0 ("dyn_threshold"), -6.0f);
    EXPECT_FLOAT_EQ (rig (bandParameterId (1, "dyn_threshold")), -30.0f) << "the new band is untouched";
}

TEST (ThresholdLevelSlider, TheFillFollowsTheBandLevelFromMinusSixtyToZero)
{
    SliderRig rig;
    rig.slider.band = 1;
    const auto filledRows = [&rig]
    {
        const auto image = test::renderComponent (rig.slider);
        int rows = 0;

        for (int y = 0; y < 100; ++y)
            rows += test::rgbDistance (image.getPixelAt (5, y), rig.theme.accent) < 60 && image.getPixelAt (5, y).getAlpha() > 100 ? 1 : 0;

        return rows;
    };

    ASSERT_LE (rig.eq.bandLevelDb (1), -60.0f);
    EXPECT_EQ (filledRows(), 0) << "no fill at or below -60 dB";

    // A loud bell-band signal drives band 1's detector above 0 dB.
    rig.set ({ { bandParameterId (1, "active"), 1.0f }, { bandParameterId (1, "dyn_active"), 1.0f }, { bandParameterId (1, "dyn_auto"), 0.0f },
               { bandParameterId (1, "freq"), 1000.0f }, { bandParameterId (1, "dyn_range"), -1.0f } });
    plugin::test::renderSine (rig.eq, 1000.0, 8.0, 48000);
    ASSERT_GT (rig.eq.bandLevelDb (1), 0.0f);
    // Above 0 dB at least 96 of the 100 rows must be filled.
    EXPECT_GE (filledRows(), 96) << "full above 0 dB";
}

} // namespace
} // namespace qn::ui

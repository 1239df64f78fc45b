#pragma once

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The de-esser editor's listen state, shared by the editor and its band strip. */
struct ListenLatch
{
    /** Hands a listen mode to the processor. */
    std::function<void (int)> apply;
    /** Who holds listening: 0 nobody, 1 the band strip (right button held), 2 the "Listen" button. */
    int owner = 0;
    /** The mode asked for: -1 normal output, 0 the removed signal, 1 the detection band alone. */
    int mode = -1;
    /** The last mode handed to apply; a mode is handed only when it differs. */
    int appliedMode = -1;
};

/** The band strip's frequency scale: 1 kHz at the left edge, logarithmic up to the top frequency
    (20 kHz, or the Nyquist frequency when lower, but at least 2 kHz) at the right edge. */
struct BandGeometry
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    double nyquistHz = 24000.0;
    double minHz = 1000.0;
    double maxHz = 20000.0;
    double minWidthOctaves = 1.0 / 3.0;

    [[nodiscard]] double topHz() const noexcept;
    /** Position of a frequency; below minHz maps to the left edge, above the top beyond the right. */
    [[nodiscard]] float xOf (double hz) const noexcept;
    /** Frequency at a position. */
    [[nodiscard]] double hzAt (double px) const noexcept;
};

/** The detection band over the live spectrum: either edge or the whole band is dragged, the wheel widens
    or narrows it, and holding the right button on it plays the removed signal through the listen latch.
    Message thread only.
*/
class BandStrip final : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    /** The latch may be null (no listening). */
    BandStrip (DeEssProcessor& processor, const qn::ui::Theme& theme, ListenLatch* listen);
    ~BandStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Called after a press or release of the strip changed the listen latch. */
    std::function<void()> onListenChange;

    /** Ends the gestures a press or wheel step opened (editor hidden or its displays stopping). */
    void endGestures();
    void beginGestures();

    /** Writes the low edge, then the high edge (each clamped by its parameter), and repaints. */
    void setBand (double lowHz, double highHz);

    [[nodiscard]] double bandLowHz() const;
    [[nodiscard]] double bandHighHz() const;

    /** The drag a press at px would start: 0 none, 1 the whole band, 2 the low edge, 3 the high edge. */
    [[nodiscard]] int dragModeAt (float px) const;

    [[nodiscard]] BandGeometry geometry() const;

private:
    void paintSpectrum (juce::Graphics&, const BandGeometry&, float xl, float w) const;

    DeEssProcessor* processor;
    const qn::ui::Theme* theme;
    ListenLatch* listen;
    juce::RangedAudioParameter* lowParameter;
    juce::RangedAudioParameter* highParameter;
    int dragMode = 0;
    double dragStartLow = 0.0;
    double dragStartHigh = 0.0;
    float dragStartX = 0.0f;
    bool gesturesOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandStrip)
};

} // namespace deess::ui

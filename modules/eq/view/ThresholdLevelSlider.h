#pragma once

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** The narrow bar beside a band's threshold row: the band's detector level as a rising fill and, in
    manual mode, the threshold as a line, both from -60 dB at the bottom to 0 dB at the top. A press
    jumps the threshold to its height and a drag follows; one drag is one gesture and, with an undo
    manager, one undo step. Message thread only.
*/
class ThresholdLevelSlider final : public juce::Component
{
public:
    explicit ThresholdLevelSlider (const Theme& theme);

    /** Owners change these only after endDrag. */
    qn::plugin::QuarnelEqAudioProcessor* processor = nullptr;
    int band = -1;

    /** Ends a drag's gesture on the band it was started on. */
    void endDrag();

    [[nodiscard]] bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    [[nodiscard]] juce::RangedAudioParameter* findBandParameter (const char* key) const;
    [[nodiscard]] float readBand (const char* key) const;
    void setThresholdFromY (float y);

    const Theme& theme;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThresholdLevelSlider)
};

} // namespace qn::ui

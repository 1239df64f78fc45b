#pragma once

#include "modules/eq/EqParameterLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** One complete host gesture: begin, set the plain value notifying the host, end. */
void setAsCompleteGesture (juce::RangedAudioParameter& parameter, double plainValue);

/** Turns the curve view's gestures into band parameter edits. Every write is one complete host gesture;
    an edit groups writes into one named undo transaction where the EQ has an undo manager (never inside
    the chain) and is closed by flushing the parameter state. Keeps the selection and a copy of the view's
    geometry. Message thread only.
*/
class BandEditController
{
public:
    static constexpr int numBands = qn::plugin::numBands;

    explicit BandEditController (qn::plugin::QuarnelEqAudioProcessor& eq) noexcept;

    /** Ends an open edit and takes another EQ, with no selection and no start values. */
    void setProcessor (qn::plugin::QuarnelEqAudioProcessor& eq);

    /** The geometry the pixel conversions use: the plot, the sample rate and the dB at top and bottom. */
    void setGeometry (juce::Rectangle<float> plot, double rate, float top, float bottom) noexcept;

    /** The frequency and gain under a pixel position; not clamped. */
    [[nodiscard]] double frequencyAtX (float x) const noexcept;
    [[nodiscard]] double gainAtY (float y) const noexcept;

    //==============================================================================
    /** Opens an edit (closing one still open first); for a band records its frequency and gain. */
    void beginEdit (int band, const juce::String& name);
    void endEdit();
    [[nodiscard]] bool isEditOpen() const noexcept { return editOpen; }

    //==============================================================================
    [[nodiscard]] int getSelectedBand() const noexcept { return selectedBand; }
    void setSelectedBand (int band) noexcept;

    /** Two or more distinct bands become the multi-selection, one the selected band. */
    void setSelection (const juce::Array<int>& bands);
    void toggleSelection (int band);
    void clearMultiSelection() noexcept;
    [[nodiscard]] bool isMultiSelected (int band) const noexcept;
    [[nodiscard]] int multiSelectionCount() const noexcept { return multiCount; }

    //==============================================================================
    void beginGroupMove (int anchor);
    void dragGroup (juce::Point<float> point, bool fine);
    void dragBand (int band, juce::Point<float> point, bool fine);

    /** High pass below 60 Hz, low pass above 17 kHz, else a bell; -1 when every band is in use. */
    int createBandAt (juce::Point<float> point);
    int duplicateBand (int band, juce::Point<float> point);
    void deleteSelected();
    void resetGain (int band);
    void invertGain (int band);
    void toggleBypass (int band);
    void adjustQ (int band, float delta, bool fine);
    void nudgeFrequency (int band, bool up, bool fine);
    void nudgeGain (int band, bool up, bool fine);
    void beginRangeDrag (int band, juce::Point<float> point);
    void dragRange (int band, juce::Point<float> point, bool fine);
    void endRangeDrag (int band);

    /** The lowest band that is not active, or -1. */
    [[nodiscard]] int firstFreeBand() const;

    /** Bell, low shelf, high shelf and tilt shelf have a gain; the other types have none. */
    [[nodiscard]] static bool isGainType (int type) noexcept;

private:
    [[nodiscard]] double read (int band, const char* key) const;
    [[nodiscard]] bool hasGain (int band) const;
    void write (int band, const char* key, double plainValue);

    qn::plugin::QuarnelEqAudioProcessor* processor;
    juce::Rectangle<float> plotBounds;
    double sampleRate = 48000.0;
    float topDb = 30.0f, bottomDb = -30.0f;
    int selectedBand = -1;
    bool editOpen = false;
    double startFreq = 0.0, startGain = 0.0;
    bool haveStart = false;
    double rangeStartDb = 0.0;
    float rangeStartY = 0.0f;
    std::array<bool, numBands> multiSelected {};
    int multiCount = 0;
    std::array<double, numBands> groupStartFreq {}, groupStartGain {};
    int groupAnchor = -1;
};

} // namespace qn::ui

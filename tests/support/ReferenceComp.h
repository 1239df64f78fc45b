#pragma once

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "modules/comp/RawParams.h"
#include "modules/comp/Saturator.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/SidechainFilter.h"
#include "tests/support/ReferenceCompDetector.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace qn::test
{

/** The compressor's audio path as it was before its faster forms, the reference they are held to: the
    reference detector and the framework's oversamplers stage by stage. It reads the settings of the
    processor it shadows, and its main output is what that processor's processPiece writes; meters are
    left out.
*/
class ReferenceComp
{
public:
    explicit ReferenceComp (qn::comp::QuarnelCompAudioProcessor& shadowed);

    void prepare (double sampleRate, int blockSize, int numChannels);

    /** One piece of at most the prepared block size, as the processor's processPiece takes it. */
    void process (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int n);

private:
    [[nodiscard]] float read (qn::comp::RawParams::Index index) const;
    [[nodiscard]] int lookaheadSamplesFor (float lookaheadMs) const;

    qn::comp::QuarnelCompAudioProcessor& comp;
    qn::comp::RawParams raw;
    ReferenceCompDetector detector;
    std::array<std::vector<qn::comp::Saturator>, 3> saturators;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 2> oversamplers;
    juce::AudioBuffer<float> gainScratch, sidechainScratch, dryScratch;
    qn::dsp::DelayBuffer lookaheadLine, dryLine;
    std::vector<qn::dsp::SidechainFilter> sidechainFilters;
    double sampleRate = 0.0;
};

} // namespace qn::test

#pragma once

#include "modules/color/ColorEditor.h"
#include "modules/color/ColorModule.h"
#include "modules/color/ColorProcessor.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/TestChain.h"

#include <cmath>
#include <functional>
#include <memory>

namespace qn::color::test
{

/** Sets a parameter of the editor's processor in plain units, as the host would. */
inline void setPlain (PluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs blocks of a stereo sine through the processor, prepared at the given rate and block size. */
inline void playSine (PluginProcessor& processor, double sampleRate, int blockSize, int blocks, float amplitude = 0.5f,
                      const std::function<void()>& afterEachBlock = {})
{
    if (processor.getSampleRate() != sampleRate || processor.getBlockSize() != blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    static double phase = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, amplitude * (float) std::sin (phase));

        processor.processBlock (buffer, midi);

        if (afterEachBlock)
            afterEachBlock();
    }
}

/** One timer tick with the ribbon's clock set a 60th of a second after its last tick. */
inline void tickAtSixtyHertz (ColorEditor& editor)
{
    editor.getRibbon().lastTickMs = juce::Time::getMillisecondCounterHiRes() - 1000.0 / 60.0;
    editor.timerCallback();
}

/** A Color module in a chain slot, with an embedded editor made through its adapter. */
struct EmbeddedRig
{
    explicit EmbeddedRig (int themeId = 1, bool muted = false, bool tooltips = true)
    {
        qn::ui::EmbedContext context;
        context.embedded = true;
        context.themeId = themeId;
        context.mutedColors = muted;
        context.tooltipsEnabled = tooltips;
        editor.reset (dynamic_cast<ColorEditor*> (module->createEditor (context)));
    }

    PluginProcessor& processor() { return dynamic_cast<PluginProcessor&> (module->processor()); }

    qn::test::TestChain chain;
    std::shared_ptr<qn::test::TestChain::BankSource> source = chain.newestSource ({ 5, 1 });
    std::unique_ptr<qn::vorn::Module> module = qn::vorn::makeColorModule (source.get());
    std::unique_ptr<ColorEditor> editor;
};

} // namespace qn::color::test

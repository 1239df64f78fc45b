#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <random>

namespace qn::limit::test
{

/** One block of a signal that visits every branch: noise from subnormal to +12 dB over full scale,
    full scale with NaN and infinities, silence, a steady sine, DC and sparse clicks.
*/
inline void fillBlock (juce::AudioBuffer<float>& b, int kind, std::mt19937& random, int& phase)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto channels = b.getNumChannels();
    const auto n = b.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto* x = b.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto other = c == 1 ? 0.3f : 1.0f; // an unlinked right channel sits lower
            switch (kind)
            {
                case 0: x[i] = 0.5f * noise (random); break;
                case 1: x[i] = noise (random) > 0.0f ? 1.0f : -1.0f; break;
                case 2: x[i] = 0.0f; break;
                case 3: x[i] = 1.0e-40f * noise (random); break;
                case 4: x[i] = 0.3f * other * std::sin (0.1309f * (float) (phase + i)); break;
                case 5: x[i] = 4.0f * other * noise (random); break;
                case 6: x[i] = 0.7f * other; break;
                case 7: x[i] = (phase + i) % 97 == 0 ? 0.9f : 0.0f; break;
                default: x[i] = 0.01f * noise (random); break;
            }
        }
    }

    if (kind == 1 && n > 3)
    {
        b.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
        b.setSample (channels - 1, 2, std::numeric_limits<float>::infinity());
        b.setSample (0, n - 1, -std::numeric_limits<float>::infinity());
    }

    phase += n;
}

} // namespace qn::limit::test

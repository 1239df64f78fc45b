#include "modules/color/ToneSection.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{

void ToneSection::prepare (double osRate) noexcept
{
    sampleRate = osRate;
    tiltK = std::tan (0.5 * twoPi * 1000.0 / osRate);
    dcR = std::exp (-twoPi * 5.0 / osRate);
    cachedTone = 2.0;
    lowCut.cachedFreq = highCut.cachedFreq = -1.0;
    clearStates();
}

void ToneSection::clearStates() noexcept
{
    lowCut.clear();
    highCut.clear();
    tiltX1 = tiltY1 = 0.0;
    dcX1 = dcY1 = 0.0;
}

void ToneSection::designButterworth (CutFilter& section, double fs, double freq, bool highPass) noexcept
{
    if (freq == section.cachedFreq)
        return;

    section.cachedFreq = freq;
    const auto w = twoPi * std::min (0.45 * fs, freq) / fs;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) * 0.7071067811865476;
    const auto n = 1.0 / (1.0 + alpha);

    section.a1 = -2.0 * cosW * n;
    section.a2 = (1.0 - alpha) * n;

    if (highPass)
    {
        section.b0 = section.b2 = (1.0 + cosW) * 0.5 * n;
        section.b1 = -(1.0 + cosW) * n;
    }
    else
    {
        section.b0 = section.b2 = (1.0 - cosW) * 0.5 * n;
        section.b1 = (1.0 - cosW) * n;
    }
}

float ToneSection::processLowCut (float x, double lowCutHz, double lowCutOn) noexcept
{
    designButterworth (lowCut, sampleRate, lowCutHz, true);
    const auto filtered = lowCut.process (x);
    return (float) (x + (filtered - x) * lowCutOn);
}

void ToneSection::processLowCutBlock (const float* in, float* out, int n, double lowCutHz, double lowCutOn) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = processLowCut (in[i], lowCutHz, lowCutOn);
}

void ToneSection::processPostBlock (float* io, int n, double tone, double highCutHz, double highCutOn) noexcept
{
    setToneAndHighCut (tone, highCutHz);

    for (int i = 0; i < n; ++i)
        io[i] = processPost (io[i], tone, highCutOn);
}

void ToneSection::setToneAndHighCut (double tone, double highCutHz) noexcept
{
    designButterworth (highCut, sampleRate, highCutHz, false);

    if (tone != cachedTone)
    {
        cachedTone = tone;
        const auto d = std::pow (10.0, 6.0 * tone / 20.0);
        const auto n = 1.0 / (tiltK * d + 1.0);
        tiltB0 = (tiltK + d) * n;
        tiltB1 = (tiltK - d) * n;
        tiltA1 = (tiltK * d - 1.0) * n;
    }
}

float ToneSection::processPost (float x, double tone, double highCutOn) noexcept
{
    const auto e = tone != 0.0 ? tiltB0 * x + tiltB1 * tiltX1 - tiltA1 * tiltY1 : (double) x;
    tiltX1 = x;
    tiltY1 = e;

    const auto h = (float) highCut.process ((float) e);
    const auto m = (float) (e + (h - e) * highCutOn);

    const auto y = dcR * dcY1 + m - dcX1;
    dcX1 = m;
    dcY1 = y;
    return (float) y;
}

} // namespace qn::color

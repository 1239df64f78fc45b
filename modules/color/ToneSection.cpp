#include "modules/color/ToneSection.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{

void ToneSection::prepare (double osRate) noexcept
{
    sampleRate = osRate;
    tiltK = std::tan (0.5 * twoPi * 1000.0 / osRate);
    post.dcR = std::exp (-twoPi * 5.0 / osRate);
    cachedTone = 2.0;
    lowCut.cachedFreq = post.highCut.cachedFreq = -1.0;
    clearStates();
}

void ToneSection::clearStates() noexcept
{
    lowCut.clear();
    post.highCut.clear();
    post.tiltX1 = post.tiltY1 = 0.0;
    post.dcX1 = post.dcY1 = 0.0;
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

float ToneSection::lowCutStep (Biquad& filter, float x, double lowCutOn) noexcept
{
    const auto filtered = filter.process (x);
    return (float) (x + (filtered - x) * lowCutOn);
}

float ToneSection::processLowCut (float x, double lowCutHz, double lowCutOn) noexcept
{
    designButterworth (lowCut, sampleRate, lowCutHz, true);
    return lowCutStep (lowCut, x, lowCutOn);
}

template <int Channels>
void ToneSection::lowCutBlocks (ToneSection* sections, const float* const* in, float* const* out, int n, double lowCutHz, double lowCutOn) noexcept
{
    // Local copies of the filters, so that both channels' recursions interleave in registers.
    std::array<Biquad, Channels> filters;

    for (int c = 0; c < Channels; ++c)
    {
        auto& section = sections[c];
        designButterworth (section.lowCut, section.sampleRate, lowCutHz, true);
        filters[(std::size_t) c] = section.lowCut;
    }

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Channels; ++c)
            out[c][i] = lowCutStep (filters[(std::size_t) c], in[c][i], lowCutOn);

    for (int c = 0; c < Channels; ++c)
        static_cast<Biquad&> (sections[c].lowCut) = filters[(std::size_t) c];
}

void ToneSection::processLowCutBlocks (ToneSection* sections, int channels, const float* const* in, float* const* out, int n,
                                       double lowCutHz, double lowCutOn) noexcept
{
    if (channels == 2)
        lowCutBlocks<2> (sections, in, out, n, lowCutHz, lowCutOn);
    else
        lowCutBlocks<1> (sections, in, out, n, lowCutHz, lowCutOn);
}

template <int Channels>
void ToneSection::postBlocks (ToneSection* sections, float* const* io, int n, double tone, double highCutHz, double highCutOn) noexcept
{
    std::array<Post, Channels> posts;

    for (int c = 0; c < Channels; ++c)
    {
        auto& section = sections[c];
        section.setToneAndHighCut (tone, highCutHz);
        posts[(std::size_t) c] = section.post;
    }

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Channels; ++c)
            io[c][i] = posts[(std::size_t) c].step (io[c][i], tone, highCutOn);

    for (int c = 0; c < Channels; ++c)
        sections[c].post = posts[(std::size_t) c];
}

void ToneSection::processPostBlocks (ToneSection* sections, int channels, float* const* io, int n, double tone, double highCutHz,
                                     double highCutOn) noexcept
{
    if (channels == 2)
        postBlocks<2> (sections, io, n, tone, highCutHz, highCutOn);
    else
        postBlocks<1> (sections, io, n, tone, highCutHz, highCutOn);
}

void ToneSection::setToneAndHighCut (double tone, double highCutHz) noexcept
{
    designButterworth (post.highCut, sampleRate, highCutHz, false);

    if (tone != cachedTone)
    {
        cachedTone = tone;
        const auto d = std::pow (10.0, 6.0 * tone / 20.0);
        const auto n = 1.0 / (tiltK * d + 1.0);
        post.tiltB0 = (tiltK + d) * n;
        post.tiltB1 = (tiltK - d) * n;
        post.tiltA1 = (tiltK * d - 1.0) * n;
    }
}

float ToneSection::processPost (float x, double tone, double highCutOn) noexcept
{
    return post.step (x, tone, highCutOn);
}

float ToneSection::Post::step (float x, double tone, double highCutOn) noexcept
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

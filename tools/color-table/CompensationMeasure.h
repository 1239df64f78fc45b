#pragma once

// How the drive-compensation table is measured: shared by the table generator and the tests that
// re-measure the committed table.
//
// Signal: a 1 kHz sine at -18 dBFS peak (amplitude 10^(-18/20)), 384 kHz (8 x 48 kHz, the rate the
// saturators run at behind 48 kHz), each grid point on a freshly prepared saturator with fixed drive
// and character. The first 0.25 s settle (filters, sag, magnetisation); over the next 0.25 s (250
// whole cycles) the output's 1 kHz component is taken by a single-bin DFT. The table value is the
// input amplitude divided by that amplitude: the makeup gain back to the undriven level. Measuring
// the fundamental keeps the even harmonics and the DC that the bias adds out of the figure.

#include "modules/color/DriveCompensation.h"
#include "modules/color/PreampShaper.h"
#include "modules/color/TapeShaper.h"
#include "modules/color/TubeShaper.h"

#include <cmath>
#include <complex>

namespace qn::color::tablegen
{

inline constexpr double measureRate = 384000.0;
inline constexpr double toneHz = 1000.0;
inline constexpr double levelDb = -18.0;
inline constexpr int settleSamples = 96000;
inline constexpr int measureSamples = 96000;

inline constexpr int numDrives = 33;
inline constexpr int numCharacters = 5;

/** The grid's drive and character of a table index. */
inline float gridDrive (int i) { return (float) i / 32.0f; }
inline float gridCharacter (int j) { return -1.0f + 0.5f * (float) j; }

/** Table rows given with the design, held exactly by the committed table: style, drive index, values. */
struct PublishedRow
{
    int style;
    int driveIndex;
    float values[numCharacters];
};

inline constexpr PublishedRow publishedRows[] = {
    { 0, 0, { 1.002518f, 1.002685f, 1.002912f, 1.003237f, 1.003731f } },
    { 0, 16, { 1.035270f, 1.035015f, 1.034655f, 1.034234f, 1.033828f } },
    { 0, 24, { 1.473029f, 1.468767f, 1.462832f, 1.455317f, 1.446370f } },
    { 0, 32, { 3.097063f, 3.084311f, 3.066561f, 3.044050f, 3.017135f } },
    { 1, 0, { 1.006455f, 1.006294f, 1.006079f, 1.005815f, 1.005506f } },
    { 1, 16, { 1.033996f, 1.030997f, 1.026988f, 1.022104f, 1.016498f } },
    { 1, 24, { 1.245599f, 1.218276f, 1.181625f, 1.137088f, 1.086294f } },
    { 1, 32, { 1.808192f, 1.746994f, 1.665602f, 1.567929f, 1.458366f } },
    { 2, 0, { 0.969656f, 0.972738f, 0.972600f, 0.969505f, 0.963097f } },
    { 2, 16, { 0.888628f, 0.881443f, 0.873733f, 0.865052f, 0.856712f } },
    { 2, 24, { 1.158900f, 1.169435f, 1.205173f, 1.275813f, 1.394058f } },
    { 2, 32, { 2.324765f, 2.408516f, 2.572865f, 2.839428f, 3.232482f } },
};

template <typename Shaper>
double measureShaper (float drive, float character)
{
    Shaper shaper;
    shaper.prepare (measureRate);
    shaper.setParams (drive, character);

    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    const auto w = 6.283185307179586 * toneHz / measureRate;
    std::complex<double> sum;

    for (int k = 0; k < settleSamples + measureSamples; ++k)
    {
        const auto y = shaper.process ((float) (amplitude * std::sin (w * k)));

        if (k >= settleSamples)
            sum += (double) y * std::polar (1.0, -w * k);
    }

    return amplitude / (2.0 * std::abs (sum) / measureSamples);
}

/** The makeup gain of style (0 Preamp, 1 Tube, 2 Tape) at drive and character. */
inline double measureMakeupGain (int style, float drive, float character)
{
    switch (style)
    {
        case 0: return measureShaper<PreampShaper> (drive, character);
        case 1: return measureShaper<TubeShaper> (drive, character);
        default: return measureShaper<TapeShaper> (drive, character);
    }
}

} // namespace qn::color::tablegen

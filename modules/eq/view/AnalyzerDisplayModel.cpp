/*
 * Stateless helpers that turn an analyzer frame into what the view draws and reads out. They
 * produce a smoothed curve, labelled frequency and level grid lines, a note name for a frequency,
 * and the cursor readout at a frequency. Each takes its inputs and returns a new value.
 */
#include "modules/eq/view/AnalyzerDisplayModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qn::ui::model
{

using qn::plugin::AnalyzerFrame;

AnalyzerFrame::Curve smoothFractionalOctave (const AnalyzerFrame::Curve& curve, double pointsPerOctave, float widthOctaves)
{
    constexpr int last = AnalyzerFrame::numPoints - 1;
    // Example: 48 points per octave and a third of an octave give round(8) = 8 points on each
    // side. A very narrow width still averages one neighbour on each side.
    const auto halfWidth = std::max (1, (int) std::round (pointsPerOctave * (double) widthOctaves * 0.5));
    AnalyzerFrame::Curve out {};

    for (int j = 0; j <= last; ++j)
    {
        double sum = 0.0, weights = 0.0;

        for (int k = std::max (0, j - halfWidth); k <= std::min (last, j + halfWidth); ++k)
        {
            // Weights fall linearly from halfWidth + 1 at the centre to 1 at distance halfWidth;
            // with halfWidth 1 they are 1, 2, 1. Near either end the window is cut short and the
            // divisor shrinks with it, so the mean stays normalised.
            const auto weight = (double) (halfWidth + 1 - std::abs (k - j));
            sum += weight * curve[(size_t) k];
            weights += weight;
        }

        out[(size_t) j] = (float) (sum / weights);
    }

    return out;
}

std::vector<GridLine> frequencyGridLines (double lowHz, double topHz)
{
    constexpr std::array<double, 13> candidates { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000 };
    std::vector<GridLine> lines;

    for (auto hz : candidates)
    {
        // The low bound itself is left out and the top bound is kept, so a 20 Hz low edge gets no
        // 20 Hz line.
        if (hz <= lowHz || hz > topHz)
            continue;

        juce::String label;

        if (hz < 1000.0)
        {
            label = juce::String (juce::roundToInt (hz)) + " Hz";
        }
        else
        {
            const auto khz = hz / 1000.0;
            const auto whole = std::floor (khz) == khz;
            label = (whole ? juce::String ((int) khz) : juce::String (khz, 1)) + " kHz";
        }

        const auto major = hz == 100.0 || hz == 1000.0 || hz == 10000.0 || hz == 100000.0;
        lines.push_back ({ hz, label, major });
    }

    return lines;
}

std::vector<GridLine> levelGridLines (int rangeDb)
{
    std::vector<GridLine> lines;

    for (int i = 0; i < 4; ++i)
    {
        // Example: a range of 90 gives -90, -60, -30 and 0. Negative values carry their own minus
        // sign, and only positive ones get a "+".
        const auto value = -rangeDb + i * rangeDb / 3.0;
        const auto rounded = juce::roundToInt (value);
        const auto label = rounded == 0 ? juce::String ("0 dB")
                                        : (rounded > 0 ? "+" : "") + juce::String (rounded) + " dB";
        lines.push_back ({ value, label, false });
    }

    return lines;
}

juce::String noteNameOf (double frequencyHz)
{
    static const std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Written as a negated comparison so that NaN is also rejected.
    if (! (frequencyHz > 0.0))
        return {};

    // n counts semitones from A4. Example: 261.63 Hz gives n = -9. ((-9 % 12) + 21) % 12 = 0
    // selects "C", and floor(0 / 12) + 4 = 4 gives "C4". Adding 21 keeps the index positive for
    // negative n and shifts the count from A to C.
    const auto n = (int) std::lround (12.0 * std::log2 (frequencyHz / 440.0));
    const auto name = names[(size_t) (((n % 12) + 21) % 12)];
    const auto octave = (int) std::floor ((n + 9) / 12.0) + 4;
    return juce::String (name) + juce::String (octave);
}

std::optional<CursorReadout> makeCursorReadout (const AnalyzerFrame& frame, double frequencyHz)
{
    if (frame.traceCount < 1)
        return std::nullopt;

    // Distances are measured in log frequency. The strict comparison below keeps the first, lower
    // index when two points tie.
    const auto target = std::log (frequencyHz);
    int nearest = 0;
    auto best = std::numeric_limits<double>::infinity();

    for (int i = 0; i < AnalyzerFrame::numPoints; ++i)
    {
        const auto distance = std::abs (std::log ((double) frame.frequencies[(size_t) i]) - target);

        if (distance < best)
        {
            best = distance;
            nearest = i;
        }
    }

    const auto hz = (double) frame.frequencies[(size_t) nearest];
    // The level shown is always trace 0's average, whatever trace mode the view uses.
    return CursorReadout { hz, noteNameOf (hz), frame.averageDb[0][(size_t) nearest] };
}

} // namespace qn::ui::model

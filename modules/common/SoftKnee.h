#pragma once

namespace qn::dsp
{

/** The gain change in dB (0 or negative) of a downward static curve with a quadratic soft knee, for a
    level over dB above the threshold: none below the knee, slope dB per dB above it (1 - 1 / ratio; 1 for
    a limiter), and between the two a parabola of kneeDb width that joins both lines. A knee of 0 is a
    hard knee. Every branch is computed and one selected, so that loops over this vectorise.
*/
[[nodiscard]] inline float softKneeReductionDb (float over, float slope, float kneeDb) noexcept
{
    const auto halfKnee = kneeDb / 2.0f;
    const auto inKnee = -slope * (over + halfKnee) * (over + halfKnee) / (2.0f * kneeDb);
    const auto above = -slope * over;

    return over <= -halfKnee ? 0.0f : ((kneeDb > 0.0f) & (over < halfKnee) ? inKnee : above);
}

} // namespace qn::dsp

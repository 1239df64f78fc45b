#pragma once

namespace qn::ui
{

/** What a level meter panel reads from the processor it meters: linear peak amplitudes published by
    the audio thread as single atomics, so the reads never lock. */
class MeterSource
{
public:
    virtual ~MeterSource() = default;

    /** Number of metered channels, 0..2. */
    [[nodiscard]] virtual int meterChannelCount() const noexcept = 0;

    /** Linear input peak of a channel since the last read. */
    [[nodiscard]] virtual float inputPeak (int channel) const noexcept = 0;

    /** Linear output peak of a channel since the last read. */
    [[nodiscard]] virtual float outputPeak (int channel) const noexcept = 0;
};

} // namespace qn::ui

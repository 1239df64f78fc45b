#pragma once

#include "engine/ParameterAuthority.h"

namespace qn::vorn::runtime
{

/** A hold on one published frame that outlives read sections: the frame, its payload and everything the
    payload owns stay alive until the pin is released. Taking and releasing a pin are lock-free and
    allocation-free, so the audio thread may do both.
*/
class FramePin
{
public:
    /** An empty pin. */
    FramePin() noexcept = default;

    /** Pins the authority's newest frame; empty when there is none. */
    explicit FramePin (const ParameterAuthority& authority) noexcept;

    FramePin (FramePin&& other) noexcept;
    FramePin& operator= (FramePin&& other) noexcept;
    ~FramePin();

    /** Drops the hold; the pin is empty afterwards. */
    void release() noexcept;

    /** The pinned frame, or null for an empty pin. */
    [[nodiscard]] const ParameterAuthority::Frame* frame() const noexcept;

    /** The pinned box, or null. */
    [[nodiscard]] FrameBox* box() const noexcept { return pinned; }

    [[nodiscard]] explicit operator bool() const noexcept { return pinned != nullptr; }

private:
    FrameBox* pinned = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FramePin)
};

} // namespace qn::vorn::runtime

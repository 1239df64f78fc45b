#include "engine/FramePin.h"

#include <utility>

namespace qn::vorn::runtime
{

FramePin::FramePin (const ParameterAuthority& authority) noexcept
{
    // The pin is counted while still inside the read section, so a reclaim that sees no reader also sees
    // the pin (the section's release decrement publishes it).
    if (authority.readerCount.fetch_add (1) >= 0)
    {
        if (auto* box = authority.currentBox.load())
        {
            box->pins.fetch_add (1);
            pinned = box;
        }
    }

    authority.readerCount.fetch_sub (1);
}

FramePin::FramePin (FramePin&& other) noexcept
    : pinned (std::exchange (other.pinned, nullptr))
{
}

FramePin& FramePin::operator= (FramePin&& other) noexcept
{
    if (this != &other)
    {
        release();
        pinned = std::exchange (other.pinned, nullptr);
    }

    return *this;
}

FramePin::~FramePin()
{
    release();
}

void FramePin::release() noexcept
{
    // Release order: every use of the frame through this pin happens before the reclaim that frees it.
    if (auto* box = std::exchange (pinned, nullptr))
        box->pins.fetch_sub (1, std::memory_order_release);
}

const ParameterAuthority::Frame* FramePin::frame() const noexcept
{
    return pinned != nullptr ? pinned->frame.get() : nullptr;
}

} // namespace qn::vorn::runtime

#include "modules/common/HistoryFifo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::dsp
{

struct HistoryFifo::Channel
{
    explicit Channel (int size) : fifo (size), laneA ((size_t) size, 0.0f), laneB ((size_t) size, 0.0f) {}

    juce::AbstractFifo fifo;
    std::vector<float> laneA;
    std::vector<float> laneB;
};

HistoryFifo::HistoryFifo() = default;
HistoryFifo::~HistoryFifo() = default;

int HistoryFifo::capacityFor (double sampleRate) noexcept
{
    const auto n = std::trunc (sampleRate * 8.0);

    // A rate that is not positive, or too large for the FIFO's int indices, gives an empty channel.
    if (! (n > 0.0) || n >= (double) std::numeric_limits<int>::max())
        return 0;

    return (int) n;
}

void HistoryFifo::prepare (double sampleRate)
{
    {
        const std::scoped_lock lock (publishing);
        rate = sampleRate;
        prepared = true;

        if (! asked)
            return;
    }

    // Made outside the lock, so that a reader never waits for the allocation. The FIFO keeps one slot free.
    auto fresh = std::make_shared<Channel> (capacityFor (sampleRate) + 1);

    {
        const std::scoped_lock lock (publishing);
        std::swap (published, fresh);
        writerChannel.store (published.get(), std::memory_order_release);
    }
    // The old channel goes here, or with the reader's reference if it is draining it.
}

void HistoryFifo::open()
{
    const std::scoped_lock lock (publishing);
    asked = true;
    openLocked();
}

void HistoryFifo::openLocked()
{
    if (published != nullptr || ! prepared)
        return;

    // The FIFO keeps one slot free.
    published = std::make_shared<Channel> (capacityFor (rate) + 1);
    writerChannel.store (published.get(), std::memory_order_release);
}

bool HistoryFifo::push (const float* a, const float* b, int n) noexcept
{
    if (! prepared)
        return false;

    if (n <= 0)
        return true;

    auto* const writing = writerChannel.load (std::memory_order_acquire);

    if (writing == nullptr)
        return false;

    auto& channel = *writing;

    if (channel.fifo.getFreeSpace() < n)
        return false;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    channel.fifo.prepareToWrite (n, start1, size1, start2, size2);
    std::copy_n (a, size1, channel.laneA.begin() + start1);
    std::copy_n (b, size1, channel.laneB.begin() + start1);
    std::copy_n (a + size1, size2, channel.laneA.begin() + start2);
    std::copy_n (b + size1, size2, channel.laneB.begin() + start2);
    channel.fifo.finishedWrite (size1 + size2);
    return true;
}

int HistoryFifo::pop (float* a, float* b, int n)
{
    // Our own reference: a prepare meanwhile cannot free the channel under us.
    const auto held = [this] {
        const std::scoped_lock lock (publishing);
        asked = true;
        openLocked();
        return published;
    }();

    if (held == nullptr)
        return 0;

    auto& channel = *held;
    const auto m = std::min (channel.fifo.getNumReady(), n);

    if (m <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    channel.fifo.prepareToRead (m, start1, size1, start2, size2);
    std::copy_n (channel.laneA.begin() + start1, size1, a);
    std::copy_n (channel.laneB.begin() + start1, size1, b);
    std::copy_n (channel.laneA.begin() + start2, size2, a + size1);
    std::copy_n (channel.laneB.begin() + start2, size2, b + size1);
    channel.fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

} // namespace qn::dsp

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace qn::dsp
{

/** The audio-to-editor history channel: a lock-free single-producer, single-consumer FIFO of two float
    lanes holding up to 8 seconds. push() runs on the audio thread, pop() on the message thread.

    prepare() may run while the reader is inside pop(), so every prepare publishes a fresh channel
    through shared ownership and pop() holds its own reference for one drain: an old channel dies after
    its last reader. The writer keeps a plain pointer and touches no count or lock, which is safe
    because prepare() never overlaps the audio callback.
*/
class HistoryFifo
{
public:
    HistoryFifo();
    ~HistoryFifo();

    /** A fresh, empty channel of sampleRate x 8 samples (truncated). Allocates; not on the audio thread. */
    void prepare (double sampleRate);

    /** Writes n items of both lanes, all or nothing. True for n <= 0; false before prepare or when the
        block does not fit whole.
    */
    bool push (const float* a, const float* b, int n) noexcept;

    /** Reads up to n items of both lanes and returns how many it read (message thread). */
    int pop (float* a, float* b, int n);

    /** Items a channel of this rate holds. */
    [[nodiscard]] static int capacityFor (double sampleRate) noexcept;

private:
    struct Channel;

    std::mutex publishing; // between prepare and the reader only; push never takes it
    std::shared_ptr<Channel> published;
    Channel* writerChannel = nullptr; // the published channel, as the audio thread sees it
};

} // namespace qn::dsp

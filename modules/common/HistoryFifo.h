#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qn::dsp
{

/** The audio-to-editor history channel: a lock-free single-producer, single-consumer FIFO of two float
    lanes holding up to 8 seconds. push() runs on the audio thread, open() and pop() on the message
    thread.

    The channel (3 MB at 48 kHz) exists only once a reader has asked for it: most instances never show
    their history, and a prepare should not pay for it. Until then push() skips its blocks. The first
    open() (or pop()) makes it and hands it to the writer through an atomic pointer (release/acquire);
    after that every prepare makes a fresh, empty one. prepare() may run while the reader is inside
    pop(), so the channel is shared and pop() holds its own reference for one drain: an old channel dies
    after its last reader, and only in a prepare, which never overlaps the audio callback, so the writer
    never sees it go.
*/
class HistoryFifo
{
public:
    HistoryFifo();
    ~HistoryFifo();

    /** Takes the rate for the channel; once a reader has asked, a fresh, empty channel of sampleRate x 8
        samples (truncated). Allocates then; not on the audio thread. */
    void prepare (double sampleRate);

    /** A reader asks for the channel: makes it if it does not exist and a prepare has given its rate.
        Allocates; message thread. */
    void open();

    /** Writes n items of both lanes, all or nothing. True for n <= 0 once prepared; false before prepare,
        while no reader has asked, or when the block does not fit whole.
    */
    bool push (const float* a, const float* b, int n) noexcept;

    /** Opens the channel if need be, then reads up to n items of both lanes and returns how many it read
        (message thread). */
    int pop (float* a, float* b, int n);

    /** Items a channel of this rate holds. */
    [[nodiscard]] static int capacityFor (double sampleRate) noexcept;

private:
    struct Channel;

    void openLocked();

    std::mutex publishing; // between prepare and the reader only; push never takes it
    std::shared_ptr<Channel> published;
    double rate = 0.0;
    bool prepared = false; // written by prepare only, which never overlaps push
    bool asked = false;
    std::atomic<Channel*> writerChannel { nullptr }; // the published channel, as the audio thread sees it
};

} // namespace qn::dsp

#pragma once

#include "engine/InstanceRow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qn::directory
{

class InstanceDirectory;

/** Hands a message to the message thread's queue; false when it could not be posted. A message that
    was accepted but is destroyed without being delivered counts as a failed operation. */
using MessagePoster = bool (*) (juce::MessageManager::MessageBase* message);

/** Runs an operation now on the message thread (or when there is no message loop), else posts it there. */
void runOnMessageThread (std::function<void()> operation);

/** Hands the host's track name and colour to a registered entry on the message thread; a null id (an
    instance that is not registered) does nothing. */
void updateTrackPropertiesOnMessageThread (InstanceDirectory& directory, const juce::Uuid& id,
                                           const juce::AudioProcessor::TrackProperties& properties);

/** The poster used by the helpers below: the framework's message queue. */
bool postToMessageThread (juce::MessageManager::MessageBase* message);

/** Registers the processor: directly on the message thread, otherwise through a posted message whose
    delivery the caller waits for. Empty when the message could not be posted or was dropped. */
[[nodiscard]] std::optional<juce::Uuid> registerOnMessageThread (InstanceDirectory& directory,
                                                                 juce::AudioProcessor& processor,
                                                                 MessagePoster post = postToMessageThread);

/** Unregisters an entry the same way; never throws. False when the message could not be posted or
    was dropped, in which case the entry is given up. */
bool unregisterOnMessageThread (InstanceDirectory& directory,
                                const juce::Uuid& id,
                                MessagePoster post = postToMessageThread) noexcept;

/** The in-process registry of the live instances of one product, so that an editor can list the
    other instances loaded in the same host process, select one and rename it.

    Every member runs on the message thread only; processors constructed or destroyed elsewhere go
    through registerOnMessageThread() and unregisterOnMessageThread().
*/
class InstanceDirectory final
{
public:
    /** One registered instance. */
    struct Entry
    {
        juce::Uuid id;
        juce::String trackName;
        juce::String label;
        juce::Colour colour { 0u };
        int sequence = 0;
        juce::AudioProcessor* processor = nullptr;
    };

    using Listener = std::function<void()>;

    InstanceDirectory() = default;

    //==============================================================================
    /** Appends an entry for the processor (not owned) with a fresh id and the next sequence number,
        notifies the listeners and returns the id. */
    juce::Uuid registerProcessor (juce::AudioProcessor& processor);

    /** Erases the entry with that id, keeping the others' order, and notifies the listeners; an
        unknown id does nothing. */
    void unregisterProcessor (const juce::Uuid& id);

    /** Takes the host's track name and colour for an entry; an absent value keeps the current one.
        Does nothing for an unknown id or an entry without a processor. */
    void updateTrackProperties (const juce::Uuid& id, std::optional<juce::String> trackName, std::optional<juce::Colour> colour);

    /** Sets the user's label of an entry that exists and has a processor, then notifies the listeners. */
    void rename (const juce::Uuid& id, const juce::String& label);

    //==============================================================================
    /** Stores a change callback and returns its id (counting from 1). */
    int addListener (Listener callback);

    /** Erases the callback with that id; an unknown id changes nothing. */
    void removeListener (int listenerId);

    [[nodiscard]] std::size_t numListeners() const noexcept { return listeners.size(); }

    /** Calls every callback once, in ascending id order, over a copy of the listener map, so that a
        callback may add or remove listeners. */
    void notifyListeners();

    //==============================================================================
    /** Copies of the entries, sorted by ascending sequence number. */
    [[nodiscard]] std::vector<Entry> snapshot() const;

    /** The processor of the entry with that id, or null. */
    [[nodiscard]] juce::AudioProcessor* findProcessor (const juce::Uuid& id) const;

    /** One row per entry of snapshot(), marking the entry of thisProcessor. */
    [[nodiscard]] std::vector<InstanceRow> rows (const juce::AudioProcessor* thisProcessor) const;

    /** The label an instance list shows for an entry: its label, else its track name, else "#" and
        its sequence number. */
    [[nodiscard]] static juce::String rowLabel (const Entry& entry);

private:
    friend std::optional<juce::Uuid> registerOnMessageThread (InstanceDirectory&, juce::AudioProcessor&, MessagePoster);
    friend bool unregisterOnMessageThread (InstanceDirectory&, const juce::Uuid&, MessagePoster) noexcept;

    [[nodiscard]] Entry* find (const juce::Uuid& id);
    juce::Uuid addEntry (juce::AudioProcessor& processor);
    bool eraseEntry (const juce::Uuid& id);

    std::vector<Entry> entries;
    std::map<int, Listener> listeners;
    int nextListenerId = 1;
    int nextSequence = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceDirectory)
};

} // namespace qn::directory

namespace qn::vorn
{

/** The process-wide directory of chain instances, created on first use. */
qn::directory::InstanceDirectory& vornInstanceDirectory();

/** Registers a chain processor in vornInstanceDirectory() and returns its instance id; throws
    std::runtime_error "Cannot register Vorn on the message thread" when that fails. */
juce::Uuid registerVornInstance (juce::AudioProcessor& processor,
                                 qn::directory::MessagePoster post = qn::directory::postToMessageThread);

/** Removes a chain processor's entry; never throws, so that a destructor can call it. */
void unregisterVornInstance (const juce::Uuid& id,
                             qn::directory::MessagePoster post = qn::directory::postToMessageThread) noexcept;

} // namespace qn::vorn

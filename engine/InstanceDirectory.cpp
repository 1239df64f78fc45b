/*
 * Keeps a list of plugin instances, one entry per registration, plus its listeners, and moves
 * every change onto the message thread. From another thread, registration and unregistration post
 * a DirectoryMessage and block on its future until the change and the listener notification have
 * run. When actsAsMessageThread answers true they run directly instead. Display rows come from a
 * snapshot ordered by registration sequence.
 */
#include "engine/InstanceDirectory.h"

#include "engine/MessageThreadAccess.h"

#include <algorithm>
#include <future>
#include <stdexcept>

namespace qn::directory
{

namespace
{
/** A directory change carried to the message thread. The waiting thread learns the result through the
    promise once the change and its notification have run; a message destroyed without being delivered
    breaks it, which ends the wait as a failure. */
template <typename Result>
class DirectoryMessage final : public juce::MessageManager::MessageBase
{
public:
    DirectoryMessage (InstanceDirectory& target, std::function<Result()> changeToMake)
        : directory (target), change (std::move (changeToMake))
    {
    }

    std::future<Result> result() { return promise.get_future(); }

    void messageCallback() override
    {
        // Holds the change's result until listeners have run, so the waiter is released only after
        // notification.
        std::optional<Result> outcome;

        try
        {
            outcome.emplace (change());
        }
        catch (...)
        {
            // A throwing change reaches the waiter through the future; get() rethrows it and
            // runPosted turns that into an empty result.
            promise.set_exception (std::current_exception());
            return;
        }

        // Listeners run while the waiter is still held: an editor showing an instance that is going away
        // must let go of it before its destructor goes on.
        try
        {
            directory.notifyListeners();
        }
        catch (...)
        {
            // A throwing listener still hands the result to the waiter before the exception
            // propagates, so the waiting thread is not left blocked.
            promise.set_value (std::move (*outcome));
            throw;
        }

        promise.set_value (std::move (*outcome));
    }

private:
    InstanceDirectory& directory;
    std::function<Result()> change;
    std::promise<Result> promise;
};

/** Posts the change and waits for its result; empty when the change never ran. */
template <typename Result>
std::optional<Result> runPosted (InstanceDirectory& directory, std::function<Result()> change, MessagePoster post) noexcept
{
    try
    {
        auto* message = new DirectoryMessage<Result> (directory, std::move (change));
        // The future is taken before posting, because once posted the message may run and be
        // destroyed on the message thread.
        auto future = message->result();

        // A failed post means the change never ran, so there is nothing to wait for.
        if (! post (message))
            return std::nullopt;

        // Blocks until the message thread sets a value or exception, or an undelivered message
        // breaks the promise; both failures land in the catch below.
        return future.get();
    }
    catch (...)
    {
        return std::nullopt;
    }
}
} // namespace

void runOnMessageThread (std::function<void()> operation)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager the operation runs on the calling thread; from another thread it
    // is queued and this returns without waiting.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        operation();
    else
        juce::MessageManager::callAsync (std::move (operation));
}

void updateTrackPropertiesOnMessageThread (InstanceDirectory& directory, const juce::Uuid& id,
                                           const juce::AudioProcessor::TrackProperties& properties)
{
    if (id.isNull())
        return;

    // Name and colour are copied into the closure; the directory is captured by reference and must
    // outlive the queued call.
    runOnMessageThread ([&directory, id, name = properties.name, colour = properties.colour]
                        { directory.updateTrackProperties (id, name, colour); });
}

bool postToMessageThread (juce::MessageManager::MessageBase* message)
{
    return message->post();
}

std::optional<juce::Uuid> registerOnMessageThread (InstanceDirectory& directory, juce::AudioProcessor& processor, MessagePoster post)
{
    // registerProcessor notifies listeners itself; the posted path uses addEntry because the
    // message notifies after the change.
    if (qn::vorn::runtime::actsAsMessageThread())
        return directory.registerProcessor (processor);

    return runPosted<juce::Uuid> (directory, [&directory, &processor] { return directory.addEntry (processor); }, post);
}

bool unregisterOnMessageThread (InstanceDirectory& directory, const juce::Uuid& id, MessagePoster post) noexcept
{
    try
    {
        if (qn::vorn::runtime::actsAsMessageThread())
        {
            directory.unregisterProcessor (id);
            return true;
        }

        // True means the change ran, whether or not the id was found.
        return runPosted<bool> (directory, [&directory, id] { return directory.eraseEntry (id); }, post).has_value();
    }
    catch (...)
    {
        return false;
    }
}


juce::Uuid InstanceDirectory::addEntry (juce::AudioProcessor& processor)
{
    Entry entry;
    // Sequences grow with each add, so erased entries leave gaps and a later entry does not reuse
    // a shown "#" number.
    entry.sequence = nextSequence;
    entry.processor = &processor;
    entries.push_back (entry);
    ++nextSequence;
    return entry.id;
}

bool InstanceDirectory::eraseEntry (const juce::Uuid& id)
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&id] (const Entry& e) { return e.id == id; });

    if (it == entries.end())
        return false;

    entries.erase (it);
    return true;
}

InstanceDirectory::Entry* InstanceDirectory::find (const juce::Uuid& id)
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&id] (const Entry& e) { return e.id == id; });
    return it != entries.end() ? &*it : nullptr;
}

juce::Uuid InstanceDirectory::registerProcessor (juce::AudioProcessor& processor)
{
    const auto id = addEntry (processor);
    notifyListeners();
    return id;
}

void InstanceDirectory::unregisterProcessor (const juce::Uuid& id)
{
    if (eraseEntry (id))
        notifyListeners();
}

void InstanceDirectory::updateTrackProperties (const juce::Uuid& id, std::optional<juce::String> trackName, std::optional<juce::Colour> colour)
{
    auto* entry = find (id);

    if (entry == nullptr || entry->processor == nullptr)
        return;

    if (trackName.has_value())
        entry->trackName = *trackName;

    if (colour.has_value())
        entry->colour = *colour;

    notifyListeners();
}

void InstanceDirectory::rename (const juce::Uuid& id, const juce::String& label)
{
    auto* entry = find (id);

    if (entry == nullptr || entry->processor == nullptr)
        return;

    entry->label = label;
    notifyListeners();
}

int InstanceDirectory::addListener (Listener callback)
{
    const auto listenerId = nextListenerId++;
    listeners.emplace (listenerId, std::move (callback));
    return listenerId;
}

void InstanceDirectory::removeListener (int listenerId)
{
    listeners.erase (listenerId);
}

void InstanceDirectory::notifyListeners()
{
    // Iterates a copy, so a callback may add or remove listeners without breaking the loop; a
    // listener removed during the pass can still be called in it.
    const auto current = listeners;

    for (const auto& [listenerId, callback] : current)
        if (callback)
            callback();
}

std::vector<InstanceDirectory::Entry> InstanceDirectory::snapshot() const
{
    auto copy = entries;
    // The stable sort keeps entries with equal sequences in list order.
    std::stable_sort (copy.begin(), copy.end(), [] (const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
    return copy;
}

juce::AudioProcessor* InstanceDirectory::findProcessor (const juce::Uuid& id) const
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&id] (const Entry& e) { return e.id == id; });
    return it != entries.end() ? it->processor : nullptr;
}

std::vector<InstanceRow> InstanceDirectory::rows (const juce::AudioProcessor* thisProcessor) const
{
    std::vector<InstanceRow> result;

    // The last field marks entries whose processor is thisProcessor; a null thisProcessor marks
    // none.
    for (const auto& entry : snapshot())
        result.push_back ({ entry.id, rowLabel (entry), entry.colour.getARGB(), thisProcessor != nullptr && entry.processor == thisProcessor });

    return result;
}

juce::String InstanceDirectory::rowLabel (const Entry& entry)
{
    if (entry.label.isNotEmpty())
        return entry.label;

    if (entry.trackName.isNotEmpty())
        return entry.trackName;

    return "#" + juce::String (entry.sequence);
}

} // namespace qn::directory

namespace qn::vorn
{

qn::directory::InstanceDirectory& vornInstanceDirectory()
{
    static qn::directory::InstanceDirectory directory;
    return directory;
}

juce::Uuid registerVornInstance (juce::AudioProcessor& processor, qn::directory::MessagePoster post)
{
    if (auto id = qn::directory::registerOnMessageThread (vornInstanceDirectory(), processor, post))
        return *id;

    // Registration fails by throwing, so a processor that could not be listed never gets an id.
    throw std::runtime_error ("Cannot register Vorn on the message thread");
}

void unregisterVornInstance (const juce::Uuid& id, qn::directory::MessagePoster post) noexcept
{
    qn::directory::unregisterOnMessageThread (vornInstanceDirectory(), id, post);
}

} // namespace qn::vorn

#include "engine/ParameterAuthority.h"

#include "engine/BankSource.h"
#include "engine/FrameReadGuard.h"
#include "engine/HostParameter.h"
#include "engine/LayoutHost.h"
#include "engine/MessageThreadRelease.h"
#include "engine/ParameterCatalogue.h"
#include "engine/ScalarValue.h"
#include "engine/UiParameter.h"
#include "engine/VornStateCodec.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <thread>

namespace qn::vorn::runtime
{

using schema::Identity;

namespace
{
    // Reached only through the two functions below, defined in this file, so every access is a plain
    // thread-local load or store.
    thread_local const ParameterAuthority::Frame* currentThreadFrame = nullptr;
} // namespace

const ParameterAuthority::Frame* ParameterAuthority::threadFrame() noexcept
{
    return currentThreadFrame;
}

void ParameterAuthority::setThreadFrame (const Frame* frame) noexcept
{
    currentThreadFrame = frame;
}

/** Prototype parameters of every row and the per-slot A/B sides. */
struct ParameterAuthority::SchemaPrototypes
{
    SchemaPrototypes()
    {
        for (int type = 0; type < schema::numModuleTypes; ++type)
        {
            hosts[(size_t) type] = LayoutHost::make (schema::createModuleParameterLayout (type));

            for (auto* parameter : hosts[(size_t) type]->getParameters())
            {
                auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

                if (ranged == nullptr)
                    throw std::logic_error ("Vorn metadata");

                lists[(size_t) type].push_back (ranged);
            }
        }
    }

    std::array<MessageThreadPtr<LayoutHost>, schema::numModuleTypes> hosts;
    juce::AudioParameterBool power { juce::ParameterID { "meta.power", 1 }, "Power", false };
    juce::AudioParameterBool eqPower { juce::ParameterID { "meta.eqPower", 1 }, "Power", true };
    juce::AudioParameterBool bypass { juce::ParameterID { "meta.bypass", 1 }, "Bypass", false };
    std::array<parameters::AbStore, numSlots> abStores;
    std::array<std::vector<const juce::RangedAudioParameter*>, schema::numModuleTypes> lists;
};

ParameterAuthority::ReuseFlags ParameterAuthority::allSlots (bool reuse) noexcept
{
    ReuseFlags flags;
    flags.fill (reuse);
    return flags;
}

//==============================================================================
ParameterAuthority::ParameterAuthority()
    : prototypes (std::make_unique<SchemaPrototypes>())
{
    if (! schema::buildParameterCatalogue (rows))
        throw std::logic_error ("Vorn schema");

    idMap.reserve ((size_t) numRows);

    for (int row = 0; row < numRows; ++row)
        idMap.emplace (rows[(size_t) row].id.toStdString(), row);

    bindings[(size_t) bypassRow].prototype = &prototypes->bypass;

    const auto bind = [this] (const juce::String& id, const juce::RangedAudioParameter& prototype, int slot)
    {
        const auto row = rowOfId (id);

        if (row < 0)
            throw std::logic_error ("Vorn schema");

        auto& rowList = rowsOfSlot[(size_t) slot];
        bindings[(size_t) row] = { &prototype, schema::identityOfSlot (slot), slot, (int) rowList.size() };
        rowList.push_back (row);
    };

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto id = schema::identityOfSlot (slot);

        for (const auto* prototype : prototypes->lists[(size_t) id.type])
            bind (schema::rowId (id, prototype->getParameterID()), *prototype, slot);

        bind (schema::powerParameterId (id), slot == 0 ? prototypes->eqPower : prototypes->power, slot);
    }

    VornState factory;

    if (schema::makeFactoryState (rows, factory) != schema::stateOk)
        throw std::logic_error ("Vorn factory state");

    auto first = buildFrame (factory, nullptr, allSlots (false), false);
    storeFrame (first);
}

ParameterAuthority::~ParameterAuthority()
{
    readerCount.fetch_or (closedBit);
    currentBox.store (nullptr);

    // Readers leave within one read or copy; none can enter any more.
    while ((readerCount.load() & std::numeric_limits<int64_t>::max()) != 0)
        std::this_thread::yield();

    auto doomed = std::move (boxes);
    doomed.clear();

    // The prototypes' tree states run framework timers; a processor deleted on a host thread must not
    // free them while the message thread may be inside their callback.
    destroyOnMessageThread (std::move (prototypes));
}

//==============================================================================
std::shared_ptr<ScalarValue> ParameterAuthority::makeValue (int row) const
{
    const auto& id = rows[(size_t) row].id;
    return std::make_shared<ScalarValue> (id, id, *bindings[(size_t) row].prototype, &valueChanges);
}

std::shared_ptr<ParameterAuthority::BankValues> ParameterAuthority::copyBank (const BankValues& bank)
{
    return std::make_shared<BankValues> (bank);
}

std::unique_ptr<ParameterAuthority::Frame> ParameterAuthority::buildFrame (const VornState& state,
                                                                           const Frame* previous,
                                                                           const ReuseFlags& reuse,
                                                                           bool keepBypass)
{
    auto frame = std::make_unique<Frame>();
    frame->state = state;

    if (const auto focus = schema::parseSlotKey (state.focus))
        frame->focusedSlot.store (schema::slotIndex (*focus));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto shared = previous != nullptr && reuse[(size_t) slot];
        const auto& rowList = rowsOfSlot[(size_t) slot];

        if (shared)
        {
            frame->banks[(size_t) slot] = previous->banks[(size_t) slot];
        }
        else
        {
            auto bank = std::make_shared<BankValues>();
            bank->lineage = std::make_shared<const int> (0);
            bank->ui = std::make_shared<UiValue>();
            bank->values.reserve (rowList.size());

            for (const auto row : rowList)
            {
                auto value = makeValue (row);
                value->assignPlain (state.value (row));
                bank->values.push_back (std::move (value));
            }

            for (const auto& entry : state.eqUi)
                if (schema::slotIndex (entry.id) == slot)
                    bank->ui->tree = schema::deepCopyTree (entry.tree);

            frame->banks[(size_t) slot] = std::move (bank);
        }

        const auto& bank = *frame->banks[(size_t) slot];

        for (size_t index = 0; index < rowList.size(); ++index)
            frame->rowValues[(size_t) rowList[index]] = bank.values[index].get();

        frame->sources[(size_t) slot] = shared ? previous->sources[(size_t) slot]
                                               : std::make_shared<BankSource> (*this, *frame, schema::identityOfSlot (slot));
    }

    if (previous != nullptr && keepBypass)
    {
        frame->bypass = previous->bypass;
    }
    else
    {
        frame->bypass = std::make_shared<ScalarValue> ("vorn.bypass", "Bypass", prototypes->bypass, &valueChanges);
        frame->bypass->assignPlain (state.value (bypassRow));
    }

    frame->rowValues[(size_t) bypassRow] = frame->bypass.get();
    return frame;
}

bool ParameterAuthority::storeFrame (std::unique_ptr<Frame>& frame)
{
    if (frame == nullptr || readerCount.load() < 0)
        return false;

    boxes.reserve (boxes.size() + 1);
    boxes.push_back (std::make_unique<FrameBox> (std::move (frame)));
    currentBox.exchange (boxes.back().get());
    valueChanges.fetch_add (1, std::memory_order_release);
    return true;
}

bool ParameterAuthority::publishFrame (std::unique_ptr<Frame>& frame, BankSource* keptSource)
{
    if (frame == nullptr)
        return false;

    if (frameCallback)
        frameCallback (*frame);

    // Still alive after the swap: freeing it needs the mutex, which the caller holds.
    const auto* replaced = currentBox.load();

    if (! storeFrame (frame))
        return false;

    generationCount.fetch_add (1);

    if (keptSource != nullptr)
        keptSource->endOpenGestures();

    announceChangedRows (replaced != nullptr ? replaced->frame.get() : nullptr);
    return true;
}

void ParameterAuthority::announceChangedRows (const Frame* replaced)
{
    // Hosts turn every announcement into an edit outside any gesture (recorded as automation, the
    // project marked modified), so a publish tells them only of the values it actually moved.
    for (int row = 0; row < numRows; ++row)
    {
        auto* host = hostParameters[(size_t) row];

        if (host == nullptr)
            continue;

        float normalised = 0.0f;
        {
            const FrameReadGuard guard (*this);

            if (const auto* frame = guard.frame())
            {
                const auto* value = frame->rowValues[(size_t) row];
                normalised = value->normalised (value->plainValue());

                if (replaced != nullptr)
                {
                    const auto* old = replaced->rowValues[(size_t) row];

                    if (old == value || old->normalised (old->plainValue()) == normalised)
                        continue;
                }
            }
            else
            {
                normalised = host->getPrototype().getDefaultValue();
            }
        }

        host->sendValueChangedMessageToListeners (normalised);
    }
}

// Why "no reader inside" makes freeing safe. Readers increment the reader count and then load the
// current box; publishing exchanges the current box and reclaiming then loads the reader count. All four
// accesses are sequentially consistent, so they fall into one total order. If the reclaim's load reads 0,
// every reader that entered earlier in that order has left again, and its leaving decrement (a release)
// is read by this load (an acquire), so any pin it took is visible below. Every reader entering later in
// that order loads the current box after the exchange, so it can only find the current box, which is
// never freed, and which cannot change here because publishing needs the mutex held by the caller.
// Release-acquire alone would not do: it would let a reader's box load move before its count increment.
// A pin's release is a release decrement and the check below an acquire load, so every use of a frame
// through a pin happens before the frame is freed.
int ParameterAuthority::reclaimRetiredFrames()
{
    if ((readerCount.load() & std::numeric_limits<int64_t>::max()) != 0)
        return 0;

    const auto* current = currentBox.load();
    std::vector<std::unique_ptr<FrameBox>> doomed;

    for (auto it = boxes.begin(); it != boxes.end();)
    {
        if (it->get() != current && (*it)->pins.load (std::memory_order_acquire) == 0)
        {
            doomed.push_back (std::move (*it));
            it = boxes.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Unlinked first: a frame's modules may reach back into the authority while they are destroyed.
    const auto freed = (int) doomed.size();
    doomed.clear();
    return freed;
}

int ParameterAuthority::reclaimRetiredFramesLocked()
{
    const std::lock_guard lock (mutex);
    return reclaimRetiredFrames();
}

bool ParameterAuthority::republishAll()
{
    const std::lock_guard lock (mutex);
    auto published = false;

    {
        const FrameReadGuard guard (*this);
        const auto* current = guard.frame();

        if (current == nullptr)
            return false;

        try
        {
            VornState state;
            stateFromFrame (*current, state);
            auto frame = buildFrame (state, current, allSlots (true), true);
            published = publishFrame (frame, nullptr);
        }
        catch (const std::exception&)
        {
            published = false;
        }
    }

    if (published)
        reclaimRetiredFrames();

    return published;
}

void ParameterAuthority::stateFromFrame (const Frame& frame, VornState& out) const
{
    out.version = frame.state.version;
    out.live = frame.state.live;
    out.used = frame.state.used;
    out.reserved = frame.state.reserved;

    const auto focused = frame.focusedSlot.load();
    out.focus = focused < 0 ? juce::String() : schema::slotKey (schema::identityOfSlot (focused));

    for (int row = 0; row < numRows; ++row)
        out.scalars[(size_t) row] = static_cast<uint32_t> (frame.rowValues[(size_t) row]->word() & 0xFFFFFFFFu);

    out.eqUi.clear();

    for (const auto& id : frame.state.used)
    {
        if (id.type != 0)
            continue;

        auto& ui = *frame.banks[(size_t) schema::slotIndex (id)]->ui;
        const std::lock_guard uiLock (ui.mutex);

        if (ui.tree.isValid())
            out.eqUi.push_back ({ id, schema::deepCopyTree (ui.tree) });
    }
}

ParameterAuthority::VornState ParameterAuthority::snapshotState() const
{
    VornState state;
    const FrameReadGuard guard (*this);

    if (const auto* frame = guard.frame())
        stateFromFrame (*frame, state);

    return state;
}

bool ParameterAuthority::writeState (juce::ValueTree& out) const
{
    return schema::writeVornState (snapshotState(), rows, out) == schema::stateOk;
}

//==============================================================================
void ParameterAuthority::registerHostParameters (juce::AudioProcessor& processor)
{
    const std::lock_guard lock (mutex);

    if (registered)
        throw std::logic_error ("Vorn parameters already registered");

    for (int row = 0; row < numRows; ++row)
    {
        auto parameter = std::make_unique<HostParameter> (*this, row);
        hostParameters[(size_t) row] = parameter.get();
        processor.addParameter (parameter.release());
    }

    registered = true;
}

ParameterAuthority::HostParameter* ParameterAuthority::hostParameterForId (const juce::String& id) const
{
    const auto row = rowOfId (id);
    return row < 0 ? nullptr : hostParameters[(size_t) row];
}

ParameterAuthority::HostParameter* ParameterAuthority::hostParameterForRow (int row) const noexcept
{
    return row >= 0 && row < numRows ? hostParameters[(size_t) row] : nullptr;
}

int ParameterAuthority::rowOfId (const juce::String& id) const
{
    const auto found = idMap.find (id.toStdString());
    return found == idMap.end() ? -1 : found->second;
}

parameters::AbStore& ParameterAuthority::abStoreForSlot (int slotIndex) noexcept
{
    return prototypes->abStores[(size_t) slotIndex];
}

} // namespace qn::vorn::runtime

/*
 * Serves one slot's parameters to its module and editor, bound to the bank the slot had when the
 * source was created. The constructor indexes the slot's module rows by parameter id and builds
 * one raw-read context per row. A raw read uses the frame that runs on the calling thread, then
 * the newest published frame, then the source's own bank value. A frame is taken only while its
 * bank for this slot still has this source's lineage. Editor parameter objects are made on demand
 * under the authority's mutex. The UI-state and parameter-state setters write only while the slot
 * is still live and its bank still matches this source.
 */
#include "engine/BankSource.h"

#include "engine/FrameReadGuard.h"
#include "engine/HostParameter.h"
#include "engine/ScalarValue.h"
#include "engine/UiParameter.h"

#include <algorithm>

namespace qn::vorn::runtime
{

ParameterAuthority::BankSource::BankSource (ParameterAuthority& owner, const Frame& frame, Identity slot)
    : authority (owner)
    , bankValues (frame.banks[(size_t) schema::slotIndex (slot)])
    , slotId (slot)
    , slotIndex (schema::slotIndex (slot))
{
    const auto& rowList = authority.slotRows (slotIndex);
    // The slot's last row is its power row and is left out, so only module parameters get an id or
    // a raw reader; a slot of 17 rows indexes 16.
    const auto moduleRows = rowList.size() - 1;
    rawEntries.reserve (moduleRows);
    idMap.reserve (moduleRows);

    for (size_t index = 0; index < moduleRows; ++index)
    {
        const auto row = rowList[index];
        idMap.emplace (authority.rowBinding (row).prototype->getParameterID().toStdString(), row);
        // The bank's values follow the slot's row order, so index i pairs row i with its value
        // object.
        rawEntries.emplace (row, RawContext { this, row, bankValues->values[index].get() });
    }
}

ParameterAuthority::BankSource::~BankSource()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // With no message manager, or when already on the message thread, the editor objects are
    // simply destroyed below.
    if (! editorParameters.empty() && messageManager != nullptr && ! messageManager->isThisTheMessageThread())
    {
        // Editor controls on the message thread may still refer to these objects: cut them loose here and
        // let the message thread destroy them, with the bank they read kept alive until then.
        for (auto& entry : editorParameters)
            entry.second->detach();

        struct Handover
        {
            std::shared_ptr<BankValues> bank;
            EditorParameters parameters;
        };

        // The shared handover is owned by the posted lambda. Its copy of the bank pointer keeps
        // alive the bank and value objects the UiParameters were built on, until they are cleared.
        auto handover = std::make_shared<Handover>();
        handover->bank = bankValues;
        handover->parameters = std::move (editorParameters);
        juce::MessageManager::callAsync ([handover] { handover->parameters.clear(); });
    }

    // After a handover the map has been moved from; clear leaves it empty either way.
    editorParameters.clear();
}

parameters::AbStore& ParameterAuthority::BankSource::abStore()
{
    return authority.abStoreForSlot (slotIndex);
}

juce::ValueTree ParameterAuthority::BankSource::uiState()
{
    auto& ui = *bankValues->ui;
    // The copy is taken under the UI mutex, so the caller can change the returned tree without the
    // lock.
    const std::lock_guard lock (ui.mutex);
    return schema::deepCopyTree (ui.tree);
}

void ParameterAuthority::BankSource::setUiState (const juce::ValueTree& tree)
{
    // Only slots of type 0 keep a UI state here, and only a tree of type "UI" is accepted.
    // Anything else is ignored without a result.
    if (slotId.type != 0 || ! tree.hasType ("UI"))
        return;

    const std::lock_guard lock (authority.mutex);
    const FrameReadGuard guard (authority);
    const auto* frame = guard.frame();

    // Writes only while the newest frame still shares this source's UI object and the slot is
    // live, so a stale source cannot change the current UI state.
    if (frame == nullptr || frame->banks[(size_t) slotIndex]->ui != bankValues->ui || ! authority.isLive (*frame, slotId))
        return;

    auto& ui = *bankValues->ui;
    const std::lock_guard uiLock (ui.mutex);
    ui.tree = schema::deepCopyTree (tree);
}

juce::RangedAudioParameter* ParameterAuthority::BankSource::parameterForId (const juce::String& id)
{
    // The id map is fixed after construction, so it is searched before the lock is taken. Only the
    // editor object map needs the authority's mutex.
    const auto found = idMap.find (id.toStdString());

    if (found == idMap.end())
        return nullptr;

    const auto row = found->second;
    const std::lock_guard lock (authority.mutex);

    // One editor object per row: repeated calls with the same id return the same pointer.
    if (auto existing = editorParameters.find (row); existing != editorParameters.end())
        return existing->second.get();

    auto* host = authority.hostParameterForRow (row);

    // A row without a host parameter gets no editor object.
    if (host == nullptr)
        return nullptr;

    const auto& binding = authority.rowBinding (row);
    // Wraps the row's host parameter together with this source's own bank value object for the
    // row.
    auto parameter = std::make_unique<UiParameter> (*host,
                                                    *bankValues->values[(size_t) binding.indexInSlot],
                                                    *bankValues,
                                                    slotId,
                                                    *binding.prototype);
    auto* result = parameter.get();
    editorParameters.emplace (row, std::move (parameter));
    return result;
}

parameters::RawParameterRead ParameterAuthority::BankSource::rawParameter (const juce::String& id)
{
    const auto found = idMap.find (id.toStdString());

    if (found == idMap.end())
        return {};

    // The reader points into rawEntries, which is filled only in the constructor, so the pointer
    // stays valid as long as this source lives.
    return { &rawEntries.at (found->second), &BankSource::readRawParameter };
}

float ParameterAuthority::BankSource::readRawParameter (const void* context) noexcept
{
    const auto& entry = *static_cast<const RawContext*> (context);
    const auto& source = *entry.source;
    const auto* lineage = source.bankValues->lineage.get();

    // The frame whose plan runs on this thread first, so every module of one sub-block reads one frame.
    if (const auto* frame = threadFrame(); frame != nullptr && frame->banks[(size_t) source.slotIndex]->lineage.get() == lineage)
        return frame->rowValues[(size_t) entry.row]->snappedValue();

    const FrameReadGuard guard (source.authority);

    if (const auto* frame = guard.frame(); frame != nullptr && frame->banks[(size_t) source.slotIndex]->lineage.get() == lineage)
        return frame->rowValues[(size_t) entry.row]->snappedValue();

    // When neither frame belongs to this lineage, the value object captured at construction is
    // used.
    return entry.value->snappedValue();
}

bool ParameterAuthority::BankSource::readsChangedSince (parameters::ReadStamp& stamp) noexcept
{
    // A reader reads the thread's frame, else the newest frame, else its own bank: the count advances
    // with every value written and every frame stored, and the thread's frame is compared as well.
    const parameters::ReadStamp now { authority.valueChangeCount(), threadFrame(), true };
    // An invalid stamp always reports a change, so a fresh stamp's first call returns true.
    const auto changed = ! stamp.valid || stamp.count != now.count || stamp.frame != now.frame;
    stamp = now;
    return changed;
}

juce::ValueTree ParameterAuthority::BankSource::parameterState()
{
    juce::ValueTree tree ("PARAMETERS");
    const FrameReadGuard guard (authority);

    // With no published frame, the tree has no children.
    if (const auto* frame = guard.frame())
    {
        const auto& rowList = authority.slotRows (slotIndex);

        // index + 1 < size skips the power row, matching the rows the constructor indexed.
        for (size_t index = 0; index + 1 < rowList.size(); ++index)
        {
            const auto row = rowList[index];
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", authority.rowBinding (row).prototype->getParameterID(), nullptr);
            // Values come from the newest frame, not from this source's bank.
            param.setProperty ("value", (double) frame->rowValues[(size_t) row]->plainValue(), nullptr);
            tree.appendChild (param, nullptr);
        }
    }

    return tree;
}

bool ParameterAuthority::BankSource::setParameterState (const juce::ValueTree& tree)
{
    // The mutex is held across both the check and the apply, so no other publish can slip in
    // between.
    const std::lock_guard lock (authority.mutex);

    {
        const FrameReadGuard guard (authority);
        const auto* frame = guard.frame();

        // Refuses when the slot is no longer live or its bank has a different lineage, which means
        // this source is stale.
        if (frame == nullptr || ! authority.isLive (*frame, slotId)
            || frame->banks[(size_t) slotIndex]->lineage != bankValues->lineage)
            return false;
    }

    // The mutex keeps the checked frame newest; the read section is left so the apply can reclaim.
    return authority.applySlotParameters (slotId, tree);
}

void ParameterAuthority::BankSource::endOpenGestures()
{
    // Held so the editor object map is not changed while gestures are cut.
    const std::lock_guard lock (authority.mutex);

    for (auto& entry : editorParameters)
        entry.second->cutOpenGesture();
}

} // namespace qn::vorn::runtime

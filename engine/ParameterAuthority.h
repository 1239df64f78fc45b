#pragma once

#include "engine/AbStore.h"
#include "engine/CatalogueRow.h"
#include "engine/Identity.h"
#include "engine/VornState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qn::vorn::runtime
{

class ScalarValue;
struct FrameBox;

/** Owns the chain layout and every parameter value of one plug-in instance, and hands the audio thread
    immutable snapshots of both (frames) without locks.

    Writers (layout edits, state loads, prepare, the timer tick) serialise on one recursive mutex, build a
    new frame, run the frame callback on it, publish it by swapping one pointer and announce the host
    parameters whose values it changed. Readers enter a read section (FrameReadGuard) or take a pin
    (FramePin); retired frames are freed by the next writer or the tick once no reader is inside and no
    pin holds them. A plain value change builds no frame: it is one 64-bit store into the row's value
    object.
*/
class ParameterAuthority
{
public:
    using Identity = schema::Identity;
    using VornState = schema::VornState;

    static constexpr int numRows = schema::catalogueSize;
    static constexpr int numSlots = schema::numSlots;
    static constexpr int bypassRow = schema::bypassRow;

    class HostParameter;
    class BankSource;

    /** One module's UI-state tree (only EQ slots use it); invalid until set. */
    struct UiValue
    {
        std::mutex mutex;
        juce::ValueTree tree;
    };

    /** The values of one slot index: value objects in the order of the slot's rows (power last), the UI
        value and the lineage token. Banks sharing a token are one lineage: parameter objects handed out for
        one of them follow every later frame whose bank has the same token.
    */
    struct BankValues
    {
        std::shared_ptr<const int> lineage;
        std::vector<std::shared_ptr<ScalarValue>> values;
        std::shared_ptr<UiValue> ui;
    };

    /** What a catalogue row belongs to. */
    struct RowBinding
    {
        const juce::RangedAudioParameter* prototype = nullptr;
        Identity slot { 0, 1 };
        int slotIndex = -1;
        int indexInSlot = -1;
    };

    /** The immutable snapshot handed to the audio thread. Once published it changes only in its focused
        slot, inside the value words of its value objects and in the trees of its UI values. Members are
        destroyed payload first, so the modules of a plan die before the sources and values they read.
    */
    class Frame
    {
    public:
        /** What the frame callback attaches (the chain's audio plan). */
        struct Payload
        {
            virtual ~Payload() = default;
        };

        Frame() = default;

        VornState state;
        std::array<std::shared_ptr<BankValues>, numSlots> banks;
        std::shared_ptr<ScalarValue> bypass;
        std::array<ScalarValue*, numRows> rowValues {};
        std::array<std::shared_ptr<BankSource>, numSlots> sources;
        mutable std::atomic<int32_t> focusedSlot { -1 }; ///< the one field a published frame may change
        std::unique_ptr<Payload> payload;

    private:
        JUCE_DECLARE_NON_COPYABLE (Frame)
    };

    using FrameCallback = std::function<void (Frame&)>;
    using ReuseFlags = std::array<bool, numSlots>;

    /** Builds the catalogue, the row bindings and the factory state, and stores the first frame without
        running the callback or announcing anything. Throws std::logic_error "Vorn metadata", "Vorn schema"
        or "Vorn factory state".
    */
    ParameterAuthority();

    /** Closes the read side and frees every frame, pinned or not. The owner has stopped processing and its
        host parameters are gone.
    */
    ~ParameterAuthority();

    /** Runs on every frame about to be published, on the publishing thread, with the mutex held. */
    FrameCallback frameCallback;

    /** Serialises every writer; an owner may hold it around compound operations. */
    [[nodiscard]] std::recursive_mutex& authorityMutex() const noexcept { return mutex; }

    //==============================================================================
    /** A new frame from a state. Slots flagged in reuse share the previous frame's bank and source;
        the others get a fresh bank (new lineage, values, UI value) and a new source. keepBypass shares the
        previous frame's chain-bypass value object. Allocates: never on the audio thread.
    */
    [[nodiscard]] std::unique_ptr<Frame> buildFrame (const VornState& state, const Frame* previous, const ReuseFlags& reuse, bool keepBypass);

    /** Makes a frame current without running the callback. On failure (null frame, closed authority) the
        frame stays with the caller.
    */
    bool storeFrame (std::unique_ptr<Frame>& frame);

    /** Runs the callback, stores the frame, counts the generation, ends the kept source's open gestures and
        announces the rows whose value differs from the frame it replaces. On failure the frame stays with
        the caller. The callback may throw; the exception passes to the caller, which keeps the frame.
    */
    bool publishFrame (std::unique_ptr<Frame>& frame, BankSource* keptSource);

    /** Frees every retired frame that no pin holds, provided no reader is inside; returns how many. The
        caller holds the mutex.
    */
    int reclaimRetiredFrames();

    /** reclaimRetiredFrames under the mutex (the timer's form). */
    int reclaimRetiredFramesLocked();

    /** Publishes a new frame that shares every bank, source and the bypass of the newest one. */
    bool republishAll();

    /** The state a frame holds: its layout, focus, the plain values as last set and the EQ UI trees of its
        used EQ slots.
    */
    void stateFromFrame (const Frame& frame, VornState& out) const;

    /** The newest frame's state, or a default state without a frame. */
    [[nodiscard]] VornState snapshotState() const;

    /** Writes the newest frame's state as a "QN_VORN" tree. */
    bool writeState (juce::ValueTree& out) const;

    //==============================================================================
    /** Creates the 3761 host parameters and adds them to the processor in row order. Throws
        std::logic_error "Vorn parameters already registered" the second time.
    */
    void registerHostParameters (juce::AudioProcessor& processor);

    /** The host parameter of a catalogue id, or null for another id or before registration. */
    [[nodiscard]] HostParameter* hostParameterForId (const juce::String& id) const;

    /** The host parameter of a row, or null before registration. */
    [[nodiscard]] HostParameter* hostParameterForRow (int row) const noexcept;

    //==============================================================================
    /** Appends a new module of a type, switched off and focused; its identity, or none. */
    std::optional<Identity> addModule (int type);

    /** Takes a live module out of the chain; it stays restorable. */
    bool removeModule (Identity id);

    /** Brings a removed module back at the end of the chain, switched off and focused. */
    bool restoreModule (Identity id);

    /** Sets a new chain order: exactly the live modules, each once. */
    bool reorder (const std::vector<Identity>& order);

    /** Focuses a live module; builds no frame. */
    bool setFocus (Identity id);

    /** Switches to one side of the whole-chain A/B: keeps every module instance, the chain bypass and the
        module UI states; with an unchanged chain order, power changes follow the publish.
    */
    bool applyChainSide (const VornState& side);

    /** Parses a "QN_VORN" tree and applies it; an invalid tree changes nothing. */
    bool readState (const juce::ValueTree& tree);

    /** Applies a valid loaded state: mode 0 replaces everything, mode 1 keeps the slots this chain has
        reserved and the loaded state does not use. Takes the mutex.
    */
    bool applyState (const VornState& loaded, int mode);

    /** The authority's side of a module's setParameterState: replaces one live slot's module values from a
        "PARAMETERS" tree, all or nothing, keeping its lineage, source, UI value and power.
    */
    bool applySlotParameters (Identity slot, const juce::ValueTree& tree);

    //==============================================================================
    /** Publishes so far, counted from 1. */
    [[nodiscard]] int64_t generation() const noexcept { return generationCount.load(); }

    /** Set by any value change or edit since construction; never cleared. */
    [[nodiscard]] bool valuesChanged() const noexcept { return valuesChangedFlag.load(); }
    void markValuesChanged() noexcept { valuesChangedFlag.store (true); }

    /** Set by the first successful state apply; never cleared. */
    [[nodiscard]] bool stateApplied() const noexcept { return stateAppliedFlag; }

    [[nodiscard]] const schema::Catalogue& catalogue() const noexcept { return rows; }
    [[nodiscard]] const RowBinding& rowBinding (int row) const noexcept { return bindings[(size_t) row]; }

    /** The rows of a slot index in the order of its module type's layout, the power row last. */
    [[nodiscard]] const std::vector<int>& slotRows (int slotIndex) const noexcept { return rowsOfSlot[(size_t) slotIndex]; }

    /** The row of a catalogue id, −1 for none. */
    [[nodiscard]] int rowOfId (const juce::String& id) const;

    /** The A/B sides of a slot index, kept for the authority's whole life. */
    [[nodiscard]] parameters::AbStore& abStoreForSlot (int slotIndex) noexcept;

    /** Advances after every write to a value of this chain and every frame store: a reader that loaded the
        same count before two snapshots, with the same frame current, read the same values both times.
        Other chains' writes leave it alone. Acquire. */
    [[nodiscard]] uint64_t valueChangeCount() const noexcept { return valueChanges.load (std::memory_order_acquire); }

    /** Frames not yet freed, the current one included. The caller holds the mutex. */
    [[nodiscard]] int retainedFrameCount() const noexcept { return (int) boxes.size(); }

    /** The thread's current frame: set by the audio path around each sub-block and by the plan builder
        while it builds modules, so that raw reads see the frame whose plan runs. Null by default.
    */
    [[nodiscard]] static const Frame* threadFrame() noexcept;

    /** Sets the thread's current frame (null for none). */
    static void setThreadFrame (const Frame* frame) noexcept;

    /** Makes a frame the thread's current frame for its scope and restores the previous one. */
    class ScopedThreadFrame
    {
    public:
        explicit ScopedThreadFrame (const Frame* frame) noexcept : previous (threadFrame()) { setThreadFrame (frame); }
        ~ScopedThreadFrame() { setThreadFrame (previous); }

    private:
        const Frame* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedThreadFrame)
    };

private:
    friend class FrameReadGuard;
    friend class FramePin;

    struct SchemaPrototypes;

    /** Bit 63 of the reader count: closed, no frame can be read or stored any more. */
    static constexpr int64_t closedBit = std::numeric_limits<int64_t>::min();

    void resetPower (Frame& frame, Identity slot);

    /** A power switch whose new value waits until the frame is published. */
    struct DeferredPower
    {
        ScalarValue* value;
        int row;
    };

    // The steps of applyChainSide.
    [[nodiscard]] bool mergeChainSide (const VornState& side, const VornState& now, VornState& target) const;
    void replaceChangedValues (Frame& frame, const VornState& target, bool deferPower, std::vector<DeferredPower>& deferred);
    void switchDeferredPower (const VornState& target, const std::vector<DeferredPower>& deferred);

    /** A layout edit: under the mutex, edit changes a copy of the newest frame's state (false refuses),
        a frame is built from it sharing every bank, adjust touches the frame, and it is published; any
        exception fails the edit. Marks values changed and frees retired frames on success.
    */
    bool publishEdit (const std::function<bool (VornState&, const Frame&)>& edit, const std::function<void (Frame&)>& adjust = {});
    /** Tells the host parameters (and through them the editor-side ones) of every row whose normalised
        value differs from the frame the newest one replaced; every row when there was none. */
    void announceChangedRows (const Frame* replaced);
    [[nodiscard]] bool isLive (const Frame& frame, Identity id) const;
    /** Every slot flagged alike: all reuse their bank and source, or none does. */
    [[nodiscard]] static ReuseFlags allSlots (bool reuse) noexcept;
    [[nodiscard]] static std::shared_ptr<BankValues> copyBank (const BankValues& bank);
    [[nodiscard]] std::shared_ptr<ScalarValue> makeValue (int row) const;

    std::unique_ptr<SchemaPrototypes> prototypes;
    schema::Catalogue rows;
    std::array<RowBinding, numRows> bindings {};
    std::array<std::vector<int>, numSlots> rowsOfSlot;
    std::array<HostParameter*, numRows> hostParameters {};
    std::unordered_map<std::string, int> idMap;

    mutable std::atomic<int64_t> readerCount { 0 };
    std::atomic<FrameBox*> currentBox { nullptr };
    std::vector<std::unique_ptr<FrameBox>> boxes;

    mutable std::recursive_mutex mutex;

    mutable std::atomic<uint64_t> valueChanges { 0 }; // the value objects advance it
    std::atomic<bool> valuesChangedFlag { false };
    std::atomic<int64_t> generationCount { 1 };
    bool stateAppliedFlag = false;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterAuthority)
};

/** A frame and the number of pins that hold it. */
struct FrameBox
{
    explicit FrameBox (std::unique_ptr<ParameterAuthority::Frame> f) : frame (std::move (f)) {}

    std::unique_ptr<ParameterAuthority::Frame> frame;
    std::atomic<int64_t> pins { 0 };
};

} // namespace qn::vorn::runtime

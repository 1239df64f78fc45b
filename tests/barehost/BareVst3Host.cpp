// The SDK's interface ids are defined in BareVst3Iids.cpp, or by the framework's own hosting in programs
// that link the plug-in's shared library.

#include "tests/barehost/BareVst3Host.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>

namespace qn::test::bare
{

using namespace Steinberg;

namespace
{

// Keeps only ASCII: each character at or above 0x80 becomes one '?', and a null pointer gives an
// empty string.
std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    for (; text != nullptr && *text != 0; ++text)
        result += *text < 0x80 ? (char) *text : '?'; // the names asked for here are ASCII

    return result;
}

/** Queries an interface of an object and takes ownership of the reference it returns. */
template <typename Interface>
IPtr<Interface> queryAs (FUnknown* object)
{
    Interface* result = nullptr;

    // On success queryInterface has already added a reference, so owned() adopts it without
    // another addRef. A null object or a refused interface gives an empty pointer.
    if (object != nullptr && object->queryInterface (Interface::iid, (void**) &result) == kResultOk)
        return owned (result);

    return {};
}

/** A host-side object answering one interface. It lives as long as its owner on the host's side;
    the reference count only keeps the protocol honest. */
template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Answers only FUnknown and its own Interface, and adds a reference before handing the
        // pointer out, as the protocol asks of every successful query.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            addRef();
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    // Release never deletes, even at zero, because these objects are members or locals whose
    // lifetime their owner decides.
    uint32 PLUGIN_API release() override { return --references; }

private:
    // Starts at 1 for the owner's own reference.
    std::atomic<uint32> references { 1 };
};

/** The host context handed to the factory, component and controller. It offers no run loop, like the
    plain scanners that made plug-ins hang when deleted. */
class HostContext final : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "QN bare host";
        size_t i = 0;

        // Widens each byte to a TChar and stops at 127, so the terminator still fits in the
        // 128-element String128.
        for (; text[i] != 0 && i < 127; ++i)
            name[i] = (Vst::TChar) text[i];

        name[i] = 0;
        return kResultOk;
    }

    // Refuses every request, so the plug-in gets no host-made objects through this context.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

/** A growable memory stream for carrying the component's state to the controller. */
class MemoryStream final : public HostObject<IBStream>
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads at most what is left. With 10 bytes and position 8, a request for 4 yields 2. A
        // negative request is clamped to 0, and a read at the end still returns kResultOk with
        // zero bytes.
        const auto count = (int32) std::min<int64> (numBytes, (int64) bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) std::max (0, count));
        position += std::max (0, count);

        if (numBytesRead != nullptr)
            *numBytesRead = std::max (0, count);

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        // Grows only when the write runs past the end, so a write in the middle overwrites in
        // place. At position 4 of 6 bytes, writing 5 bytes resizes the buffer to 9.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. The result is clamped to
        // 0..size, so a seek past either edge lands on that edge and reads never start beyond the
        // data.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

/** One parameter's queued point, delivered at sample 0 of the next block. */
class PointQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    PointQueue (Vst::ParamID parameterId, double normalisedValue) : id (parameterId), value (normalisedValue) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    // Exposes exactly one point, at offset 0, holding the queued value; any other index is
    // refused.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& result) override
    {
        if (index != 0)
            return kInvalidArgument;

        sampleOffset = 0;
        result = value;
        return kResultOk;
    }

    // Read-only: the plug-in cannot add points.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    double value;
};

/** The changes handed to one process() call. */
class ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An out-of-range index gives null instead of touching the deque.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    // Refuses additions, so this object only carries changes from the host to the plug-in.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

    std::deque<PointQueue> queues; // the queues are not movable
};

} // namespace

//==============================================================================
std::string bundleBinaryPath (const std::string& bundlePath)
{
    const std::filesystem::path bundle (bundlePath);
    // Drops the ".vst3" extension for the file name, so "/p/QN Vorn.vst3" maps to "/p/QN
    // Vorn.vst3/Contents/x86_64-linux/QN Vorn.so".
    return (bundle / "Contents" / "x86_64-linux" / bundle.stem()).string() + ".so";
}

struct Vst3Module::Impl
{
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    bool (*moduleExit)() = nullptr;
    // The factory is handed a pointer to this context in open. As a member, it lives exactly as
    // long as the module.
    HostContext host;
};

std::unique_ptr<Vst3Module> Vst3Module::open (const std::string& bundlePath, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
    // dlerror's text instead of later inside a call. RTLD_LOCAL keeps the plug-in's symbols out of
    // the global namespace.
    impl->handle = dlopen (bundleBinaryPath (bundlePath).c_str(), RTLD_NOW | RTLD_LOCAL);

    if (impl->handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<EntryFunction> (dlsym (impl->handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (impl->handle, "GetPluginFactory"));
    impl->moduleExit = reinterpret_cast<bool (*)()> (dlsym (impl->handle, "ModuleExit"));

    // All three exports must be present before any is called, so ModuleExit is always available
    // once ModuleEntry has run.
    if (entry == nullptr || getFactory == nullptr || impl->moduleExit == nullptr)
    {
        error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        dlclose (impl->handle);
        return nullptr;
    }

    // ModuleEntry gets the dlopen handle. When it fails, the library is closed without calling
    // ModuleExit.
    if (! entry (impl->handle))
    {
        error = "ModuleEntry failed";
        dlclose (impl->handle);
        return nullptr;
    }

    impl->factory = getFactory();

    if (impl->factory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        // Entry succeeded by this point, so exit must run before unloading.
        impl->moduleExit();
        dlclose (impl->handle);
        return nullptr;
    }

    // Only an IPluginFactory3 is given the host context; older factories run without one.
    if (auto factory3 = queryAs<IPluginFactory3> (impl->factory))
        factory3->setHostContext (&impl->host);

    return std::unique_ptr<Vst3Module> (new Vst3Module (std::move (impl)));
}

Vst3Module::Vst3Module (std::unique_ptr<Impl> i) : pimpl (std::move (i)) {}

Vst3Module::~Vst3Module()
{
    // Order matters here. The factory reference from GetPluginFactory is dropped while the
    // library's code is still loaded, ModuleExit runs next, and dlclose comes last. Every
    // Vst3Effect made from this module must be destroyed first, because it calls into the same
    // code.
    pimpl->factory->release();
    pimpl->moduleExit();
    dlclose (pimpl->handle);
}

//==============================================================================
struct Vst3Effect::Impl
{
    IPluginFactory* factory = nullptr;
    // The effect's own host context, separate from the module's, handed to the component and the
    // controller in initialize.
    HostContext host;
    PClassInfo2 info {};
    PFactoryInfo factoryInfo {};

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    // True only when the controller is a second object from the factory. A component that is its
    // own controller leaves it false.
    bool separateController = false;
    bool active = false;

    // Two zeroed channels, sized in activate, that feed the sidechain input.
    std::vector<std::vector<float>> silence;
    std::vector<float*> silencePointers;
    // Changes from queueParameterChange wait in pending until a process call moves them to
    // delivered.
    ParameterChanges pending, delivered;

    ~Impl()
    {
        // Teardown reverses setup: stop processing and deactivate, disconnect both directions,
        // drop the connection points, terminate, then release the references.
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        componentPoint = nullptr;
        controllerPoint = nullptr;

        // A combined component and controller is terminated once, through the component.
        if (controller != nullptr && separateController)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        controller = nullptr;
        processor = nullptr;
        component = nullptr;
    }
};

std::unique_ptr<Vst3Effect> Vst3Effect::create (Vst3Module& module, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    impl->factory = module.impl().factory;
    // The factory info supplies the vendor that scan reports.
    impl->factory->getFactoryInfo (&impl->factoryInfo);

    const auto factory2 = queryAs<IPluginFactory2> (impl->factory);
    bool found = false;

    // Takes the first class whose category is the audio effect class; found ends the loop.
    for (int32 i = 0; i < impl->factory->countClasses() && ! found; ++i)
    {
        PClassInfo info {};

        if (impl->factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        found = true;

        // Without class info 2, only id, category and name are copied. subCategories and version
        // then stay zero-filled, and scan reports them as empty strings.
        if (factory2 == nullptr || factory2->getClassInfo2 (i, &impl->info) != kResultOk)
        {
            std::memcpy (impl->info.cid, info.cid, sizeof (TUID));
            std::memcpy (impl->info.category, info.category, sizeof (info.category));
            std::memcpy (impl->info.name, info.name, sizeof (info.name));
        }
    }

    if (! found)
    {
        error = "no audio effect class";
        return nullptr;
    }

    Vst::IComponent* component = nullptr;

    // Each early return from here on destroys impl, whose destructor terminates and releases
    // whatever was already created.
    if (impl->factory->createInstance (impl->info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
    {
        error = "the component could not be created";
        return nullptr;
    }

    // createInstance returned a counted reference, and owned() adopts it.
    impl->component = owned (component);

    if (impl->component->initialize (&impl->host) != kResultOk)
    {
        error = "the component did not initialise";
        return nullptr;
    }

    impl->processor = queryAs<Vst::IAudioProcessor> (impl->component);

    if (impl->processor == nullptr)
    {
        error = "the component is no audio processor";
        return nullptr;
    }

    // A component that also implements the controller interface serves as both. In that case no
    // separate controller and no connection are made.
    impl->controller = queryAs<Vst::IEditController> (impl->component);

    if (impl->controller == nullptr)
    {
        TUID controllerId;
        Vst::IEditController* controller = nullptr;

        if (impl->component->getControllerClassId (controllerId) != kResultOk
            || impl->factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr)
        {
            error = "the controller could not be created";
            return nullptr;
        }

        impl->controller = owned (controller);
        impl->separateController = true;

        if (impl->controller->initialize (&impl->host) != kResultOk)
        {
            error = "the controller did not initialise";
            return nullptr;
        }

        impl->componentPoint = queryAs<Vst::IConnectionPoint> (impl->component);
        impl->controllerPoint = queryAs<Vst::IConnectionPoint> (impl->controller);

        // The two are connected in both directions only when both expose IConnectionPoint.
        if (impl->componentPoint != nullptr && impl->controllerPoint != nullptr)
        {
            impl->componentPoint->connect (impl->controllerPoint);
            impl->controllerPoint->connect (impl->componentPoint);
        }

        MemoryStream state;

        // The controller reads the component's current state from the start of the stream. If
        // getState fails, the controller is given no state.
        if (impl->component->getState (&state) == kResultOk)
        {
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            impl->controller->setComponentState (&state);
        }
    }

    return std::unique_ptr<Vst3Effect> (new Vst3Effect (std::move (impl)));
}

Vst3Effect::Vst3Effect (std::unique_ptr<Impl> i) : pimpl (std::move (i)) {}

Vst3Effect::~Vst3Effect() = default;

ScanReport Vst3Effect::scan() const
{
    ScanReport report;
    report.factoryVendor = pimpl->factoryInfo.vendor;
    report.effectName = pimpl->info.name;
    // The class's sub-categories stand in for its category in the report.
    report.effectCategory = pimpl->info.subCategories;
    report.effectVersion = pimpl->info.version;

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        auto& names = direction == Vst::kInput ? report.inputBuses : report.outputBuses;

        for (int32 i = 0; i < pimpl->component->getBusCount (Vst::kAudio, direction); ++i)
        {
            Vst::BusInfo bus {};

            // A bus whose info fails is skipped, so a list can be shorter than the bus count.
            if (pimpl->component->getBusInfo (Vst::kAudio, direction, i, bus) == kResultOk)
                names.push_back (toUtf8 (bus.name));
        }
    }

    report.parameterCount = (int) pimpl->controller->getParameterCount();
    report.latencySamples = (int) pimpl->processor->getLatencySamples();
    return report;
}

bool Vst3Effect::activate (double sampleRate, int maxBlockSize)
{
    // The aggregate order is process mode, sample size, maximum samples per block, then sample
    // rate.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

    if (pimpl->processor->setupProcessing (setup) != kResultOk)
        return false;

    // Hosts switch the main buses on; the sidechain stays off, as most hosts leave it.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
        if (pimpl->component->getBusCount (Vst::kAudio, direction) > 0)
            pimpl->component->activateBus (Vst::kAudio, direction, 0, true);

    // The silent sidechain buffers are sized to maxBlockSize, so process must never be called with
    // more samples than that.
    pimpl->silence.assign (2, std::vector<float> ((size_t) maxBlockSize, 0.0f));
    pimpl->silencePointers = { pimpl->silence[0].data(), pimpl->silence[1].data() };

    // A refused activation returns before active is set, so neither deactivate nor the destructor
    // tries to undo it.
    if (pimpl->component->setActive (true) != kResultOk)
        return false;

    // Set before setProcessing so that deactivation still runs even if starting fails.
    pimpl->active = true;
    const auto started = pimpl->processor->setProcessing (true);
    // kNotImplemented counts as started, so an effect without setProcessing still activates.
    return started == kResultOk || started == kNotImplemented;
}

bool Vst3Effect::process (const float* const* in, float* const* out, int numSamples)
{
    // Processing happens in place on out, so the input is copied there first unless the caller
    // passed the same buffer. Exactly two channels are assumed on both sides.
    for (int ch = 0; ch < 2; ++ch)
        if (in[ch] != out[ch])
            std::memcpy (out[ch], in[ch], sizeof (float) * (size_t) numSamples);

    // Hands over only as many input buses as the effect declares, up to two: the main bus, plus
    // the silent sidechain when a second bus exists.
    const auto numInputs = std::min<int32> (2, pimpl->component->getBusCount (Vst::kAudio, Vst::kInput));
    Vst::AudioBusBuffers inputs[2], outputs[1];
    inputs[0].numChannels = 2;
    // The input and output buses share the out pointers. The casts only fit the SDK's non-const
    // field types.
    inputs[0].channelBuffers32 = const_cast<float**> (out);
    inputs[1].numChannels = 2;
    inputs[1].channelBuffers32 = pimpl->silencePointers.data();
    outputs[0].numChannels = 2;
    outputs[0].channelBuffers32 = const_cast<float**> (out);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = numInputs;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = outputs;

    // The swap hands every queued change to exactly this call. With none queued,
    // inputParameterChanges keeps ProcessData's default.
    if (! pimpl->pending.queues.empty())
    {
        std::swap (pimpl->pending.queues, pimpl->delivered.queues);
        pimpl->pending.queues.clear();
        data.inputParameterChanges = &pimpl->delivered;
    }

    const auto result = pimpl->processor->process (data);
    // Cleared after the call so the same changes are never delivered twice.
    pimpl->delivered.queues.clear();
    return result == kResultOk;
}

bool Vst3Effect::setState (const std::vector<char>& state)
{
    MemoryStream stream;
    // The bytes are copied into the stream and rewound so the component reads them from the start.
    stream.write (const_cast<char*> (state.data()), (int32) state.size(), nullptr);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);

    if (pimpl->component->setState (&stream) != kResultOk)
        return false;

    // A separate controller reads the same bytes again from the start, and its answer is not
    // checked. A combined object is not told twice.
    if (pimpl->separateController)
    {
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        pimpl->controller->setComponentState (&stream);
    }

    return true;
}

std::vector<unsigned> Vst3Effect::parameterIds() const
{
    std::vector<unsigned> ids;

    for (int32 i = 0; i < pimpl->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // An index whose info fails is skipped, so the list can be shorter than getParameterCount.
        if (pimpl->controller->getParameterInfo (i, info) == kResultOk)
            ids.push_back (info.id);
    }

    return ids;
}

void Vst3Effect::queueParameterChange (unsigned parameterId, double normalisedValue)
{
    // Each call adds its own queue, even for an id already queued. All of them reach the plug-in
    // at sample 0 of the next process call.
    pimpl->pending.queues.emplace_back ((Vst::ParamID) parameterId, normalisedValue);
}

void Vst3Effect::deactivate()
{
    // Does nothing when not active, so a second call returns at once.
    if (! pimpl->active)
        return;

    pimpl->processor->setProcessing (false);
    pimpl->component->setActive (false);
    pimpl->active = false;
}

} // namespace qn::test::bare

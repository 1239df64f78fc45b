#pragma once

// A plain VST3 host written on the SDK's interfaces alone, without the framework's hosting: it opens a
// bundle the way a scanner or a small DAW does, so that what such hosts meet (no run loop offered, the
// plug-in deleted from the host's own thread) is tested as they meet it.

#include <memory>
#include <string>
#include <vector>

namespace qn::test::bare
{

/** What a scanner reads off a bundle. */
struct ScanReport
{
    std::string factoryVendor;
    std::string effectName;
    std::string effectCategory;       // the class's sub-categories, "Fx" for an effect
    std::string effectVersion;
    std::vector<std::string> inputBuses;
    std::vector<std::string> outputBuses;
    int parameterCount = 0;
    int latencySamples = 0;
};

/** One open module: the shared object loaded, its entry called and its factory taken. Closing calls
    the module's exit and unloads it. */
class Vst3Module
{
public:
    /** Opens "<bundle>/Contents/x86_64-linux/<name>.so"; null with the reason in error on failure. */
    static std::unique_ptr<Vst3Module> open (const std::string& bundlePath, std::string& error);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    struct Impl;
    Impl& impl() { return *pimpl; }

private:
    explicit Vst3Module (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> pimpl;
};

/** The module's audio effect: component and controller created with a host context that offers no run
    loop, initialised and connected. Releasing deactivates, disconnects, terminates and releases both,
    in that order, from the calling thread. */
class Vst3Effect
{
public:
    /** Null with the reason in error when the module has no audio effect class or it will not start. */
    static std::unique_ptr<Vst3Effect> create (Vst3Module& module, std::string& error);
    ~Vst3Effect();

    Vst3Effect (const Vst3Effect&) = delete;
    Vst3Effect& operator= (const Vst3Effect&) = delete;

    /** Class info, buses and parameter count, as a scanner reads them. */
    [[nodiscard]] ScanReport scan() const;

    /** Sets up 32-bit realtime processing at this rate and maximum block size, then activates and starts
        processing. False when the effect refuses a step. */
    bool activate (double sampleRate, int maxBlockSize);

    /** One call of the effect's process() on the main stereo bus, in place of out (which starts as a copy of
        in); the sidechain bus, when the effect has one, gets silence. False when process() fails. */
    bool process (const float* const* in, float* const* out, int numSamples);

    /** Hands a state to the component, then to the controller, as a host restoring a project does.
        False when the component refuses it. */
    bool setState (const std::vector<char>& state);

    /** The VST3 ids of the controller's parameters, in its order. */
    [[nodiscard]] std::vector<unsigned> parameterIds() const;

    /** Queues a parameter change (the parameter's VST3 id and normalised value) that the next process()
        call delivers at its first sample, as a host playing automation does. */
    void queueParameterChange (unsigned parameterId, double normalisedValue);

    /** Stops processing and deactivates; nothing when not active. */
    void deactivate();

private:
    struct Impl;
    explicit Vst3Effect (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> pimpl;
};

/** The path of the built bundle's shared object inside a bundle folder. */
std::string bundleBinaryPath (const std::string& bundlePath);

} // namespace qn::test::bare

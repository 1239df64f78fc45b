/*
 * Loads a LADSPA plug-in from the first search folder whose library opens, selects it by label and
 * wraps it as a stereo benchmark peer. The constructor sorts ports into audio inputs, audio
 * outputs and control inputs. It sets control values from the port hints, then from the plug-in
 * defaults, then from the configuration. It creates either one stereo instance or two mono
 * instances, one per channel. Audio ports are wired lazily by process through connectAudio, which
 * activates the instances on the first connection. A non-null connectedOut[0] marks that
 * activation, and the destructor checks it before deactivating. Every setup failure throws
 * PeerError, naming the package to install.
 */
#include "bench/peers/LadspaPeer.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qn::bench
{
namespace
{
/** The folders a LADSPA host searches: $LADSPA_PATH, then the system's. */
std::vector<std::string> ladspaFolders()
{
    std::vector<std::string> folders;

    // LADSPA_PATH is colon-separated, and empty entries such as the middle of "a::b" are skipped.
    // The system folders come after it, so a matching library under LADSPA_PATH is opened first.
    if (const char* path = std::getenv ("LADSPA_PATH"))
    {
        std::stringstream list (path);

        for (std::string folder; std::getline (list, folder, ':');)
            if (! folder.empty())
                folders.push_back (folder);
    }

    folders.push_back ("/usr/lib/ladspa");
    folders.push_back ("/usr/local/lib/ladspa");
    return folders;
}

/** The value a control input starts at, from its hints, as the LADSPA header describes them. */
LADSPA_Data hintDefault (const LADSPA_PortRangeHint& range, double sampleRate)
{
    const auto hints = range.HintDescriptor;
    double low = range.LowerBound, high = range.UpperBound;

    // With this hint the bounds are fractions of the rate, so an upper bound of 0.5 at 48000 Hz
    // becomes 24000.
    if (LADSPA_IS_HINT_SAMPLE_RATE (hints))
    {
        low *= sampleRate;
        high *= sampleRate;
    }

    // Logarithmic interpolation needs both bounds positive; otherwise it falls back to linear.
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC (hints) && low > 0.0 && high > 0.0;
    // For example, bounds 20 and 20000 on a logarithmic port give a middle of sqrt(20 × 20000) ≈
    // 632.5, where linear interpolation would give 10010.
    const auto between = [&] (double fraction)
    {
        return logarithmic ? std::exp (std::log (low) * (1.0 - fraction) + std::log (high) * fraction)
                           : low * (1.0 - fraction) + high * fraction;
    };

    switch (hints & LADSPA_HINT_DEFAULT_MASK)
    {
        case LADSPA_HINT_DEFAULT_MINIMUM: return (LADSPA_Data) low;
        case LADSPA_HINT_DEFAULT_LOW:     return (LADSPA_Data) between (0.25);
        case LADSPA_HINT_DEFAULT_MIDDLE:  return (LADSPA_Data) between (0.5);
        case LADSPA_HINT_DEFAULT_HIGH:    return (LADSPA_Data) between (0.75);
        case LADSPA_HINT_DEFAULT_MAXIMUM: return (LADSPA_Data) high;
        case LADSPA_HINT_DEFAULT_0:       return 0.0f;
        case LADSPA_HINT_DEFAULT_1:       return 1.0f;
        case LADSPA_HINT_DEFAULT_100:     return 100.0f;
        case LADSPA_HINT_DEFAULT_440:     return 440.0f;
        default: break;
    }

    // No default given: zero, kept within the bounds the port has.
    double value = 0.0;

    // For example, bounds 1..10 give 1, while bounds -5..5 leave the value at 0.
    if (LADSPA_IS_HINT_BOUNDED_BELOW (hints) && value < low)
        value = low;

    if (LADSPA_IS_HINT_BOUNDED_ABOVE (hints) && value > high)
        value = high;

    return (LADSPA_Data) value;
}
} // namespace

// Owns the dlopen handle and closes it when the peer's unique_ptr releases it.
struct LadspaPeer::Library
{
    explicit Library (void* handleToUse) : handle (handleToUse) {}
    ~Library() { dlclose (handle); }

    void* handle;
};

LadspaPeer::LadspaPeer (const PeerConfiguration& configuration, double sampleRate, int maximumBlockSize)
    : tag (configuration.tag)
{
    const auto& plugin = configuration.plugin;
    // fail always throws, so no later step runs with a null library, descriptor or instance.
    const auto fail = [&] (const std::string& what)
    {
        throw PeerError ("peer " + tag + ": " + what + " (Debian package " + plugin.package
                         + "; scripts/deps.sh --bench installs it)");
    };

    std::string searched;

    for (const auto& folder : ladspaFolders())
    {
        const auto path = folder + "/" + plugin.library;

        if (void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
        {
            library = std::make_unique<Library> (handle);
            break;
        }

        // Lists only the folders where dlopen failed, comma-separated, for the error message.
        searched += (searched.empty() ? "" : ", ") + folder;
    }

    if (library == nullptr)
        fail (plugin.library + " is not in " + searched);

    const auto descriptorOf = reinterpret_cast<LADSPA_Descriptor_Function> (dlsym (library->handle, "ladspa_descriptor"));

    if (descriptorOf == nullptr)
        fail (plugin.library + " is no LADSPA library");

    // The loop stops at the first matching label, or when the descriptor function returns null. A
    // null descriptor afterwards therefore means no plug-in matched.
    for (unsigned long index = 0; (descriptor = descriptorOf (index)) != nullptr; ++index)
        if (plugin.label == descriptor->Label)
            break;

    if (descriptor == nullptr)
        fail (plugin.library + " holds no plug-in labelled " + plugin.label);

    // Sized to every port so it can be indexed by port number; audio ports and control outputs
    // keep 0 here.
    controls.assign (descriptor->PortCount, 0.0f);

    for (unsigned long port = 0; port < descriptor->PortCount; ++port)
    {
        const auto kind = descriptor->PortDescriptors[port];

        if (LADSPA_IS_PORT_AUDIO (kind))
            (LADSPA_IS_PORT_INPUT (kind) ? audioInputs : audioOutputs).push_back (port);
        else if (LADSPA_IS_PORT_INPUT (kind))
            controls[port] = hintDefault (descriptor->PortRangeHints[port], sampleRate);
    }

    // The plug-in defaults are applied first and configuration.ports second, so the configuration
    // wins when both name the same port.
    for (const auto* values : { &plugin.defaults, &configuration.ports })
    {
        for (const auto& [name, value] : *values)
        {
            unsigned long port = 0;

            while (port < descriptor->PortCount && name != descriptor->PortNames[port])
                ++port;

            if (port == descriptor->PortCount)
                fail (plugin.label + " has no port named \"" + name + "\"");

            const auto kind = descriptor->PortDescriptors[port];

            if (! LADSPA_IS_PORT_CONTROL (kind) || ! LADSPA_IS_PORT_INPUT (kind))
                fail ("port \"" + name + "\" of " + plugin.label + " is not a control input");

            controls[port] = value;
        }
    }

    // Stereo needs at least two inputs and two outputs; mono needs exactly one output and any
    // inputs. A plug-in with 1 input and 2 outputs is neither, and it fails.
    const bool stereo = audioOutputs.size() >= 2 && audioInputs.size() >= 2;
    const bool mono = audioOutputs.size() == 1 && ! audioInputs.empty();

    if (! stereo && ! mono)
        fail (plugin.label + " has " + std::to_string (audioInputs.size()) + " audio inputs and "
              + std::to_string (audioOutputs.size()) + " outputs, neither stereo nor mono");

    // Outputs beyond the ones the host reads go to scratch buffers of maximumBlockSize samples, so
    // a block must not be longer than that. In mono there is exactly one output, so scratch stays
    // empty.
    for (size_t extra = stereo ? 2 : 1; extra < audioOutputs.size(); ++extra)
        scratch.emplace_back ((size_t) maximumBlockSize, 0.0f);

    const auto count = stereo ? 1 : 2;
    // Each instance gets its own copy of the controls, so values written to control outputs stay
    // separate. The controls member keeps the configured values that portValues reports.
    instanceControls.assign ((size_t) count, controls);

    for (int i = 0; i < count; ++i)
    {
        // The sample rate is truncated to whole hertz.
        auto* instance = descriptor->instantiate (descriptor, (unsigned long) sampleRate);

        if (instance == nullptr)
            fail (plugin.label + " did not instantiate at " + std::to_string ((int) sampleRate) + " Hz");

        instances.push_back (instance);

        for (unsigned long port = 0; port < descriptor->PortCount; ++port)
            if (LADSPA_IS_PORT_CONTROL (descriptor->PortDescriptors[port]))
                descriptor->connect_port (instance, port, &instanceControls[(size_t) i][port]);

        for (size_t extra = 0; extra < scratch.size(); ++extra)
            descriptor->connect_port (instance, audioOutputs[2 + extra], scratch[extra].data());
    }

    // Audio is connected at the first block, to the buffers the host loop hands over, and again only if
    // they move, as a host does; the plug-ins are activated once every port is connected.
}

LadspaPeer::~LadspaPeer()
{
    for (auto* instance : instances)
    {
        // Only instances that were activated, which happens on the first audio connection, are
        // deactivated.
        if (descriptor->deactivate != nullptr && connectedOut[0] != nullptr)
            descriptor->deactivate (instance);

        descriptor->cleanup (instance);
    }
}

void LadspaPeer::connectAudio (const float* const* in, float* const* out)
{
    const bool firstConnection = connectedOut[0] == nullptr;

    for (size_t i = 0; i < instances.size(); ++i)
    {
        for (size_t k = 0; k < audioInputs.size(); ++k)
        {
            // A plug-in never writes its inputs (the LADSPA contract), so the host's read-only buffers serve.
            const auto channel = instances.size() == 1 ? k % 2 : i;
            descriptor->connect_port (instances[i], audioInputs[k], const_cast<float*> (in[channel]));
        }

        if (instances.size() == 1)
        {
            descriptor->connect_port (instances[i], audioOutputs[0], out[0]);
            descriptor->connect_port (instances[i], audioOutputs[1], out[1]);
        }
        else
        {
            descriptor->connect_port (instances[i], audioOutputs[0], out[i]);
        }

        // Activation comes after both audio and control ports are connected, and it happens only
        // once.
        if (firstConnection && descriptor->activate != nullptr)
            descriptor->activate (instances[i]);
    }

    connectedIn[0] = in[0];
    connectedIn[1] = in[1];
    connectedOut[0] = out[0];
    connectedOut[1] = out[1];
}

void LadspaPeer::process (const float* const* in, float* const* out, int frames)
{
    // The ports are rewired only when any of the four buffer pointers differs from the ones last
    // connected.
    if (in[0] != connectedIn[0] || in[1] != connectedIn[1] || out[0] != connectedOut[0] || out[1] != connectedOut[1])
        connectAudio (in, out);

    // Each instance processes the same number of frames. In mono, each instance writes its own
    // output channel.
    for (auto* instance : instances)
        descriptor->run (instance, (unsigned long) frames);
}

std::string LadspaPeer::describe() const
{
    return std::string (descriptor->Name) + " [" + descriptor->Label + "], "
           + (instances.size() == 1 ? "stereo" : "mono, one instance per channel") + ", "
           + std::to_string (audioInputs.size()) + " audio in / " + std::to_string (audioOutputs.size()) + " out";
}

std::vector<std::string> LadspaPeer::portValues() const
{
    std::vector<std::string> lines;

    for (unsigned long port = 0; port < descriptor->PortCount; ++port)
    {
        const auto kind = descriptor->PortDescriptors[port];

        if (LADSPA_IS_PORT_CONTROL (kind) && LADSPA_IS_PORT_INPUT (kind))
        {
            std::ostringstream line;
            // Reports the configured value, not the instance copy the plug-in might change.
            line << port << " \"" << descriptor->PortNames[port] << "\" = " << controls[port];
            lines.push_back (line.str());
        }
    }

    return lines;
}

} // namespace qn::bench

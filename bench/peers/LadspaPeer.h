#pragma once

// One open-source peer running as a small LADSPA host runs it: the library opened, the descriptor found by
// its label, every control input at its hint default, then the plug-in's own defaults and the
// configuration's values, set by port name; instantiated at the sample rate, ports connected, activated.
// A stereo plug-in (two audio outputs or more) runs as one instance on both channels; a mono one (one
// audio output) as two, one per channel. Extra audio inputs (sidechains) take the main input, extra audio
// outputs go to scratch buffers.

#include "bench/peers/PeerConfiguration.h"

#include <ladspa.h>

#include <memory>
#include <string>
#include <vector>

namespace qn::bench
{

class LadspaPeer
{
public:
    /** Throws PeerError, naming the peer and its package, when the library or the label is missing, a port
        name is unknown or not a control input, the audio ports fit neither layout, or an instance fails. */
    LadspaPeer (const PeerConfiguration& configuration, double sampleRate, int maximumBlockSize);
    ~LadspaPeer();

    LadspaPeer (const LadspaPeer&) = delete;
    LadspaPeer& operator= (const LadspaPeer&) = delete;

    /** Reads two channels from in and writes two to out, frames <= the maximum block size. */
    void process (const float* const* in, float* const* out, int frames);

    [[nodiscard]] std::string describe() const;                 // name, label, file and layout
    [[nodiscard]] std::vector<std::string> portValues() const; // every control input "name = value"

private:
    struct Library;

    void connectAudio (const float* const* in, float* const* out);

    std::string tag;
    std::unique_ptr<Library> library;
    const LADSPA_Descriptor* descriptor = nullptr;
    std::vector<unsigned long> audioInputs, audioOutputs;
    std::vector<LADSPA_Data> controls;                      // one value per port; audio ports' entries unused
    std::vector<std::vector<LADSPA_Data>> instanceControls; // each instance's own copy, the outputs written there
    std::vector<LADSPA_Handle> instances;
    std::vector<std::vector<LADSPA_Data>> scratch;
    const float* connectedIn[2] {};
    float* connectedOut[2] {};
};

} // namespace qn::bench

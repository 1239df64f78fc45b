#pragma once

// The open-source peers' configurations, read from bench/peers/peers.json: which LADSPA plug-in each one
// loads, from which Debian package, and the port values it sets.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qn::bench
{

/** A failure that stops a sitting: the message names the peer and the Debian package that provides it. */
struct PeerError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

using PortValues = std::vector<std::pair<std::string, float>>;

struct PeerPlugin
{
    std::string package; // the Debian package that installs the library
    std::string library; // the library's file name, looked up in the LADSPA folders
    std::string label;   // the descriptor's label inside the library
    PortValues defaults; // the plug-in's own defaults where its LADSPA hints give other values
};

struct PeerConfiguration
{
    std::string tag;
    std::string standsFor; // the job of ours it is compared with
    std::string settings;  // the settings in words
    PeerPlugin plugin;
    PortValues ports; // set after the defaults
};

/** Every configuration in the file, in its order; throws PeerError when the file cannot be read or is malformed. */
std::vector<PeerConfiguration> readPeerConfigurations (const std::string& path);

} // namespace qn::bench

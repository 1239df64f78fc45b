/*
 * Reads the peers file as JSON and builds one PeerConfiguration per entry of its "peers" list,
 * joined with the "plugins" entry that its "plugin" key names. Every check throws PeerError with a
 * prefix naming the file and the peer or plug-in, so the first malformed entry stops the whole
 * read. Configurations keep the file's order.
 */
#include "bench/peers/PeerConfiguration.h"

#include <juce_core/juce_core.h>

namespace qn::bench
{
namespace
{
std::string text (const juce::var& object, const char* key, const std::string& where)
{
    const auto& value = object.getProperty (key, {});

    // A missing key gives a void var, which fails isString, so an absent key, a wrong type and an
    // empty text all get this one message.
    if (! value.isString() || value.toString().isEmpty())
        throw PeerError (where + ": \"" + key + "\" is missing or not a text");

    return value.toString().toStdString();
}

PortValues portValues (const juce::var& object, const char* key, const std::string& where)
{
    const auto& value = object.getProperty (key, {});

    // An absent key means no values; a key that is present but not an object throws below.
    if (value.isVoid())
        return {};

    auto* ports = value.getDynamicObject();

    if (ports == nullptr)
        throw PeerError (where + ": \"" + key + "\" is not an object of port names and values");

    PortValues values;

    for (const auto& [name, portValue] : ports->getProperties())
    {
        // Integer and fractional JSON numbers parse as different var types, so all three are
        // accepted; booleans and strings are refused.
        if (! (portValue.isInt() || portValue.isInt64() || portValue.isDouble()))
            throw PeerError (where + ": port \"" + name.toString().toStdString() + "\" has no number");

        values.emplace_back (name.toString().toStdString(), (float) (double) portValue);
    }

    return values;
}
} // namespace

std::vector<PeerConfiguration> readPeerConfigurations (const std::string& path)
{
    const juce::File file (path);

    if (! file.existsAsFile())
        throw PeerError ("no peer configurations at " + path);

    juce::var root;

    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), root); parsed.failed())
        throw PeerError (path + ": " + parsed.getErrorMessage().toStdString());

    const auto& plugins = root.getProperty ("plugins", {});
    const auto* peers = root.getProperty ("peers", {}).getArray();

    if (plugins.getDynamicObject() == nullptr || peers == nullptr)
        throw PeerError (path + ": wants a \"plugins\" object and a \"peers\" list");

    std::vector<PeerConfiguration> configurations;

    for (const auto& peer : *peers)
    {
        PeerConfiguration configuration;
        configuration.tag = text (peer, "tag", path + ": a peer");
        const auto where = path + ": peer " + configuration.tag;
        configuration.standsFor = text (peer, "standsFor", where);
        configuration.settings = text (peer, "settings", where);
        configuration.ports = portValues (peer, "ports", where);

        const auto key = text (peer, "plugin", where);
        // Several peers may name the same plug-in entry and each set different ports.
        const auto& plugin = plugins.getProperty (juce::Identifier (key), {});

        if (plugin.getDynamicObject() == nullptr)
            throw PeerError (where + ": no plug-in \"" + key + "\" in \"plugins\"");

        const auto pluginWhere = path + ": plug-in " + key;
        configuration.plugin = { text (plugin, "package", pluginWhere), text (plugin, "library", pluginWhere),
                                 text (plugin, "label", pluginWhere), portValues (plugin, "defaults", pluginWhere) };

        // The duplicate check runs only after the entry is fully read, so a repeated tag on an
        // entry with a broken field reports the field error first.
        for (const auto& other : configurations)
            if (other.tag == configuration.tag)
                throw PeerError (path + ": two peers are tagged " + configuration.tag);

        configurations.push_back (std::move (configuration));
    }

    return configurations;
}

} // namespace qn::bench

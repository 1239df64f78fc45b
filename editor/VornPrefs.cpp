/*
 * Keeps the chain editor's per-user settings in one properties file, vorn.xml, inside a given
 * folder. Each getter reads one key from the in-memory PropertiesFile with a fixed default. Each
 * setter goes through store, which reloads the file, sets its one key and saves, so that keys
 * another window wrote in the meantime are kept.
 */
#include "editor/VornPrefs.h"

namespace qn::vorn::ui
{
namespace
{
    // These options travel with the explicit file given to the PropertiesFile; folderName repeats
    // the folder's full path.
    juce::PropertiesFile::Options optionsFor (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quarnel Vorn";
        options.filenameSuffix = "xml";
        options.folderName = folder.getFullPathName();
        options.osxLibrarySubFolder = "Application Support";
        return options;
    }

    // These are the key names as written in the file; renaming one makes existing files read the
    // default for it.
    const juce::String themeIdKey { "themeId" };
    const juce::String mutedColorsKey { "mutedColors" };
    const juce::String tooltipsEnabledKey { "tooltipsEnabled" };
    const juce::String analyzerBackgroundKey { "analyzerBackground" };
    const juce::String instancesVisibleKey { "instancesVisible" };
    const juce::String eqBandControlsDockKey { "eqBandControlsDock" };
    const juce::String sizePresetKey { "sizePreset" };
    const juce::String editorWidthKey { "editorWidth" };
    const juce::String editorHeightKey { "editorHeight" };
} // namespace

VornPrefs::VornPrefs (const juce::File& folder)
    : properties (std::make_unique<juce::PropertiesFile> (folder.getChildFile ("vorn.xml"), optionsFor (folder)))
{
}

VornPrefs::~VornPrefs() = default;

int VornPrefs::themeId() const
{
    // A missing key reads 1, and so do out-of-range values such as 7 or -1; 0 to 4 pass through
    // unchanged.
    const auto id = properties->getIntValue (themeIdKey, 1);
    return id >= 0 && id <= 4 ? id : 1;
}

bool VornPrefs::mutedColors() const { return properties->getBoolValue (mutedColorsKey, false); }
bool VornPrefs::tooltipsEnabled() const { return properties->getBoolValue (tooltipsEnabledKey, true); }
// Any stored string is returned as it is; "dark" appears only when the key is absent.
juce::String VornPrefs::analyzerBackground() const { return properties->getValue (analyzerBackgroundKey, "dark"); }
bool VornPrefs::instancesVisible() const { return properties->getBoolValue (instancesVisibleKey, false); }
bool VornPrefs::eqBandControlsDock() const { return properties->getBoolValue (eqBandControlsDockKey, false); }
int VornPrefs::sizePreset() const { return properties->getIntValue (sizePresetKey, 0); }
// -1 marks a size that was never saved; the editor's window limits reject it, so the editor falls
// back to its size preset.
int VornPrefs::editorWidth() const { return properties->getIntValue (editorWidthKey, -1); }
int VornPrefs::editorHeight() const { return properties->getIntValue (editorHeightKey, -1); }

void VornPrefs::setThemeId (int id) { store (themeIdKey, id); }
void VornPrefs::setMutedColors (bool muted) { store (mutedColorsKey, muted); }
void VornPrefs::setTooltipsEnabled (bool enabled) { store (tooltipsEnabledKey, enabled); }
void VornPrefs::setAnalyzerBackground (const juce::String& background) { store (analyzerBackgroundKey, background); }
void VornPrefs::setInstancesVisible (bool visible) { store (instancesVisibleKey, visible); }
void VornPrefs::setEqBandControlsDock (bool docked) { store (eqBandControlsDockKey, docked); }
void VornPrefs::setSizePreset (int index) { store (sizePresetKey, index); }
void VornPrefs::setEditorWidth (int width) { store (editorWidthKey, width); }
void VornPrefs::setEditorHeight (int height) { store (editorHeightKey, height); }

juce::File VornPrefs::file() const { return properties->getFile(); }

void VornPrefs::store (const juce::String& key, const juce::var& value)
{
    // Another chain window may have saved since this one loaded: take its keys over first, so that
    // saving the whole file does not put its older values back.
    properties->reload();
    properties->setValue (key, value);
    // saveIfNeeded writes only when setValue left changes pending; its result is not used.
    [[maybe_unused]] const auto saved = properties->saveIfNeeded();
}

} // namespace qn::vorn::ui

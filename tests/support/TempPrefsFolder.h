#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace qn::test
{

/** A "Quarnel" folder under the temporary folder that does not exist yet and is deleted afterwards.
    The parent's name is unique: test processes run side by side and a merely unused name can be
    taken by another one before either writes. */
struct TempPrefsFolder
{
    TempPrefsFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qn-prefs-" + juce::Uuid().toString()).getChildFile ("Quarnel")) {}
    ~TempPrefsFolder() { folder.getParentDirectory().deleteRecursively(); }

    /** Writes a preference file of the folder as the framework's properties file with the given values. */
    void write (const juce::String& fileName, const juce::StringPairArray& values) const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "test";
        juce::PropertiesFile file (folder.getChildFile (fileName), options);

        for (const auto& key : values.getAllKeys())
            file.setValue (key, values[key]);

        ASSERT_TRUE (file.save());
    }

    juce::File folder;
};

} // namespace qn::test

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace qn::test
{

/** A "Quarnel" folder under the temporary folder that does not exist yet and is deleted afterwards. */
struct TempPrefsFolder
{
    TempPrefsFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-prefs", "", false).getChildFile ("Quarnel")) {}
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

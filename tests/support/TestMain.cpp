#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test executable runs with JUCE initialised and this thread as the message thread, and with a
// HOME of its own, so that editors' preference files never touch the user's.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    char folder[] = "/tmp/vorn-test-home-XXXXXX";

    if (::mkdtemp (folder) != nullptr)
    {
        ::setenv ("HOME", folder, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (folder).deleteRecursively();
    return result;
}

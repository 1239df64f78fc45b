/*
 * Opens the plugin editor twice in a hosted instance and checks that it comes up at 820 by 710,
 * that the first opening saves that size to the user's "vorn.xml" preferences about half a second
 * later, and that closing and reopening works. The file is deleted before and after the test so
 * that the first round starts without a stored size.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/PluginHost.h"
#include "tests/ui/DesktopSupport.h"

#include <gtest/gtest.h>

using qn::test::PluginHost;

namespace
{
juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

/** The stored value of a key in "vorn.xml", or -2 when the file or key is missing. */
int storedInt (const juce::String& key)
{
    // A missing or unparseable file gives nullptr here and so the -2 result.
    const auto xml = juce::XmlDocument::parse (prefsFile());

    if (xml == nullptr)
        return -2;

    // Reads VALUE children holding name and val attributes; the first match wins.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getIntAttribute ("val");

    return -2;
}
} // namespace

TEST (ChainEditorHost, OpensSmallSavesItsSizeAndReopensCleanly)
{
    prefsFile().deleteFile();
    const auto plugin = PluginHost::load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    // Round 1 reopens the editor after round 0 has stored its size.
    for (int round = 0; round < 2; ++round)
    {
        const auto opened = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << round;
        // Called before the editor joins the desktop.
        qn::ui::test::tolerateBareXServer();
        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);

        EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return editor->getWidth() == 820 && editor->getHeight() == 710; }, 5000))
            << editor->getWidth() << " x " << editor->getHeight();

        if (round == 0)
        {
            // Opening arms the size save: it lands at the first tick 500 ms later.
            qn::test::runMessageLoopUntil ([] { return storedInt ("editorWidth") == 820; }, 3000);
            // 495 rather than 500 leaves a small margin for timer jitter.
            EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - opened, 495.0);
            EXPECT_EQ (storedInt ("editorWidth"), 820);
            EXPECT_EQ (storedInt ("editorHeight"), 710);
        }

        editor->removeFromDesktop();
        editor.reset();
        // The predicate never holds, so this simply pumps the message loop for 100 ms to let
        // teardown messages run.
        qn::test::runMessageLoopUntil ([] { return false; }, 100);
    }

    prefsFile().deleteFile();
}

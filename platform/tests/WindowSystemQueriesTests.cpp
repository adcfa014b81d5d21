// JUCE's X11 window system asks GNOME's settings tools for the desktop's theme and display scale
// in child processes that the first editor's open would wait for: every link of JUCE's library
// refuses exactly those commands, as if the tools were missing, and starts every other one.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST(WindowSystemQueries, TheSettingsToolQueriesStartNoProcessOtherCommandsRun)
{
    for (const char* query : {"/usr/bin/gsettings get org.gnome.desktop.interface gtk-theme",
                              "/usr/bin/gsettings get org.gnome.desktop.interface scaling-factor",
                              "/usr/bin/dconf read /com/ubuntu/user-interface/scale-factor"})
    {
        juce::ChildProcess child;
        EXPECT_FALSE(child.start(query, juce::ChildProcess::wantStdOut)) << query;
        EXPECT_FALSE(child.isRunning()) << query;
    }

    // Every other command runs as before.
    for (const char* command : {"/bin/echo started", "/usr/bin/env echo started"})
    {
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(command, juce::ChildProcess::wantStdOut)) << command;
        EXPECT_EQ(child.readAllProcessOutput().trim(), "started") << command;
    }
}

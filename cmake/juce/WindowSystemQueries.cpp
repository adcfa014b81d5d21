// When the X server has no XSETTINGS owner (no desktop settings daemon: virtual servers, plain
// window managers, most hosts' test machines), JUCE's X11 window system asks GNOME's settings
// tools for the theme (whether the desktop is dark) and the display scale, each in a child
// process that the message thread waits up to 200 ms for. The first of them runs while the
// desktop starts, that is while a host opens the first editor; a loaded machine makes the wait
// longer. Nothing of the module depends on the desktop's theme, and the display scale comes from
// the XSETTINGS answer or the screen's density without them: every link that takes JUCE's library
// routes JUCE's command-line child start through here (-Wl,--wrap), which refuses these three
// queries as if the tools were not installed and starts every other command as before.

#include <juce_core/juce_core.h>

#include <array>

// JUCE's ChildProcess::start(const String&, int), by its linker name (a member function takes the
// object as its first argument).
extern "C" bool __real__ZN4juce12ChildProcess5startERKNS_6StringEi(juce::ChildProcess* inProcess,
                                                                   const juce::String& inCommand, int inFlags);

namespace {

constexpr std::array<const char*, 3> kRefusedQueries{
    "/usr/bin/gsettings get org.gnome.desktop.interface gtk-theme",
    "/usr/bin/gsettings get org.gnome.desktop.interface scaling-factor",
    "/usr/bin/dconf read /com/ubuntu/user-interface/scale-factor",
};

} // namespace

extern "C" bool __wrap__ZN4juce12ChildProcess5startERKNS_6StringEi(juce::ChildProcess* inProcess,
                                                                   const juce::String& inCommand, int inFlags)
{
    const juce::String command = inCommand.trim();
    for (const char* refused : kRefusedQueries)
        if (command == refused)
            return false;
    return __real__ZN4juce12ChildProcess5startERKNS_6StringEi(inProcess, inCommand, inFlags);
}

#pragma once

#include "CSingleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Fonts by name: a typeface installed on the system, or a font file of the resources' "fonts/"
// folder. Every font is made once and then served from the cache. Message thread only.
class NFont : public CSingleton<NFont>
{
public:
    NFont();

    juce::Font GetFont(const std::string& inName);
    // The name under which a typeface was first asked for, or the typeface name itself.
    std::string GetFontName(const std::string& inTypefaceName) const;
    // A typeface from a file of the resources' "fonts/" folder; throws when there is none. Any
    // thread.
    static juce::Typeface::Ptr LoadFont(const std::string& inFileName);

private:

    std::map<std::string, juce::Font> mFonts;
    std::vector<std::string> mInstalledTypefaceNames;
    std::unordered_map<std::string, std::string> mFontNamesByTypeface;
};

// JUCE lists the system's fonts once per process, when text first needs a typeface: every font
// file under the system's font folders is opened. This reads that list on a thread of its own
// while the message thread does other work, once per process; Wait (or the destructor) before
// anything uses a font. Nothing happens when the list was read already.
class SystemFontListing
{
public:
    SystemFontListing();
    ~SystemFontListing();
    SystemFontListing(const SystemFontListing&) = delete;
    SystemFontListing& operator=(const SystemFontListing&) = delete;

    void Wait();
    bool IsReading() const { return mThread.joinable(); }

private:
    std::thread mThread;
};

} // namespace Norvane::JuceNorvaneLib

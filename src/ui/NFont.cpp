#include "NFont.h"

#include "CException.h"
#include "CLog.h"
#include "JuceText.h"
#include "Resources.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Norvane::JuceNorvaneLib {

namespace {

// Whether JUCE's list of the system's fonts was asked for in this process.
std::atomic<bool> sSystemFontsListed{false};

} // namespace

SystemFontListing::SystemFontListing()
{
    if (sSystemFontsListed.exchange(true))
        return;
    try
    {
        mThread = std::thread([] {
            try
            {
                juce::Font::findAllTypefaceNames();
            }
            catch (...)
            {
                // The message thread reads the list at its first text instead.
            }
        });
    }
    catch (const std::system_error& e)
    {
        NLOG("gui", kLogWarning, "No thread to read the system's fonts: ", e.what());
    }
}

SystemFontListing::~SystemFontListing()
{
    Wait();
}

void SystemFontListing::Wait()
{
    if (mThread.joinable())
        mThread.join();
}

NFont::NFont()
{
    sSystemFontsListed = true;
    for (const juce::String& name : juce::Font::findAllTypefaceNames())
        mInstalledTypefaceNames.push_back(name.toStdString());
    mInstalledTypefaceNames.push_back(juce::Font::getDefaultSansSerifFontName().toStdString());
    mInstalledTypefaceNames.push_back(juce::Font::getDefaultSerifFontName().toStdString());
    mInstalledTypefaceNames.push_back(juce::Font::getDefaultMonospacedFontName().toStdString());
}

juce::Font NFont::GetFont(const std::string& inName)
{
    const auto cached = mFonts.find(inName);
    if (cached != mFonts.end())
        return cached->second;
    juce::Font font;
    if (std::find(mInstalledTypefaceNames.begin(), mInstalledTypefaceNames.end(), inName) !=
        mInstalledTypefaceNames.end())
    {
        font.setTypefaceName(Norvane::ToJuceString(inName));
    }
    else
    {
        NLOG("gui", kLogInfo, "Font ", inName, " not available on the system");
        font = juce::Font(LoadFont(inName));
    }
    mFontNamesByTypeface.emplace(font.getTypefaceName().toStdString(), inName);
    mFonts.emplace(inName, font);
    return font;
}

std::string NFont::GetFontName(const std::string& inTypefaceName) const
{
    const auto found = mFontNamesByTypeface.find(inTypefaceName);
    return found == mFontNamesByTypeface.end() ? inTypefaceName : found->second;
}

namespace {

// True when FreeType opens the bytes as a font face that has a character map.
bool IsReadableFont(const std::vector<char>& inBytes)
{
    if (inBytes.empty())
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    const bool readable = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(inBytes.data()),
                                             static_cast<FT_Long>(inBytes.size()), 0, &face) == 0 &&
                          face->num_charmaps > 0;
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return readable;
}

} // namespace

juce::Typeface::Ptr NFont::LoadFont(const std::string& inFileName)
{
    const std::string relative = "fonts/" + inFileName;
    std::string folder;
    // Only a file is read: a folder (an empty name finds "fonts/" itself) would give its
    // file system's largest offset as its size.
    std::error_code error;
    if (!Resources::GetInstance()->FindFile(relative, folder, false) ||
        !std::filesystem::is_regular_file(folder + relative, error))
        throw CException("Font " + inFileName + " not existing on folder fonts/",
                         "Norvane::JuceNorvaneLib::NFont::LoadFont", __LINE__);
    const std::string path = folder + relative;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw CException("Failed to open file " + path, "Norvane::JuceNorvaneLib::NFont::LoadFont", __LINE__);
    // In one read: a character at a time takes milliseconds for a text font.
    std::vector<char> bytes(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw CException("Failed to read file " + path, "Norvane::JuceNorvaneLib::NFont::LoadFont", __LINE__);
    // JUCE takes any bytes for a typeface and fails on its first glyph when they are no font: the
    // file is opened by FreeType here first, and refused unless it has a face with a character map.
    if (!IsReadableFont(bytes))
        throw CException("Font " + inFileName + " is not a readable font (" + path + ")",
                         "Norvane::JuceNorvaneLib::NFont::LoadFont", __LINE__);
    return juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Turns image names with placeholders into file paths, and loads and caches the images found
 * there. GetFullPath is the common route: it expands the name, tries it as it stands, then asks
 * Resources for a folder. Single images and drawables are cached by the name given, while strip
 * frames are read from disk on request.
 */
#include "NorvaneImageManager.h"

#include "Resources.h"
#include "xml_tools.h"

#include <cstdio>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

namespace {

bool IsAbsolute(const std::string& inPath)
{
    // A second character of ':' covers drive paths such as "C:".
    return !inPath.empty() && (inPath[0] == '/' || inPath[0] == '\\' || (inPath.size() > 1 && inPath[1] == ':'));
}

bool Exists(const std::string& inPath)
{
    return !inPath.empty() && ::access(inPath.c_str(), F_OK) == 0;
}

std::string WorkingFolder()
{
    char buffer[4096];
    // The result is empty when the folder cannot be read or does not fit the buffer.
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

} // namespace

NorvaneImageManager::NorvaneImageManager()
    : mImages(8)
{
    mImages.max_load_factor(1.0f);
}

NorvaneImageManager::~NorvaneImageManager() = default;

void NorvaneImageManager::SetCheckPathCase(bool inOn)
{
    mCheckPathCase = inOn;
    // Switching the check off also forgets the paths remembered so far.
    if (!inOn)
        mCheckedPaths.clear();
}

void NorvaneImageManager::SetSkin(const std::string& inSkin)
{
    mSkin = inSkin;
}

std::string NorvaneImageManager::Expand(const std::string& inName) const
{
    // With the skin "dark", "__SKIN__/knob.png" becomes "dark/knob.png".
    return ApplyStringConstants(inName, {{"__SIZE__", mSizeVariant}, {"__SKIN__", mSkin}});
}

std::string NorvaneImageManager::GetFullPath(const std::string& inName) const
{
    const std::string expanded = Expand(inName);
    std::string result = expanded;
    if (!Exists(expanded))
    {
        std::string folder;
        // When nothing is found the expanded name comes back all the same, so callers test for
        // existence before loading.
        if (!Resources::GetInstance()->FindFile(expanded, folder, true))
            return expanded;
        result = folder + expanded;
    }
    return IsAbsolute(result) ? result : WorkingFolder() + "/" + result;
}

bool NorvaneImageManager::ResolveImagePath(const std::string& inName, std::string& outKey, bool inStrip,
                                           bool inWarnIfMissing) const
{
    const std::string expanded = Expand(inName);
    std::string folder;
    bool found = false;
    // A strip is recognised by the file of its frame 1; failing that, the plain name is tried.
    if (inStrip)
        found = Resources::GetInstance()->FindFile(GetStripFramePath(expanded, 1), folder, inWarnIfMissing);
    if (!found && !Resources::GetInstance()->FindFile(expanded, folder, inWarnIfMissing))
        return false;
    if (!IsAbsolute(folder + expanded))
        folder = WorkingFolder() + "/" + folder;
    // The key keeps the placeholders of the name, and GetFullPath expands them when the key is
    // loaded. On failure outKey is left untouched.
    outKey = folder + inName;
    return true;
}

bool NorvaneImageManager::GetImageFileSize(const std::string& inPath, int& outWidth, int& outHeight)
{
    std::FILE* file = std::fopen(inPath.c_str(), "rb");
    if (!file)
        return false;
    // The first 24 bytes hold the dimensions in both formats, so nothing is decoded. Shorter files
    // are refused.
    unsigned char b[24];
    const bool read = std::fread(b, 1, sizeof(b), file) == sizeof(b);
    std::fclose(file);
    if (!read)
        return false;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (std::equal(kPng, kPng + 8, b) && b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R')
    {
        // PNG stores the size high byte first: 00 00 01 2c is 300. GIF below has two bytes, low
        // byte first: 2c 01 is 300.
        outWidth = static_cast<int>((uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19]);
        outHeight = static_cast<int>((uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23]);
        return true;
    }
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
    {
        outWidth = b[6] | (b[7] << 8);
        outHeight = b[8] | (b[9] << 8);
        return true;
    }
    return false;
}

bool NorvaneImageManager::IsSvgPath(const std::string& inPath)
{
    const std::size_t dot = inPath.rfind('.');
    return !inPath.empty() && dot != std::string::npos && inPath.compare(dot, std::string::npos, ".svg") == 0;
}

std::string NorvaneImageManager::GetStripFramePath(const std::string& inPath, uint32_t inFrame)
{
    const std::size_t dot = inPath.rfind('.');
    if (dot == std::string::npos)
        return inPath + std::to_string(inFrame);
    // The number goes before the extension: frame 3 of "knob.png" is "knob3.png".
    return inPath.substr(0, dot) + std::to_string(inFrame) + inPath.substr(dot);
}

juce::Drawable* NorvaneImageManager::GetDrawable(const std::string& inName)
{
    const auto found = mDrawables.find(inName);
    if (found != mDrawables.end())
        return found->second.get();
    std::unique_ptr<juce::Drawable> drawable;
    const std::string path = GetFullPath(inName);
    if (Exists(path))
        drawable = juce::Drawable::createFromImageFile(juce::File(path));
    // A failed load is cached as null too, so the file is not looked for again. The manager keeps
    // ownership of the drawable.
    return mDrawables.emplace(inName, std::move(drawable)).first->second.get();
}

juce::Image* NorvaneImageManager::GetLoadedImage(const std::string& inKey)
{
    const auto found = mImages.find(inKey);
    // The pointer leads into the cache, so ReloadImage on the same key replaces the image behind
    // it.
    return found == mImages.end() ? nullptr : &found->second;
}

void NorvaneImageManager::ReloadImage(const std::string& inKey)
{
    const std::string path = GetFullPath(inKey);
    // A missing file stores a null image over the former one; GetLoadedImage then returns a
    // pointer to an invalid image, not nullptr.
    mImages[inKey] = Exists(path) ? juce::ImageFileFormat::loadFrom(juce::File(path)) : juce::Image();
}

void NorvaneImageManager::ReloadImageStrip(const std::string& inKey)
{
    mImageStrips.insert(inKey);
}

juce::Image NorvaneImageManager::GetImageFromStrip(const std::string& inKey, uint32_t inFrame)
{
    // Asking for a frame also registers the strip; the set ignores repeats. A missing frame gives
    // a null image.
    mImageStrips.insert(inKey);
    const std::string path = GetFullPath(GetStripFramePath(inKey, inFrame));
    return Exists(path) ? juce::ImageFileFormat::loadFrom(juce::File(path)) : juce::Image();
}

} // namespace Norvane::JuceNorvaneLib

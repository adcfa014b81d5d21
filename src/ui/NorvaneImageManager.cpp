/*
 * Turns image names into files and keeps what was loaded from them: decoded images, strips and
 * drawables. ResolveImagePath expands a name's skin and size placeholders to search for the file,
 * but writes a key that still holds them; image and strip entries are filed under such keys, so a
 * changed skin or size can renew those that depend on it. Pixels come through LoadImageFromFile
 * and the shared DecodedImageCache, which lets a strip entry hold just a path. The lookup maps
 * fill only while remembering is on.
 */
#include "NorvaneImageManager.h"

#include "CException.h"
#include "CLog.h"
#include "DecodedImageCache.h"
#include "ImageFileHeader.h"
#include "ImagePrefetch.h"
#include "JuceText.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {

const char* const kSkinPlaceholder = "__SKIN__";
const char* const kSizePlaceholder = "__SIZE__";

bool IsAbsolute(const std::string& inPath)
{
    return !inPath.empty() && (inPath[0] == '/' || inPath[0] == '\\' || (inPath.size() > 1 && inPath[1] == ':'));
}

bool Exists(const std::string& inPath)
{
    return !inPath.empty() && ::access(inPath.c_str(), F_OK) == 0;
}

// The value remembered for the key when remembering, else what inLookUp finds (false: nothing
// found, nothing remembered); a found value is remembered when remembering.
template <typename Value, typename LookUp>
bool LookUpRemembered(bool inRemember, std::unordered_map<std::string, Value>& ioRemembered,
                      const std::string& inKey, Value& outValue, LookUp inLookUp)
{
    if (inRemember)
    {
        const auto found = ioRemembered.find(inKey);
        if (found != ioRemembered.end())
        {
            outValue = found->second;
            return true;
        }
    }
    if (!inLookUp(outValue))
        return false;
    if (inRemember)
        ioRemembered.emplace(inKey, outValue);
    return true;
}

std::string WorkingFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

bool HasPlaceholder(const std::string& inKey)
{
    return inKey.find(kSkinPlaceholder) != std::string::npos || inKey.find(kSizePlaceholder) != std::string::npos;
}

// Where a name's extension starts: its last '.', unless a folder separator follows it.
std::size_t ExtensionStart(const std::string& inPath)
{
    // In "skins.v2/knob" the last dot belongs to the folder, as a separator follows it, so the
    // name has no extension.
    const std::size_t dot = inPath.rfind('.');
    if (dot == std::string::npos || inPath.find_first_of("/\\", dot) != std::string::npos)
        return std::string::npos;
    return dot;
}

bool EqualIgnoringCase(const std::string& inA, const std::string& inB)
{
    return inA.size() == inB.size() &&
           std::equal(inA.begin(), inA.end(), inB.begin(), [](unsigned char a, unsigned char b) {
               // tolower is defined for unsigned char values and EOF only; a byte above 127 in a
               // signed char would reach it as a negative number.
               return std::tolower(a) == std::tolower(b);
           });
}

} // namespace

NorvaneImageManager::NorvaneImageManager()
    : mCheckedPaths(8)
{
    mCheckedPaths.max_load_factor(1.0f);
    InitPredefinedImages();
}

// Defined here and not in the header, where ImagePrefetch is only declared: destroying its
// unique_ptr needs the complete type.
NorvaneImageManager::~NorvaneImageManager() = default;

void NorvaneImageManager::InitPredefinedImages()
{
    // An icon's id is its place in this list, counted from 0. Save.svg fills places 6 and 7, which
    // puts Settings.svg at 8; removing one of them would renumber all that follow.
    static const char* const kFiles[] = {
        "CrossBtn_Pressed.png", "CrossBtn_Hover.png", "CrossBtn_Inactive.png", "Export.svg", "Import.svg",
        "Infos.svg", "Save.svg", "Save.svg", "Settings.svg", "Zoom.svg", "Unlock.svg", "Choice.svg",
        "Firmware.svg", "PenCursor.png", "EraserCursor.png", "Tutos.svg", "Projet.svg", "NewPreset.svg",
        "Delete.svg", "Help.svg"};
    int32_t id = 0;
    for (const char* file : kFiles)
        mPredefinedImages[id++] = std::string("bitmap/predefined/") + file;
}

void NorvaneImageManager::SetCheckPathCase(bool inOn)
{
    mCheckPathCase = inOn;
    if (!inOn)
        mCheckedPaths.clear();
}

// Walks the path from the root, one component at a time, and compares each with what its folder
// holds. Only a path that passes whole is remembered, so a wrong one throws on each call.
void NorvaneImageManager::CheckPathCase(const std::string& inPath)
{
    if (mCheckedPaths.count(inPath) != 0)
        return;
    const fs::path given(inPath);
    const fs::path full = (given.is_absolute() ? given : fs::path(WorkingFolder()) / given).lexically_normal();
    fs::path reached = full.root_path();
    const fs::path parts = full.relative_path();
    for (const fs::path& part : parts)
    {
        const std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        std::error_code error;
        // A case-sensitive disk may hold both spellings: the exact one wins.
        if (fs::exists(fs::symlink_status(reached / name, error)))
        {
            reached /= name;
            continue;
        }
        // No exact match: a second look that ignores case tells a wrong case from a missing file.
        // If the folder cannot be opened, the iterator starts at its end and the path counts as
        // missing.
        const fs::directory_iterator entry = FindDirectoryEntryIgnoringCase(fs::directory_iterator(reached, error), name);
        if (entry == fs::directory_iterator())
            throw CException("Internal error: path doesn't exist: " + inPath, QualifiedFunctionName(__PRETTY_FUNCTION__),
                             __LINE__);
        const std::string onDisk = entry->path().filename().string();
        const std::string message = "Path " + inPath + " doesn't have the right case: expected " + onDisk;
        NLOG("gui", kLogError, message);
        throw CException(message, QualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__);
    }
    mCheckedPaths.insert(inPath);
}

fs::directory_iterator FindDirectoryEntryIgnoringCase(fs::directory_iterator inIterator, const std::string& inName)
{
    std::error_code error;
    // This form of increment reports a failed read through the error code and does not throw; the
    // search then ends as if nothing had matched.
    for (; inIterator != fs::directory_iterator(); inIterator.increment(error))
    {
        if (error)
            return fs::directory_iterator();
        if (EqualIgnoringCase(inIterator->path().filename().string(), inName))
            break;
    }
    return inIterator;
}

void NorvaneImageManager::SetSkin(const std::string& inSkin)
{
    // An unchanged skin stops here, because a reload replaces image objects and would invalidate
    // pointers to them for nothing.
    if (inSkin == mSkin)
        return;
    mSkin = inSkin;
    ReloadPlaceholderImages();
}

void NorvaneImageManager::SetSizeVariant(const std::string& inSizeVariant)
{
    if (inSizeVariant == mSizeVariant)
        return;
    mSizeVariant = inSizeVariant;
    ReloadPlaceholderImages();
}

// Renews the entries in place, without moving them in their lists. The old juce::Image of each
// renewed entry is destroyed, so a pointer to it must be fetched again. Strips only get a new
// path, as their frames are loaded on request.
void NorvaneImageManager::ReloadPlaceholderImages()
{
    for (ImageEntry& entry : mImages)
        if (HasPlaceholder(entry.mKey))
            entry.mImage = std::make_unique<juce::Image>(LoadImageFromFile(Expand(entry.mKey)));
    for (StripEntry& strip : mImageStrips)
        if (HasPlaceholder(strip.mKey))
            strip.mExpanded = Expand(strip.mKey);
    // A loaded drawable keeps its file; one that failed may exist in the new skin or size.
    for (auto drawable = mDrawables.begin(); drawable != mDrawables.end();)
        drawable = drawable->second ? std::next(drawable) : mDrawables.erase(drawable);
}

std::string NorvaneImageManager::Expand(const std::string& inName) const
{
    return ApplyStringConstants(inName, {{kSizePlaceholder, mSizeVariant}, {kSkinPlaceholder, mSkin}});
}

void NorvaneImageManager::SetRememberFileLookups(bool inOn)
{
    mRememberLookups = inOn;
    if (inOn)
        return;
    mFoundFolders.clear();
    mFullPaths.clear();
    mImageFileSizes.clear();
}

bool NorvaneImageManager::FindResourceFolder(const std::string& inName, std::string& outFolder,
                                             bool inWarnIfMissing) const
{
    return LookUpRemembered(mRememberLookups, mFoundFolders, inName, outFolder, [&](std::string& outFound) {
        return Resources::GetInstance()->FindFile(inName, outFound, inWarnIfMissing);
    });
}

// The name as written is tried before the resources folders. Results are filed under the expanded
// name, so skins do not mix: "__SKIN__/a.png" is remembered as "dark/a.png" while the skin is
// "dark".
std::string NorvaneImageManager::GetFullPath(const std::string& inName) const
{
    const std::string expanded = Expand(inName);
    std::string result;
    const bool found = LookUpRemembered(mRememberLookups, mFullPaths, expanded, result, [&](std::string& outPath) {
        outPath = expanded;
        if (!Exists(expanded))
        {
            std::string folder;
            if (!FindResourceFolder(expanded, folder, true))
                return false;
            // The folder is joined without a separator, so it has to bring its own.
            outPath = folder + expanded;
        }
        if (!IsAbsolute(outPath))
            outPath = WorkingFolder() + "/" + outPath;
        return true;
    });
    return found ? result : expanded;
}

// The search uses the expanded name, while the key joins the folder found to the name as written,
// ready to be expanded anew. For a strip "knob.png" the search is for "knob1.png" first and
// "knob.png" after; the key ends in "knob.png" either way.
bool NorvaneImageManager::ResolveImagePath(const std::string& inName, std::string& outKey, bool inStrip,
                                           bool inWarnIfMissing)
{
    const std::string expanded = Expand(inName);
    std::string folder;
    std::string checked;
    if (inStrip)
    {
        const std::string firstFrame = GetStripFramePath(expanded, 1);
        if (FindResourceFolder(firstFrame, folder, inWarnIfMissing))
            checked = firstFrame;
    }
    if (checked.empty())
    {
        if (!FindResourceFolder(expanded, folder, inWarnIfMissing))
            return false;
        checked = expanded;
    }
    if (!IsAbsolute(folder + checked))
        folder = WorkingFolder() + "/" + folder;
    outKey = folder + inName;
    if (mCheckPathCase)
        CheckPathCase(folder + checked);
    // The editor paints the image soon after its path is resolved: decode it meanwhile.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (!inStrip && manager && manager->isThisTheMessageThread())
    {
        if (!mPrefetch)
            mPrefetch = std::make_unique<ImagePrefetch>();
        mPrefetch->Add(GetFullPath(Expand(outKey)));
    }
    return true;
}

bool NorvaneImageManager::GetImageFileSize(const std::string& inPath, int& outWidth, int& outHeight)
{
    return ReadImageFileHeaderSize(inPath, outWidth, outHeight);
}

bool NorvaneImageManager::GetRememberedImageFileSize(const std::string& inPath, int& outWidth, int& outHeight)
{
    // The size is read into a pair of its own, which leaves the caller's width and height
    // untouched on failure.
    std::pair<int, int> size(outWidth, outHeight);
    if (!LookUpRemembered(mRememberLookups, mImageFileSizes, inPath, size, [&](std::pair<int, int>& outSize) {
            return GetImageFileSize(inPath, outSize.first, outSize.second);
        }))
        return false;
    outWidth = size.first;
    outHeight = size.second;
    return true;
}

bool NorvaneImageManager::IsSvgPath(const std::string& inPath)
{
    const std::size_t dot = ExtensionStart(inPath);
    return dot != std::string::npos && inPath.compare(dot, std::string::npos, ".svg") == 0;
}

// Frame 3 of "a/knob.png" is "a/knob3.png"; without an extension the number goes at the end.
std::string NorvaneImageManager::GetStripFramePath(const std::string& inPath, uint32_t inFrame)
{
    const std::size_t dot = ExtensionStart(inPath);
    if (dot == std::string::npos)
        return inPath + std::to_string(inFrame);
    return inPath.substr(0, dot) + std::to_string(inFrame) + inPath.substr(dot);
}

juce::Image NorvaneImageManager::LoadImageFromFile(const std::string& inName)
{
    NLOG("gui", kLogInfo, "[NorvaneImageManager] Load image from file ", inName);
    const std::string path = GetFullPath(inName);
    // A name found nowhere comes back as written: JUCE takes absolute paths only.
    if (path.empty() || path[0] != '/')
        return juce::Image();
    const auto start = std::chrono::steady_clock::now();
    juce::Image image = DecodedImageCache::GetInstance().GetFromFile(path);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    mTotalLoadTimeUs += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    return image;
}

// Filed under the name as given, before expansion. An exception stores nothing, so the next call
// tries again, unlike a file that could not be opened or decoded.
juce::Drawable* NorvaneImageManager::GetDrawable(const std::string& inName)
{
    try
    {
        const auto found = mDrawables.find(inName);
        if (found != mDrawables.end())
            return found->second.get();
        const std::string path = GetFullPath(inName);
        if (path.empty())
            return nullptr;
        std::unique_ptr<juce::Drawable> drawable;
        // juce::File expects an absolute path and asserts on others in debug builds, so a name
        // that was not found becomes an empty path here.
        const juce::File file(path[0] == '/' ? Norvane::ToJuceString(path) : juce::String());
        juce::FileInputStream input(file);
        if (path[0] == '/' && input.openedOk())
        {
            juce::MemoryOutputStream bytes(256);
            bytes.writeFromInputStream(input, -1);
            drawable = juce::Drawable::createFromImageData(bytes.getData(), bytes.getDataSize());
        }
        return mDrawables.emplace(inName, std::move(drawable)).first->second.get();
    }
    catch (const std::exception&)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "drawable image was not found : ", inName);
        return nullptr;
    }
}

// The pointer goes into the vector and holds only until mImages grows or is cleared. The
// juce::Image itself sits behind a unique_ptr and keeps its address when the entries move.
NorvaneImageManager::ImageEntry* NorvaneImageManager::FindImage(const std::string& inKey)
{
    for (ImageEntry& entry : mImages)
        if (entry.mKey == inKey)
            return &entry;
    return nullptr;
}

NorvaneImageManager::StripEntry* NorvaneImageManager::FindStrip(const std::string& inKey)
{
    for (StripEntry& entry : mImageStrips)
        if (entry.mKey == inKey)
            return &entry;
    return nullptr;
}

juce::Image* NorvaneImageManager::GetLoadedImage(const std::string& inKey)
{
    ImageEntry* entry = FindImage(inKey);
    return entry ? entry->mImage.get() : nullptr;
}

juce::Image* NorvaneImageManager::GetOrLoadImage(const std::string& inKey)
{
    // Tests for the entry, not for a valid image: an entry left by a failed load must count as
    // present, or each paint would go to the file again.
    if (!FindImage(inKey))
        ReloadImage(inKey);
    juce::Image* image = GetLoadedImage(inKey);
    return image && image->isValid() ? image : nullptr;
}

void NorvaneImageManager::ReloadImage(const std::string& inKey)
{
    // The key is still empty after a failed ResolveImagePath, as in GetImage, and no entry may be
    // filed under it.
    if (inKey.empty())
        return;
    const std::string expanded = Expand(inKey);
    if (ImageEntry* entry = FindImage(inKey))
    {
        entry->mImage = std::make_unique<juce::Image>(LoadImageFromFile(expanded));
        return;
    }
    try
    {
        // Loaded before the entry is added, so an exception leaves the list as it was.
        auto image = std::make_unique<juce::Image>(LoadImageFromFile(expanded));
        mImages.push_back({inKey, std::move(image)});
    }
    catch (const std::exception&)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "image was not found : ", expanded, "(", inKey, ")");
    }
}

// Decodes nothing: the entry ties the key to its expanded path, and GetImageFromStrip loads the
// frames.
void NorvaneImageManager::ReloadImageStrip(const std::string& inKey)
{
    const std::string expanded = Expand(inKey);
    try
    {
        if (StripEntry* strip = FindStrip(inKey))
            strip->mExpanded = expanded;
        else
            mImageStrips.push_back({inKey, expanded});
    }
    catch (const std::exception&)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "image was not found : ", expanded, "(", inKey, ")");
    }
}

juce::Image NorvaneImageManager::GetImageFromStrip(const std::string& inKey, uint32_t inFrame)
{
    StripEntry* strip = FindStrip(inKey);
    if (!strip)
    {
        ReloadImageStrip(inKey);
        strip = FindStrip(inKey);
        if (!strip)
            return juce::Image();
    }
    // With the skin "dark", frame 2 of the key "/r/__SKIN__/knob.png" is loaded from
    // "/r/dark/knob2.png".
    return LoadImageFromFile(GetStripFramePath(strip->mExpanded, inFrame));
}

juce::Image* NorvaneImageManager::GetImage(int32_t inPredefinedId)
{
    const auto found = mPredefinedImages.find(inPredefinedId);
    if (found == mPredefinedImages.end())
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Predefined image path not found : ", inPredefinedId);
        return nullptr;
    }
    std::string key;
    // The result needs no test, because a failure leaves the key empty: no entry matches it,
    // ReloadImage refuses it, and null comes back.
    ResolveImagePath(found->second, key, false, true);
    // Returned even if its decoding failed, so the caller may get an image that is not valid,
    // unlike from GetOrLoadImage.
    if (ImageEntry* entry = FindImage(key))
        return entry->mImage.get();
    ReloadImage(key);
    return GetLoadedImage(key);
}

std::string NorvaneImageManager::GetPredefinedImagePath(int32_t inPredefinedId) const
{
    const auto found = mPredefinedImages.find(inPredefinedId);
    return found == mPredefinedImages.end() ? std::string() : found->second;
}

// Destroys the image objects, so pointers from GetImage, GetLoadedImage and GetOrLoadImage end
// here. Drawables, remembered lookups and checked paths stay.
void NorvaneImageManager::ClearImages()
{
    mImages.clear();
    mImageStrips.clear();
}

bool IsImageFullyTransparent(const juce::Image& inImage)
{
    // A null image has no width, so the loop does not run; otherwise the first pixel that shows
    // ends the search.
    for (int x = 0; x < inImage.getWidth(); ++x)
        for (int y = 0; y < inImage.getHeight(); ++y)
            if (inImage.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

} // namespace Norvane::JuceNorvaneLib

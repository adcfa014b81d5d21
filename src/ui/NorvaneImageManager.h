#pragma once

#include "CSingleton.h"

#include <filesystem>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class ImagePrefetch;

// The process-wide cache of the editors' images, by key: the absolute folder in which an image
// file was found followed by the name as written, the placeholders "__SKIN__" and "__SIZE__"
// kept, so that a skin or size change finds and reloads the entries that depend on them.
// Message thread only; pointers handed out stay valid until their entry is reloaded or dropped.
class NorvaneImageManager : public CSingleton<NorvaneImageManager>
{
public:
    NorvaneImageManager();
    ~NorvaneImageManager() override;

    // Switches the file-name case check of image paths on or off; off forgets the paths checked.
    void SetCheckPathCase(bool inOn);
    bool IsCheckingPathCase() const { return mCheckPathCase; }
    // Throws CException when the letter case of the path differs from the disk's.
    void CheckPathCase(const std::string& inPath);
    // While on (an editor's build, which asks for the same few images many times), the folders
    // images were found in, their full paths and the sizes read from their headers are remembered;
    // off forgets them, so that the next build sees files changed meanwhile.
    void SetRememberFileLookups(bool inOn);

    const std::string& GetSkin() const { return mSkin; }
    const std::string& GetSizeVariant() const { return mSizeVariant; }
    // A changed value reloads every image and strip whose key holds the placeholder.
    void SetSkin(const std::string& inSkin);
    void SetSizeVariant(const std::string& inSizeVariant);
    void ReloadPlaceholderImages();

    // The placeholders expanded, found as written or in the resources folders, made absolute;
    // the expanded name unchanged when the file is found nowhere.
    std::string GetFullPath(const std::string& inName) const;
    // Finds the file (the first frame "name1.ext" first in strip mode); true with its key written.
    bool ResolveImagePath(const std::string& inName, std::string& outKey, bool inStrip, bool inWarnIfMissing);
    // Width and height from a PNG, GIF or JPEG header, without decoding.
    static bool GetImageFileSize(const std::string& inPath, int& outWidth, int& outHeight);
    // The same, remembered while file lookups are.
    bool GetRememberedImageFileSize(const std::string& inPath, int& outWidth, int& outHeight);
    static bool IsSvgPath(const std::string& inPath);
    // The name of frame inFrame of a strip: the path with the number before its extension.
    static std::string GetStripFramePath(const std::string& inPath, uint32_t inFrame);

    // Decodes the image of a name (through the decoded-image cache); never stored here.
    juce::Image LoadImageFromFile(const std::string& inName);
    // Cached per name, null included; a null one is tried again after a skin or size change.
    juce::Drawable* GetDrawable(const std::string& inName);
    juce::Image* GetLoadedImage(const std::string& inKey);
    // The decoded image of a key, loaded on its first use; null when the file could not be read or
    // decoded. A failure is kept like an image (painting does not read the file again) until the
    // key is reloaded: by ReloadImage, or by a skin or size change for a key with a placeholder.
    juce::Image* GetOrLoadImage(const std::string& inKey);
    void ReloadImage(const std::string& inKey);
    void ReloadImageStrip(const std::string& inKey);
    juce::Image GetImageFromStrip(const std::string& inKey, uint32_t inFrame);

    // The built-in icons.
    juce::Image* GetImage(int32_t inPredefinedId);
    std::string GetPredefinedImagePath(int32_t inPredefinedId) const;

    // Empties the image and strip lists (a discarded view's images).
    void ClearImages();
    uint64_t GetTotalLoadTimeUs() const { return mTotalLoadTimeUs; }
    // The images that resolved paths point at are decoded ahead on threads of their own, into
    // the decoded-image cache where loading finds them (none before a path is resolved).
    ImagePrefetch* GetPrefetch() const { return mPrefetch.get(); }

private:
    struct ImageEntry
    {
        std::string mKey;
        std::unique_ptr<juce::Image> mImage;
    };
    struct StripEntry
    {
        std::string mKey;
        std::string mExpanded;
    };

    std::string Expand(const std::string& inName) const;
    void InitPredefinedImages();
    ImageEntry* FindImage(const std::string& inKey);
    StripEntry* FindStrip(const std::string& inKey);

    uint64_t mTotalLoadTimeUs = 0;
    std::map<std::string, std::unique_ptr<juce::Drawable>> mDrawables;
    std::vector<ImageEntry> mImages;
    std::vector<StripEntry> mImageStrips;
    std::map<int32_t, std::string> mPredefinedImages;
    std::string mSkin;
    std::string mSizeVariant;
    bool mCheckPathCase = false;
    std::unordered_set<std::string> mCheckedPaths;
    // The resources folder a name was found in (found ones only: a missing file is looked for,
    // and warned about, each time), full paths by expanded name, header sizes by path.
    bool FindResourceFolder(const std::string& inName, std::string& outFolder, bool inWarnIfMissing) const;
    bool mRememberLookups = false;
    mutable std::unordered_map<std::string, std::string> mFoundFolders;
    mutable std::unordered_map<std::string, std::string> mFullPaths;
    std::unordered_map<std::string, std::pair<int, int>> mImageFileSizes;
    // Last: its threads stop before anything else goes.
    std::unique_ptr<ImagePrefetch> mPrefetch;
};

// True when the image is null or every pixel's alpha is 0.
bool IsImageFullyTransparent(const juce::Image& inImage);

// Advances a folder iterator to the first entry whose file name equals the name ignoring case, or
// to the end.
std::filesystem::directory_iterator FindDirectoryEntryIgnoringCase(std::filesystem::directory_iterator inIterator,
                                                                   const std::string& inName);

} // namespace Norvane::JuceNorvaneLib

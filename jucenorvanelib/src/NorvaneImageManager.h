#pragma once

#include "CSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// The process-wide cache of the editors' images, by key: the absolute folder in which an image
// file was found followed by the name as written (placeholders "__SKIN__" and "__SIZE__" kept).
class NorvaneImageManager : public CSingleton<NorvaneImageManager>
{
public:
    NorvaneImageManager();
    ~NorvaneImageManager() override;

    // Switches the file-name case check of image paths on or off; off forgets the paths checked.
    void SetCheckPathCase(bool inOn);
    bool IsCheckingPathCase() const { return mCheckPathCase; }

    const std::string& GetSkin() const { return mSkin; }
    void SetSkin(const std::string& inSkin);

    // The placeholders expanded, found as written or in the resources folders, made absolute.
    std::string GetFullPath(const std::string& inName) const;
    // Finds the file (the first frame "name1.ext" in strip mode); true with its key written.
    bool ResolveImagePath(const std::string& inName, std::string& outKey, bool inStrip, bool inWarnIfMissing) const;
    // Width and height from a PNG or GIF header, without decoding.
    static bool GetImageFileSize(const std::string& inPath, int& outWidth, int& outHeight);
    static bool IsSvgPath(const std::string& inPath);
    // The name of frame inFrame of a strip: the path with the number before its extension.
    static std::string GetStripFramePath(const std::string& inPath, uint32_t inFrame);

    juce::Drawable* GetDrawable(const std::string& inName);
    juce::Image* GetLoadedImage(const std::string& inKey);
    void ReloadImage(const std::string& inKey);
    void ReloadImageStrip(const std::string& inKey);
    juce::Image GetImageFromStrip(const std::string& inKey, uint32_t inFrame);

private:
    std::string Expand(const std::string& inName) const;

    std::unordered_map<std::string, juce::Image> mImages;
    std::set<std::string> mImageStrips;
    std::map<std::string, std::unique_ptr<juce::Drawable>> mDrawables;
    std::set<std::string> mCheckedPaths;
    std::string mSkin;
    std::string mSizeVariant;
    bool mCheckPathCase = false;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "CSingleton.h"

#include <juce_graphics/juce_graphics.h>

#include <set>
#include <string>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// The process-wide cache of the editors' images, by path. Images are loaded into it once the
// editor is built from its description; for now it only holds its settings.
class NorvaneImageManager : public CSingleton<NorvaneImageManager>
{
public:
    NorvaneImageManager();
    ~NorvaneImageManager() override;

    // Switches the file-name case check of image paths on or off; off forgets the paths checked.
    void SetCheckPathCase(bool inOn);
    bool IsCheckingPathCase() const { return mCheckPathCase; }

private:
    std::unordered_map<std::string, juce::Image> mCache;
    std::set<std::string> mCheckedPaths;
    bool mCheckPathCase = false;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <vector>

namespace testsupport {

// Writes a PNG of one colour, with transparent rectangles cut out, making its folder.
inline void WritePng(const std::filesystem::path& inPath, int inWidth, int inHeight, juce::Colour inColour,
                     const std::vector<juce::Rectangle<int>>& inHoles = {})
{
    std::filesystem::create_directories(inPath.parent_path());
    juce::Image image(juce::Image::ARGB, inWidth, inHeight, true);
    image.clear(image.getBounds(), inColour);
    for (const auto& hole : inHoles)
        image.clear(hole, juce::Colours::transparentBlack);
    juce::File file(inPath.string());
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

} // namespace testsupport

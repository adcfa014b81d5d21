#pragma once

#include "UITestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

// The repository's root, seen from the test data folder.
inline std::filesystem::path RepositoryFolder()
{
    return std::filesystem::path(BRISQUEL_TEST_DATA_DIR).parent_path().parent_path().parent_path();
}

// The stored pictures of the library's drawing tests.
inline std::filesystem::path GoldenFolder()
{
    return RepositoryFolder() / "jucenorvanelib" / "tests" / "golden";
}

// Compares with the stored picture: at most 1 % of the pixels may differ by more than 24 in a
// channel (text rasterising varies a little between FreeType builds). BRISQUEL_UPDATE_GOLDEN=1
// stores the picture instead.
inline void ExpectMatchesGolden(const juce::Image& inImage, const std::string& inName)
{
    const juce::File file((GoldenFolder() / (inName + ".png")).string());
    if (std::getenv("BRISQUEL_UPDATE_GOLDEN"))
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(inImage, stream);
        return;
    }
    const juce::Image golden = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(golden.isValid()) << "no stored picture " << file.getFullPathName();
    ASSERT_EQ(golden.getBounds(), inImage.getBounds()) << inName;
    int differing = 0;
    for (int y = 0; y < golden.getHeight(); ++y)
        for (int x = 0; x < golden.getWidth(); ++x)
            if (!Near(golden.getPixelAt(x, y), inImage.getPixelAt(x, y), 24))
                ++differing;
    EXPECT_LE(differing, golden.getWidth() * golden.getHeight() / 100) << inName << ": " << differing << " pixels differ";
}

} // namespace uitest

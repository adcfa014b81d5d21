// The filter items' frame: its corner radius, the colour of each edge, and nothing while disabled.
#include "PresetBrowser/EditableButton.h"

#include "UITestSupport.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;

// The radius is the corner size less half a pixel, bounded by half the height or width less one.
TEST(FilterItemBorder, Radius)
{
    struct Case
    {
        float mCorner, mW, mH, mRadius;
    };
    for (const Case& c : {Case{10.0f, 40.0f, 12.0f, 5.5f}, Case{4.0f, 40.0f, 30.0f, 3.5f}, Case{20.0f, 9.0f, 30.0f, 4.0f}})
        EXPECT_FLOAT_EQ(FilterItem::BorderRadius(c.mCorner, c.mW, c.mH), c.mRadius) << c.mCorner << " " << c.mW;
}

// Top edge in the top colour, bottom edge in the bottom colour, sides in the fixed grey; a disabled
// parent leaves the picture untouched.
TEST(FilterItemBorder, EdgesAndDisabledItems)
{
    uitest::EnsureJuceGui();
    const juce::Colour top(0xffc8a45au), bottom(0xff2050d0u), background(0xff000000u);
    auto paint = [&](FilterItem& ioItem) {
        juce::Image image(juce::Image::ARGB, 40, 30, true);
        juce::Graphics g(image);
        g.fillAll(background);
        ioItem.DrawBorder(g, 0.0f, 0.0f, 40.0f, 30.0f, 4.0f, top, bottom);
        return image;
    };
    FilterItem item("Item", false);
    const juce::Image image = paint(item);
    EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 0), top)) << image.getPixelAt(20, 0).toDisplayString(true);
    EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 29), bottom)) << image.getPixelAt(20, 29).toDisplayString(true);
    EXPECT_TRUE(uitest::Near(image.getPixelAt(0, 15), juce::Colour(FilterItem::kSideColour)));
    EXPECT_TRUE(uitest::Near(image.getPixelAt(39, 15), juce::Colour(FilterItem::kSideColour)));
    EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 15), background));

    juce::Component parent;
    parent.addAndMakeVisible(item);
    parent.setEnabled(false);
    const juce::Image disabled = paint(item);
    EXPECT_TRUE(uitest::Near(disabled.getPixelAt(20, 0), background));
    EXPECT_TRUE(uitest::Near(disabled.getPixelAt(0, 15), background));
    parent.removeChildComponent(&item);
}

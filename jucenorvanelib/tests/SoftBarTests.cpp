// The flat bar view: its bar size from pixels, margins and fractions, the value fill (plain,
// bipolar, reversed, gradient), the range drawings, and stored pictures.
#include "CException.h"
#include "GoldenSupport.h"
#include "KnobTestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;

namespace {

// Even the closest channel, red, differs by 16 between the two colours (0x20 against 0x30), twice
// the tolerance of 8 that FilledColumns passes, so background is not counted as fill.
const juce::Colour kBack(0xff202020u);
const juce::Colour kFill(0xff30c0f0u);

// A bar on one stub parameter, configured from an element, then sized and loaded.
struct BarRig
{
    // The steps run in a fixed order: GUI first, then the generator's callback, the bar, its size,
    // the element, the colours and last UpdateAfterChildrenLoading. Errors raised while loading
    // leave through this constructor, which the refusal test relies on.
    explicit BarRig(const std::string& inXml, int inW = 100, int inH = 20, float inValue = 0.5f, int inHorizontal = 1)
    {
        uitest::EnsureJuceGui();
        // Must be set before the bar is built, because building it is what makes the generator
        // create the controller that mLast returns below. The value is captured by copy, so the
        // callback doesn't depend on this constructor's argument.
        mGenerator.mSetUp = [inValue](KnobController& k) { k.mValue = inValue; };
        ui::ISliderAttribute attributes;
        attributes.mHorizontal = inHorizontal;
        mBar = std::make_unique<ui::SoftBar>("bar", attributes, &mGenerator, std::vector<int32_t>{1});
        mController = mGenerator.mLast;
        // Sized before loading so margins and pixel sizes can be turned into fractions of a real
        // width and height. With a size of 0 the conversion has to wait, as a later test shows.
        mBar->setSize(inW, inH);
        uitest::XmlFragment xml(inXml);
        mBar->InitFromXml(xml.Node(), mContext);
        // Set after InitFromXml so the colours the probes compare against hold whatever the
        // element loaded.
        mBar->mBgColour = kBack;
        mBar->mForegroundColour = kFill;
        mBar->UpdateAfterChildrenLoading();
    }
    juce::Image Snapshot()
    {
        // A scale of 1 makes one image pixel equal one component pixel, so column numbers can be
        // compared with values times the width.
        return mBar->createComponentSnapshot(mBar->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
    }

    ui::DeclarativeUI::UIBuilderContext mContext;
    // Declared before mBar, so it is destroyed after it and the generator pointer handed to the
    // bar stays valid for the bar's whole life.
    KnobGenerator mGenerator;
    std::unique_ptr<ui::SoftBar> mBar;
    KnobController* mController = nullptr;
};

// The columns of a horizontal bar's middle row painted in the fill colour.
std::vector<int> FilledColumns(juce::Image inImage)
{
    // Filled from left to right, so front() and back() are the outermost filled columns; empty
    // when the bar shows no fill.
    std::vector<int> columns;
    for (int x = 0; x < inImage.getWidth(); ++x)
        if (uitest::Near(inImage.getPixelAt(x, inImage.getHeight() / 2), kFill, 8))
            columns.push_back(x);
    return columns;
}

} // namespace

TEST(SoftBar, SizesFromPixelsMarginsAndFractions)
{
    struct Case
    {
        const char* mXml;
        int mW;
        int mH;
        juce::Rectangle<float> mBar;
    };
    // A margin is the total for both sides and the bar is centred: margin-height 10 on a height of
    // 100 leaves 90 and starts at 5. In the combined case the width becomes 90 from x 5, and 4
    // pixels of 20 start at y (20 - 4) / 2 = 8.
    const Case cases[] = {
        {"<softbar inner-width=\"1\"/>", 100, 20, {0.0f, 0.0f, 100.0f, 20.0f}},     // 1 stays the full width
        {"<softbar inner-width=\"2\"/>", 100, 20, {49.0f, 0.0f, 2.0f, 20.0f}},      // 2 is two pixels
        {"<softbar margin-height=\"10\"/>", 20, 100, {0.0f, 5.0f, 20.0f, 90.0f}},   // 0.9 of the height
        {"<softbar margin-width=\"150\"/>", 100, 20, {50.0f, 0.0f, 0.0f, 20.0f}},   // wider margin: no bar
        {"<softbar margin-width=\"10\" inner-height=\"4\"/>", 100, 20, {5.0f, 8.0f, 90.0f, 4.0f}},
        {"<softbar inner-width=\"150\"/>", 100, 20, {0.0f, 0.0f, 100.0f, 20.0f}},   // wider: the full width
    };
    for (const Case& c : cases)
    {
        BarRig rig(c.mXml, c.mW, c.mH);
        EXPECT_EQ(rig.mBar->GetBarRect(), c.mBar) << c.mXml;
        EXPECT_GE(rig.mBar->GetBarRect().getWidth(), 0.0f) << c.mXml;
        // Pixels are converted once: painting keeps the bar.
        (void)rig.Snapshot();
        (void)rig.Snapshot();
        EXPECT_EQ(rig.mBar->GetBarRect(), c.mBar) << c.mXml << " after painting";
    }
    BarRig fraction("<softbar margin-height=\"10\"/>", 20, 100);
    // After loading, the member holds a fraction and no longer pixels: 1 - 10 / 100 = 0.9.
    EXPECT_FLOAT_EQ(fraction.mBar->mInnerHeight, 0.9f);
}

TEST(SoftBar, ASizeOfZeroAtLoadWaitsForTheLayout)
{
    BarRig rig("<softbar margin-width=\"10\"/>", 0, 0);
    // An unconverted margin is kept as negative pixels, so -10 still means "10 pixels of margin"
    // until a real size arrives.
    EXPECT_FLOAT_EQ(rig.mBar->mInnerWidth, -10.0f);
    (void)rig.Snapshot(); // an empty component paints without dividing by its size
    rig.mBar->setSize(100, 20);
    (void)rig.Snapshot();
    // The layout gave a width of 100, so the waiting -10 has become 1 - 10 / 100 = 0.9.
    EXPECT_FLOAT_EQ(rig.mBar->mInnerWidth, 0.9f);
    // A division by the earlier width of 0 would show up here as infinity or NaN.
    for (float v : {rig.mBar->GetBarRect().getX(), rig.mBar->GetBarRect().getWidth()})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(SoftBar, BothASizeAndAMarginAreRefused)
{
    struct Case
    {
        const char* mXml;
        const char* mMessage;
    };
    for (const Case& c : {Case{"<softbar inner-width=\"4\" margin-width=\"2\"/>",
                               "Can't have both inner-width and margin-width for slider bar"},
                          Case{"<softbar inner-height=\"4\" margin-height=\"2\"/>",
                               "Can't have both inner-height and margin-height for slider bar"}})
    {
        try
        {
            // The exception comes from loading the element inside the rig's constructor, so the
            // next line is reached when nothing was thrown.
            BarRig rig(c.mXml);
            ADD_FAILURE() << c.mXml;
        }
        catch (const Norvane::CException& e)
        {
            // Looks for the message as a part of what(), so text around it doesn't matter.
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
}

TEST(SoftBar, TheFillCoversTheValueFromItsEndOrFromTheMiddle)
{
    struct Case
    {
        const char* mXml;
        float mValue;
        int mFirst; // first and last filled column, -1 for none
        int mLast;
    };
    // At a width of 100 a value v fills v * 100 columns from the left: 0.25 gives columns 0 to 24.
    // Bipolar fills between the middle and the value, so 0.25 gives 25 to 49, 0.75 gives 50 to 74,
    // and 0.5 leaves nothing to fill.
    const Case cases[] = {
        {"<softbar/>", 0.25f, 0, 24},
        {"<softbar/>", 1.0f, 0, 99},
        {"<softbar/>", 0.0f, -1, -1},
        {"<softbar bipolar=\"1\"/>", 0.25f, 25, 49},
        {"<softbar bipolar=\"1\"/>", 0.75f, 50, 74},
        {"<softbar bipolar=\"1\"/>", 0.5f, -1, -1},
    };
    for (const Case& c : cases)
    {
        BarRig rig(c.mXml, 100, 20, c.mValue);
        const std::vector<int> filled = FilledColumns(rig.Snapshot());
        // Rows without a fill end here, since front() and back() must not be called on an empty
        // vector.
        if (c.mFirst < 0)
        {
            EXPECT_TRUE(filled.empty()) << c.mXml << " at " << c.mValue;
            continue;
        }
        // ASSERT rather than EXPECT, because the two calls below need at least one column.
        ASSERT_FALSE(filled.empty()) << c.mXml << " at " << c.mValue;
        EXPECT_EQ(filled.front(), c.mFirst) << c.mXml << " at " << c.mValue;
        EXPECT_EQ(filled.back(), c.mLast) << c.mXml << " at " << c.mValue;
    }
    // "reverse" fills for 1 - value.
    BarRig reversed("<softbar/>", 100, 20, 0.25f);
    reversed.mBar->mReverse = true;
    // 1 - 0.25 = 0.75, so the last filled column is 74 instead of 24.
    EXPECT_EQ(FilledColumns(reversed.Snapshot()).back(), 74);
}

TEST(SoftBar, AValueRangeOfLengthZeroIsTheOnePixelLine)
{
    BarRig rig("<softbar/>", 100, 20, 0.0f);
    // The last argument clears the image to transparent, so an alpha of 0 below means that nothing
    // was drawn there.
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g(image);
        rig.mBar->DrawValueRange(g, 0.3f, 0.0f, juce::Colours::red, juce::Colour(0x00ffffffu), false);
    }
    // The start 0.3 of 100 pixels is column 30; with a length of 0 just that column is painted,
    // and its neighbours 29 and 31 stay clear.
    EXPECT_EQ(image.getPixelAt(30, 10), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(29, 10).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(31, 10).getAlpha(), 0);
}

// The stored pictures were made by this test with BRISQUEL_UPDATE_GOLDEN=1.
TEST(SoftBar, HorizontalVerticalBipolarAndGradientMatchTheStoredPictures)
{
    struct Case
    {
        const char* mName;
        const char* mXml;
        int mW;
        int mH;
        int mHorizontal;
        float mValue;
        bool mGradient;
    };
    // The vertical case swaps width and height and passes 0 for mHorizontal. Its 8 pixels are half
    // of the width of 16, while margin-height 4 in the first case leaves 12 of 16 pixels.
    const Case cases[] = {
        {"softbar_horizontal", "<softbar margin-height=\"4\" center-color=\"0xffffffff\"/>", 64, 16, 1, 0.6f, false},
        {"softbar_vertical", "<softbar inner-width=\"8\"/>", 16, 64, 0, 0.3f, false},
        {"softbar_bipolar", "<softbar bipolar=\"1\" inner-center=\"1\" center-color=\"0xffffffff\"/>", 64, 16, 1, 0.2f,
         false},
        {"softbar_gradient", "<softbar/>", 64, 16, 1, 0.8f, true},
    };
    for (const Case& c : cases)
    {
        BarRig rig(c.mXml, c.mW, c.mH, c.mValue, c.mHorizontal);
        // Set on the loaded bar before the snapshot, so it takes effect when the picture is
        // painted.
        rig.mBar->mForegroundGradient = c.mGradient;
        uitest::ExpectMatchesGolden(rig.Snapshot(), c.mName);
    }
}

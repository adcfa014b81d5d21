// The waveform display: the waveform and phase parameters by name, the samples of each waveform,
// the pictures of a sine and a square, and the widths before and after the height at load time.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "GoldenSupport.h"
#include "UITestSupport.h"
#include "widgets/meters/WaveformDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// GoogleTest builds a fresh fixture for each test, so parameter values set in one test never reach
// the next.
class WaveformDisplayTest : public ::testing::Test
{
protected:
    WaveformDisplayTest()
    {
        uitest::EnsureJuceGui();
        // The context points at the fixture's own generator, so a display made with it must go
        // before the fixture does; the tests hold theirs in locals.
        mContext.mGenerator = &mGenerator;
        // The indexing is there for its side effect: it makes entries 1 to 3 before a display
        // binds to them.
        for (int32_t id = 1; id <= 3; ++id)
            mGenerator.mParameters[id];
    }
    // A display bound to p1 as "WaveForm" and p2 as "Phase", 120 x 60, loaded.
    std::unique_ptr<WaveformDisplay> Make(const std::string& inAttributes = "")
    {
        // The extra attributes land in the opening tag after the bounds. The third parameter has a
        // title that is neither of the two the display looks for.
        uitest::XmlFragment xml("<waveformdisplay x=\"0\" y=\"0\" w=\"120\" h=\"60\" " + inAttributes +
                                "><multiple_params param=\"p1\" title=\"WaveForm\"/>"
                                "<multiple_params param=\"p2\" title=\"Phase\"/>"
                                "<multiple_params param=\"p3\" title=\"Other\"/></waveformdisplay>");
        std::unique_ptr<WaveformDisplay> display(WaveformDisplay::Create(xml.Node(), "Wave", mContext));
        // The attribute pass comes before the end of loading, so that the height of 60 is known
        // when loading ends.
        DUI::SmartComponent::GetSmartComponentAttribute(xml.Node(), display.get(), mContext);
        display->UpdateAfterChildrenLoading();
        return display;
    }
    void Set(WaveformDisplay& ioDisplay, int32_t inId, float inValue)
    {
        // The value goes into the model first, because the update below passes only the id.
        mGenerator.mParameters[inId].mValue = inValue;
        ioDisplay.UpdateViewFromModel(inId);
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(WaveformDisplayTest, TheWaveformAndThePhaseComeFromTheirParametersByName)
{
    const auto display = Make();
    // The cases run in turn on one display and build on each other: the triangle chosen by the
    // third must survive the phase change in the fourth, and both must survive the fifth.
    const struct
    {
        int32_t mId;
        float mValue;
        int32_t mWaveform;
        float mPhase;
    } cases[] = {
        {1, 1.0f, WaveformDisplay::kSquare, 0.0f},   {1, 0.5f, WaveformDisplay::kRampUp, 0.0f},
        {1, 0.3f, WaveformDisplay::kTriangle, 0.0f}, {2, 0.25f, WaveformDisplay::kTriangle, 0.25f},
        {3, 0.9f, WaveformDisplay::kTriangle, 0.25f}, // another name changes nothing
    };
    for (const auto& c : cases)
    {
        Set(*display, c.mId, c.mValue);
        EXPECT_EQ(display->mWaveform, c.mWaveform) << c.mId << " " << c.mValue;
        EXPECT_FLOAT_EQ(display->mPhase, c.mPhase) << c.mId << " " << c.mValue;
    }
}

TEST_F(WaveformDisplayTest, SamplesOfEachWaveform)
{
    // Sample i lies i/4 of a period in, plus the phase: a centred sine at phase 0.25 starts at
    // sin(2π · 0.25) = 1. Where a waveform is listed both ways at phase 0, the uncentred row is
    // the centred one moved by two samples, half a period. The centred ramp up climbs 0, 0.5 and
    // wraps to -1 at sample 2.
    const struct
    {
        int mWaveform;
        float mPhase;
        bool mCentred;
        float mAt[4]; // samples 0, 1, 2, 3 of a width of 4
    } cases[] = {
        {WaveformDisplay::kSine, 0.0f, true, {0.0f, 1.0f, 0.0f, -1.0f}},
        {WaveformDisplay::kSine, 0.0f, false, {0.0f, -1.0f, 0.0f, 1.0f}},
        {WaveformDisplay::kSine, 0.25f, true, {1.0f, 0.0f, -1.0f, 0.0f}}, // starts at its extreme
        {WaveformDisplay::kTriangle, 0.0f, true, {-1.0f, 0.0f, 1.0f, 0.0f}},
        {WaveformDisplay::kTriangle, 0.0f, false, {1.0f, 0.0f, -1.0f, 0.0f}},
        {WaveformDisplay::kRampUp, 0.0f, true, {0.0f, 0.5f, -1.0f, -0.5f}},
        {WaveformDisplay::kRampDown, 0.0f, false, {1.0f, 0.5f, 0.0f, -0.5f}},
        {WaveformDisplay::kSquare, 0.0f, true, {1.0f, 1.0f, -1.0f, -1.0f}},
        {WaveformDisplay::kSquare, 0.0f, false, {-1.0f, -1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        const std::vector<float> samples = WaveformDisplay::ComputeSamples(c.mWaveform, c.mPhase, c.mCentred, 4);
        // A fatal check, since the loop below would read past the end of a shorter vector.
        ASSERT_EQ(samples.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(samples[static_cast<std::size_t>(i)], c.mAt[i], 1e-5f)
                << "waveform " << c.mWaveform << " phase " << c.mPhase << " centred " << c.mCentred << " at " << i;
    }
    EXPECT_TRUE(WaveformDisplay::ComputeSamples(WaveformDisplay::kSine, 0.0f, true, 0).empty());
    // A number that is no waveform gives an empty result, just as a width of 0 does.
    EXPECT_TRUE(WaveformDisplay::ComputeSamples(5, 0.0f, true, 10).empty());
}

TEST_F(WaveformDisplayTest, GoldenSineAndSquare)
{
    // Explicit colours keep the pictures independent of the widget's defaults.
    const auto display = Make("bg-color=\"FF141417\" wave-color=\"FFC8A45A\" axis-color=\"FF5C5850\"");
    const struct
    {
        // The parameter's value, not a waveform constant: 0.0 picks the sine and 1.0 the square.
        float mWaveform;
        const char* mName;
    } cases[] = {{0.0f, "waveform_sine"}, {1.0f, "waveform_square"}};
    for (const auto& c : cases)
    {
        Set(*display, 1, c.mWaveform);
        uitest::ExpectMatchesGolden(display->createComponentSnapshot(display->getLocalBounds(), true, 1.0f), c.mName);
    }
}

TEST_F(WaveformDisplayTest, WidthsFollowTheHeightAtLoadAndAreFiniteBeforeIt)
{
    // A square at phase 0: its upper run lies at y = 5 over the second half; the rows of its stroke.
    auto litRows = [](WaveformDisplay& inDisplay) {
        const juce::Image image = inDisplay.createComponentSnapshot(inDisplay.getLocalBounds(), true, 1.0f);
        int rows = 0;
        for (int y = 0; y < image.getHeight() / 2; ++y)
        {
            // At a width of 120 this is column 90, the middle of the second half, clear of the
            // square's vertical edges.
            const juce::Colour pixel = image.getPixelAt(image.getWidth() * 3 / 4, y);
            if (pixel.getRed() > 150 && pixel.getAlpha() > 200)
                ++rows;
        }
        return rows;
    };
    // Background and axis are black, so only the wave can pass the red threshold.
    const auto display = Make("bg-color=\"FF000000\" wave-color=\"FFFF0000\" axis-color=\"FF000000\"");
    Set(*display, 1, 1.0f);
    const int atLoad = litRows(*display);
    EXPECT_GE(atLoad, 3);
    display->setSize(120, 120);
    // The height grows from 60 to 120 after loading, a factor of 2. With n rows at load and n at
    // least 3, 2n is at least n + 3.
    EXPECT_GE(litRows(*display), atLoad + 3) << "twice the height, twice the stroke";

    // Never loaded: no height to scale by, the design widths.
    uitest::XmlFragment xml("<waveformdisplay wave-color=\"FFFF0000\"><multiple_params param=\"p1\" title=\"WaveForm\"/>"
                            "</waveformdisplay>");
    std::unique_ptr<WaveformDisplay> loose(WaveformDisplay::Create(xml.Node(), "Loose", mContext));
    // The same height as the loaded display, whose factor at load is 60 / 60 = 1, so both must
    // show the same stroke.
    loose->setBounds(0, 0, 120, 60);
    Set(*loose, 1, 1.0f);
    EXPECT_EQ(loose->mReferenceHeight, 0);
    EXPECT_EQ(litRows(*loose), atLoad);
    // No width: no samples, nothing but the background and the axis.
    loose->setBounds(0, 0, 0, 60);
    // The image starts transparent and is wider than the component. Calling paint directly skips
    // JUCE's clipping to the bounds, so a stray stroke at the tested pixel would show.
    juce::Image image(juce::Image::ARGB, 4, 60, true);
    juce::Graphics g(image);
    loose->paint(g);
    EXPECT_EQ(image.getPixelAt(2, 10).getAlpha(), 0);
}

TEST_F(WaveformDisplayTest, RefusedBindingsAndAttributes)
{
    // Two parameter ids with a single name.
    EXPECT_THROW(WaveformDisplay("w", &mGenerator, {1, 2}, {"WaveForm"}), std::runtime_error);
    // A list without a title for every parameter.
    uitest::XmlFragment untitled("<waveformdisplay><multiple_params param=\"p1\" title=\"WaveForm\"/>"
                                 "<multiple_params param=\"p2\"/></waveformdisplay>");
    // The delete frees the display if Create returns one instead of throwing.
    EXPECT_THROW(delete WaveformDisplay::Create(untitled.Node(), "w", mContext), std::runtime_error);
    uitest::XmlFragment centred("<waveformdisplay param=\"p1\" centered=\"yes\"/>");
    EXPECT_THROW(delete WaveformDisplay::Create(centred.Node(), "w", mContext), Norvane::CException);
    uitest::XmlFragment offCentre("<waveformdisplay param=\"p1\" centered=\"0\"/>");
    // Create alone reads the attribute, and a single parameter without a title is accepted.
    std::unique_ptr<WaveformDisplay> display(WaveformDisplay::Create(offCentre.Node(), "w", mContext));
    EXPECT_FALSE(display->mCentred);
}

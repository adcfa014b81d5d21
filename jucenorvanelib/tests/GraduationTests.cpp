// The graduation scale: tick positions and labels for the four directions, the minimum distance,
// reversed ranges, the mapping copied from a parameter, the attribute errors, the painted marks and
// the zoom.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "KnobTestSupport.h"
#include "UITestSupport.h"
#include "math/mapping/PotardMappingUtils.h"
#include "widgets/meters/GraduationComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Builds scales from XML and turns build failures into text. The context holds a pointer to
// mGenerator, so the generator is declared first and outlives it.
class GraduationTest : public ::testing::Test
{
protected:
    GraduationTest()
    {
        uitest::EnsureJuceGui();
        uitest::FixtureFolder();
        mContext.mGenerator = &mGenerator;
    }
    std::unique_ptr<GraduationComponent> Make(const std::string& inXml, int inW, int inH)
    {
        uitest::XmlFragment xml(inXml);
        // Create returns a raw pointer that the caller owns; taking it into the unique_ptr at once
        // frees the scale if a later step throws.
        std::unique_ptr<GraduationComponent> scale(GraduationComponent::Create(xml.Node(), "Scale", mContext));
        scale->setBounds(0, 0, inW, inH);
        scale->UpdateAfterChildrenLoading();
        return scale;
    }
    // Runs the full build at a fixed size of 20 by 100, so an exception from creation or from the
    // steps after it is caught alike. The scale itself is discarded, and "(no error)" stands for a
    // successful build.
    std::string Error(const std::string& inXml)
    {
        try
        {
            Make(inXml, 20, 100);
        }
        catch (const Norvane::CException& e)
        {
            return e.what();
        }
        return "(no error)";
    }

    knobtest::KnobGenerator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

using Ticks = std::vector<std::pair<float, float>>; // (position, label)

void ExpectTicks(const GraduationComponent& inScale, const Ticks& inExpected, const std::string& inCase)
{
    const auto& ticks = inScale.GetTicks();
    // The sizes must match before the loop indexes both lists. ASSERT_EQ leaves this helper only,
    // so the calling test goes on with its next case.
    ASSERT_EQ(ticks.size(), inExpected.size()) << inCase;
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_NEAR(ticks[i].mPosition, inExpected[i].first, 1e-3) << inCase << " tick " << i;
        EXPECT_NEAR(ticks[i].mLabel, inExpected[i].second, 1e-5) << inCase << " tick " << i;
    }
}

} // namespace

TEST_F(GraduationTest, TicksFollowTheStepTheDirectionAndTheMinimumDistance)
{
    struct Case
    {
        const char* mXml;
        int mW, mH;
        Ticks mTicks;
    };
    // Positions are in pixels from the top or left edge. Upwards is the default, so label 0.2 on a
    // height of 100 lies at 100 - 20 = 80. Steps of 0.1 are 10 pixels apart there: a min-distance
    // of 5 keeps them, while the default of 15 drops every second one. Padding shortens the scale
    // at both ends and factor multiplies the labels: a width of 120 with padding 10 leaves 100
    // pixels, so 0.25 lies at 10 + 25 = 35 and reads 25.
    const Case cases[] = {
        {"<graduation min-distance=\"5\"/>", 20, 100,
         {{100, 0}, {90, .1f}, {80, .2f}, {70, .3f}, {60, .4f}, {50, .5f}, {40, .6f}, {30, .7f}, {20, .8f}, {10, .9f}, {0, 1}}},
        {"<graduation/>", 20, 100, {{100, 0}, {80, .2f}, {60, .4f}, {40, .6f}, {20, .8f}, {0, 1}}},
        // 0.9 at 10 is dropped: the far end is closer than 15.
        {"<graduation graduation-step=\"0.3\"/>", 20, 100, {{100, 0}, {70, .3f}, {40, .6f}, {0, 1}}},
        {"<graduation style=\"top-to-bottom\"/>", 20, 100, {{0, 0}, {20, .2f}, {40, .4f}, {60, .6f}, {80, .8f}, {100, 1}}},
        {"<graduation style=\"left-to-right\" padding=\"10\" factor=\"100\" graduation-step=\"0.25\" min-distance=\"5\"/>",
         120, 20, {{10, 0}, {35, 25}, {60, 50}, {85, 75}, {110, 100}}},
        {"<graduation style=\"right-to-left\" graduation-step=\"0.5\"/>", 100, 20, {{100, 0}, {50, .5f}, {0, 1}}},
        // A range that runs downwards: the step follows it, the first tick carries the minimum.
        {"<graduation mapping-min=\"1\" mapping-max=\"0\" graduation-step=\"0.25\" min-distance=\"5\"/>", 20, 100,
         {{100, 1}, {75, .75f}, {50, .5f}, {25, .25f}, {0, 0}}},
        // trunc(0.05 / 0.5) * 0.5 = 0 is outside the range: the first inner tick is 0.5.
        {"<graduation mapping-min=\"0.05\" mapping-max=\"1.05\" min-distance=\"3\" graduation-step=\"0.5\"/>", 20, 100,
         {{100, .05f}, {55, .5f}, {5, 1}, {0, 1.05f}}},
        // A step that never reaches the far end leaves the two ends only.
        {"<graduation graduation-step=\"0\"/>", 20, 100, {{100, 0}, {0, 1}}},
        {"<graduation graduation-step=\"-0.1\"/>", 20, 100, {{100, 0}, {0, 1}}},
    };
    for (const Case& c : cases)
        ExpectTicks(*Make(c.mXml, c.mW, c.mH), c.mTicks, c.mXml);
}

TEST_F(GraduationTest, TheMappingComesFromTheParameterOrTheAttributes)
{
    // Set before Make, so that the controller created for p1 carries this mapping. Its range of 24
    // over 100 pixels puts a step of 6 every 25 pixels, with -6 at 75.
    mGenerator.mSetUp = [](knobtest::KnobController& ioController) {
        ioController.mMapping = Norvane::MappingTools::Mapping(-12.0f, 12.0f, nullptr, false, 1, 1);
    };
    auto fromParam = Make("<graduation param=\"p1\" graduation-step=\"6\" min-distance=\"5\"/>", 20, 100);
    EXPECT_EQ(fromParam->GetMapping().mPrecision, 1);
    ExpectTicks(*fromParam, {{100, -12}, {75, -6}, {50, 0}, {25, 6}, {0, 12}}, "param");

    // A single mapping-precision sets both the normal and the fine-tune precision; without the
    // attribute the precision is -1.
    auto precise = Make("<graduation mapping-min=\"0\" mapping-max=\"10\" mapping-precision=\"2\"/>", 20, 100);
    EXPECT_EQ(precise->GetMapping().mPrecision, 2);
    EXPECT_EQ(precise->GetMapping().mPrecisionFinetune, 2);
    EXPECT_EQ(precise->GetMapping().mMax, 10.0f);
    EXPECT_EQ(Make("<graduation/>", 20, 100)->GetMapping().mPrecision, -1);
}

TEST_F(GraduationTest, ConflictingOrUnknownAttributesStopTheBuild)
{
    // A parameter brings its own mapping, so param excludes the mapping attributes, and one of
    // them is enough to be refused. The messages are searched as substrings, which lets the second
    // case give just a part.
    const std::pair<const char*, const char*> cases[] = {
        {"<graduation param=\"p1\" mapping-max=\"3\"/>",
         "Graduation component Scale: can't define mapping-type, mapping-min or mapping-max if param is defined."},
        {"<graduation param=\"p1\" mapping-type=\"linear\"/>", "can't define mapping-type"},
        {"<graduation style=\"sideways\"/>", "Graduation component Scale: unknown style 'sideways'."},
    };
    for (const auto& [xml, message] : cases)
        EXPECT_NE(Error(xml).find(message), std::string::npos) << xml << ": " << Error(xml);
}

// A scale whose step makes more ticks than a loop may run is refused at once, and a mapping that
// no float step can walk (2^31 wide) is laid out in bounded time, never by a float that stops
// changing.
TEST_F(GraduationTest, StepsThatWouldNeverEndReturnOrAreRefusedAtOnce)
{
    struct Case
    {
        const char* mXml;
        const char* mError; // empty: built
    };
    // The limit is on range divided by step: 10000 / 0.0001 is 100 million ticks and is refused,
    // while 1000000 / 10 is exactly 100000 and still builds. A step of 0 is not an error, since it
    // leaves the two ends. The bounds 2^31 and -2^31 are refused as out of range before any
    // layout.
    const Case cases[] = {
        {"<graduation mapping-min=\"0\" mapping-max=\"10000\" graduation-step=\"0.0001\"/>",
         "attribute graduation-step=\"0.000100\" gives more than 100000 ticks over the range 10000"},
        {"<graduation mapping-min=\"0\" mapping-max=\"10000\" graduation-step=\"1e-4\"/>",
         "gives more than 100000 ticks"},
        {"<graduation mapping-min=\"0\" mapping-max=\"10000\" graduation-step=\"0\"/>", ""},
        {"<graduation mapping-min=\"0\" mapping-max=\"1000000\" graduation-step=\"10\" min-distance=\"0\"/>", ""},
        {"<graduation mapping-max=\"2147483648\"/>", "attribute mapping-max out of range"},
        {"<graduation mapping-max=\"-2147483648\"/>", "attribute mapping-max out of range"},
    };
    for (const Case& c : cases)
    {
        // A steady clock never jumps when the system time is adjusted. The measured time covers
        // the whole build, including parsing, so the 100 ms leave room for more than the layout.
        const auto start = std::chrono::steady_clock::now();
        const std::string error = Error(c.mXml);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, 100.0) << c.mXml;
        // An empty mError must be told apart here, because searching for an empty string would
        // succeed on any text.
        if (*c.mError == '\0')
            EXPECT_EQ(error, "(no error)") << c.mXml;
        else
            EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << ": " << error;
    }
}

TEST_F(GraduationTest, MarksLabelsAndZoomScaleTogether)
{
    // A step of 0.5 on a height of 100 puts the middle tick at y = 50, the row probed below. With
    // a width of 40, the marks cover x 0..7 and 32..39, so 3 and 36 hit them while 12 and 20 fall
    // between.
    auto scale = Make("<graduation graduation-step=\"0.5\" draw-text=\"0\"/>", 40, 100);
    scale->mTextColour = juce::Colours::white;
    scale->mJustification = juce::Justification::centred;
    // Centred: marks of 8 pixels on both edges, nothing between them without labels.
    EXPECT_TRUE(uitest::Near(uitest::Probe(*scale, 3, 50), juce::Colours::white));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*scale, 36, 50), juce::Colours::white));
    EXPECT_EQ(uitest::Probe(*scale, 12, 50).getAlpha(), 0);
    EXPECT_EQ(uitest::Probe(*scale, 20, 50).getAlpha(), 0) << "draw-text 0 draws no label";

    // Twice the size: positions and mark lengths double.
    scale->setBounds(0, 0, 80, 200);
    ExpectTicks(*scale, {{200, 0}, {100, .5f}, {0, 1}}, "zoomed");
    EXPECT_TRUE(uitest::Near(uitest::Probe(*scale, 13, 100), juce::Colours::white));
    EXPECT_EQ(uitest::Probe(*scale, 18, 100).getAlpha(), 0);

    auto labelled = Make("<graduation graduation-step=\"0.5\"/>", 40, 100);
    labelled->mTextColour = juce::Colours::white;
    labelled->mJustification = juce::Justification::centred;
    labelled->SetFont(juce::Font(14.0f));
    bool ink = false;
    // The searched area, x 9..30 and y 44..56, surrounds the middle tick but stays clear of the
    // 8-pixel marks on both edges, so a painted pixel there can only belong to the label. Looking
    // for any ink, not a fixed pixel, keeps the test independent of the glyph shapes.
    for (int x = 9; x < 31; ++x)
        for (int y = 44; y < 57; ++y)
            ink = ink || uitest::Probe(*labelled, x, y).getAlpha() > 0;
    EXPECT_TRUE(ink) << "the label 0.5 beside the middle mark";
}

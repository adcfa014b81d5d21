// The feedback tracer: its history of straight segments (ramps, flat lines, trimming), the sizes it
// takes from the data parameter, its slots, and drawing without a width or a history to divide by.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "OscilloscopeTestSupport.h"
#include "UITestSupport.h"
#include "widgets/meters/FeedbackTracer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

class FeedbackTracerTest : public ::testing::Test
{
protected:
    FeedbackTracerTest() { uitest::EnsureJuceGui(); mContext.mGenerator = &mGenerator; }

    std::unique_ptr<FeedbackTracer> Make(const std::string& inAttributes, int inWidth = 100)
    {
        uitest::XmlFragment xml("<feedbacktracer param=\"p1\" " + inAttributes + "/>");
        std::unique_ptr<FeedbackTracer> tracer(FeedbackTracer::Create(xml.Node(), "Tracer", mContext));
        tracer->setBounds(0, 0, inWidth, 50);
        tracer->UpdateAfterChildrenLoading();
        return tracer;
    }
    template <typename T>
    void Send(FeedbackTracer& ioTracer, const std::vector<T>& inBlock)
    {
        mGenerator.Set<T>(1, inBlock);
        ioTracer.UpdateViewFromModel(1);
    }

    scopetest::DataGenerator mGenerator;
    Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext mContext = boundtest::MakeContext();
};

float Sum(const std::deque<FeedbackTracer::TracePoint>& inHistory)
{
    float sum = 0.0f;
    for (const auto& p : inHistory)
        sum += p.mWeight;
    return sum;
}

} // namespace

TEST_F(FeedbackTracerTest, TheHistorySizeComesFromTheAttributeOrTheDataBlock)
{
    const struct
    {
        const char* mAttributes;
        size_t mBlockBytes;
        uint64_t mHistorySize;
        uint64_t mSamplesPerBlock;
    } cases[] = {
        {"feedback-data-type=\"byte\"", 64, 64, 64},
        {"feedback-data-type=\"float\"", 64, 64, 16},
        {"feedback-history-size=\"40\"", 64, 40, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        mGenerator.Set<char>(1, std::vector<char>(c.mBlockBytes, 0));
        std::unique_ptr<FeedbackTracer> tracer = Make(c.mAttributes);
        EXPECT_EQ(tracer->mHistorySize, c.mHistorySize);
        Send(*tracer, std::vector<char>(c.mBlockBytes, 0));
        EXPECT_EQ(tracer->mTotal, std::min(c.mSamplesPerBlock, c.mHistorySize));
    }

    uitest::XmlFragment xml("<feedbacktracer param=\"p1\" feedback-data-type=\"short\"/>");
    try
    {
        delete FeedbackTracer::Create(xml.Node(), "Tracer", mContext);
        ADD_FAILURE() << "an unknown data type was accepted";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("feedbacktracer: feedback-data-type unknown: short"), std::string::npos) << e.what();
    }
}

TEST_F(FeedbackTracerTest, RampsBecomeSegmentsAndAFullFlatLineStopsRepainting)
{
    mGenerator.Set<float>(1, std::vector<float>(16, 0.0f));
    std::unique_ptr<FeedbackTracer> tracer = Make("feedback-history-size=\"64\"");

    // A ramp: after the first two points, segments of eight samples.
    std::vector<float> ramp(33);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.01f * static_cast<float>(i);
    Send(*tracer, ramp);
    ASSERT_GE(tracer->mHistory.size(), 3u);
    for (size_t i = 2; i < tracer->mHistory.size(); ++i)
        EXPECT_EQ(tracer->mHistory[i].mWeight, i + 1 < tracer->mHistory.size() ? 8.0f : tracer->mHistory[i].mWeight);
    EXPECT_LE(tracer->mHistory.size(), 6u);

    // Every block repaints until the history is full of one value; then the same value does not.
    std::vector<uint64_t> repaints;
    for (int block = 0; block < 8; ++block)
    {
        const uint64_t before = tracer->mRepaints;
        Send(*tracer, std::vector<float>(16, 0.7f));
        repaints.push_back(tracer->mRepaints - before);
    }
    EXPECT_EQ(tracer->mTotal, 64u);
    EXPECT_EQ(tracer->mFlatValue, 0.7f);
    EXPECT_EQ(repaints.front(), 1u);
    EXPECT_EQ(repaints.back(), 0u);
    const uint64_t before = tracer->mRepaints;
    Send(*tracer, std::vector<float>(16, 0.2f));
    EXPECT_EQ(tracer->mRepaints, before + 1) << "a change of value repaints";
    EXPECT_FLOAT_EQ(Sum(tracer->mHistory), 64.0f) << "the weights cover the history";
}

TEST_F(FeedbackTracerTest, TrimmingInterpolatesTheOldestValue)
{
    mGenerator.Set<float>(1, {0.0f});
    std::unique_ptr<FeedbackTracer> tracer = Make("feedback-history-size=\"10\"");
    // A ramp of 0.01 a sample fills the history: a start, one sample, a segment of eight, one more.
    std::vector<float> ramp(10);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.01f * static_cast<float>(i);
    Send(*tracer, ramp);
    ASSERT_EQ(tracer->mHistory.size(), 4u);
    EXPECT_EQ(tracer->mHistory[2].mWeight, 8.0f);

    // Three more samples cut two samples into the segment of eight: the line now starts where that
    // segment stands at the new left edge (the value of sample 2), not at its old start.
    Send<float>(*tracer, {0.10f, 0.11f, 0.12f});
    EXPECT_EQ(tracer->mTotal, 10u);
    EXPECT_FLOAT_EQ(Sum(tracer->mHistory), 10.0f);
    EXPECT_EQ(tracer->mHistory.front().mWeight, 0.0f);
    EXPECT_NEAR(tracer->mHistory.front().mValue, 0.02f, 1e-6f);
    EXPECT_EQ(tracer->mHistory[1].mWeight, 6.0f);
}

TEST_F(FeedbackTracerTest, SlotsSetThePolarityAndShowingDropsTheHistory)
{
    mGenerator.Set<float>(1, std::vector<float>(4, 0.0f));
    std::unique_ptr<FeedbackTracer> tracer = Make("");
    tracer->SetUnipolar(0);
    EXPECT_TRUE(tracer->mBipolar);
    tracer->SetBipolar(0);
    EXPECT_FALSE(tracer->mBipolar);
    Send<float>(*tracer, {0.9f, 0.9f, 0.8f, 0.7f});
    ASSERT_GT(tracer->mTotal, 0u);
    tracer->ShowFeedback(0);
    EXPECT_EQ(tracer->mTotal, 0u);
    EXPECT_TRUE(tracer->mHistory.empty());
    Send<float>(*tracer, {0.9f, 0.9f, 0.8f, 0.7f});
    EXPECT_EQ(tracer->mTotal, 0u) << "blocks are ignored while hidden";
}

TEST_F(FeedbackTracerTest, DrawsWithoutAWidthOrAHistoryToDivideBy)
{
    // No data parameter size and no attribute: every block is trimmed away, nothing divides by 0.
    mGenerator.mData[1].clear();
    std::unique_ptr<FeedbackTracer> empty = Make("graduation-color=\"ff404040\"");
    EXPECT_EQ(empty->mHistorySize, 0u);
    Send<float>(*empty, {0.9f, 0.8f});
    EXPECT_EQ(empty->mTotal, 0u);
    // Only the centre bar (in the graduation colour, the centre colour being unset) is drawn.
    EXPECT_TRUE(uitest::Near(uitest::Probe(*empty, 50, 49), juce::Colour(0xff404040u)));

    // Loaded before it had a width: the thickness stays in pixels and the line is drawn once laid out.
    mGenerator.Set<float>(1, std::vector<float>(8, 0.0f));
    std::unique_ptr<FeedbackTracer> tracer = Make("line-thickness=\"4\" pretty=\"0\" bipolar=\"1\"", 0);
    tracer->setBounds(0, 0, 100, 50);
    std::vector<float> half(8, 0.5f);
    for (int i = 0; i < 4; ++i)
        Send(*tracer, half);
    EXPECT_FLOAT_EQ(tracer->LineThicknessPixels(), 4.0f);
    // The bipolar middle: level 0.5 of the inner height 42, plus the thickness.
    EXPECT_TRUE(uitest::Near(uitest::Probe(*tracer, 60, 25), juce::Colour(0xFFFF0000u)));

    // Narrower than two thicknesses: nothing to draw, and no failure.
    tracer->setBounds(0, 0, 6, 50);
    EXPECT_EQ(uitest::Probe(*tracer, 3, 25).getAlpha(), 0);
}

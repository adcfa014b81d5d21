// The time rulers: tick spacing for the zoomed width (also at spans beyond the step table), zoom
// and scroll limits and the zoom signal followed by another ruler, the bar.beat labels of the
// synced ruler, and the resolutions refused at build; in a window, a zoom too wide to draw.
#include "BoundControlTestSupport.h"
#include "PeerEvents.h"
#include "PointEditorTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "widgets/timeruler/TimeRuler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

std::unique_ptr<TimeRuler> MakeRuler(float inMaxTime, int inWidth, const std::string& inExtra = "")
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    uitest::XmlFragment xml("<timeruler max_time=\"" + std::to_string(inMaxTime) + "\" ruler_height=\"20\" " + inExtra + "/>");
    std::unique_ptr<TimeRuler> ruler(TimeRuler::Create(xml.Node(), "ruler", context));
    ruler->setSize(inWidth, 40);
    ruler->UpdateAfterChildrenLoading();
    return ruler;
}

// The caller keeps the context, because a ruler bound to a parameter reaches its generator through
// it. No size is set: labels, levels and resolution are read here without a width.
std::unique_ptr<SyncedTimeRuler> MakeSynced(const std::string& inAttributes, DUI::UIBuilderContext& ioContext)
{
    uitest::EnsureJuceGui();
    uitest::XmlFragment xml("<syncedtimeruler ruler_height=\"20\" " + inAttributes + "/>");
    return std::unique_ptr<SyncedTimeRuler>(SyncedTimeRuler::Create(xml.Node(), "synced", ioContext));
}

} // namespace

TEST(TimeRuler, TicksFollowTheLabelWidthAndTheirCountStaysWithinOnePerPixelAtAnySpan)
{
    // T = 10 on 500 pixels: 50 pixels per unit.
    TimeRuler::TickSteps wide = TimeRuler::ComputeTickSteps(50.0f, 60.0f);
    // With 50 pixels between unit ticks, a 60-pixel label does not fit at each tick, so only every
    // fifth one carries a label. A label of exactly 50 pixels still fits, which is the boundary
    // checked next.
    EXPECT_FLOAT_EQ(wide.mMinor, 1.0f);
    EXPECT_FLOAT_EQ(wide.mMajor, 5.0f);
    EXPECT_TRUE(wide.mMajorLabelsOnly);
    TimeRuler::TickSteps narrow = TimeRuler::ComputeTickSteps(50.0f, 50.0f);
    EXPECT_FLOAT_EQ(narrow.mMinor, 1.0f);
    EXPECT_FALSE(narrow.mMajorLabelsOnly);

    auto ten = MakeRuler(10.0f, 500);
    TimeRuler::TickSteps steps;
    // Both ends count: ticks 0 to 10 at a step of 1 make 11.
    EXPECT_EQ(ten->TicksInClip(0, 500, 60.0f, steps).size(), 11u);

    for (const float span : {60000.0f, 1.0e7f, 3.0e9f})
    {
        SCOPED_TRACE(span);
        auto ruler = MakeRuler(span, 500);
        const std::vector<float> ticks = ruler->TicksInClip(0, 500, 80.0f, steps);
        // One tick per pixel plus the one at the far end is the upper bound. Without it, a fixed
        // largest step would give a huge list at a span of 3e9.
        EXPECT_LE(ticks.size(), 501u);
        EXPECT_GE(ticks.size(), 2u);
        // TicksInClip has filled in steps for this span. Two minor steps must cover more than 80
        // pixels: at a span of 60000, 1000 / 60000 * mMinor > 80 needs a minor step above 4800.
        EXPECT_GT(2.0f * 500.0f / span * steps.mMinor, 80.0f) << "labels fit between ticks";
        // And painting the whole ruler ends.
        const juce::Image image = ruler->createComponentSnapshot(ruler->getLocalBounds());
        EXPECT_EQ(image.getWidth(), 500);
    }
}

TEST(TimeRuler, ZoomAndScrollStayWithinTheirLimitsAndAnotherRulerFollowsTheZoomSignal)
{
    auto ruler = MakeRuler(10.0f, 400, "max-zoom-factor=\"8\"");
    ruler->ZoomBy(100.0f);
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 8.0f);
    EXPECT_EQ(ruler->getWidth(), 3200);
    // 8 * 0.001 would be 0.008, but the ruler never gets narrower than its unzoomed width, so the
    // zoom ends at 1.
    ruler->ZoomBy(0.001f);
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 1.0f);
    // Zoom 4 makes the ruler 1600 pixels wide in a view of 400, so x may run from -1200 to 0. Both
    // overshooting scrolls stop at these ends.
    ruler->ZoomBy(4.0f);
    ruler->ScrollBy(500);
    EXPECT_EQ(ruler->getX(), 0);
    ruler->ScrollBy(-100000);
    EXPECT_EQ(ruler->getX(), 400 - ruler->getWidth());
    // Moves x from -1200 to -600, away from both limits, so that the follower has a real position
    // to copy and not just an end stop.
    ruler->ScrollBy(600);

    auto other = MakeRuler(10.0f, 200);
    DUI::SignalConnector(ruler.get(), other.get()).Connect("ZoomChanged", "NewZoom");
    ruler->EmitZoomChanged();
    EXPECT_FLOAT_EQ(other->GetZoom(), ruler->GetZoom());
    // The rulers differ in width, so the scroll is compared as a share of the width: 600 / 1600 =
    // 0.375, which is x = -300 on the follower's 800 pixels. The tolerance is one pixel of
    // rounding.
    EXPECT_NEAR(static_cast<double>(-other->getX()) / other->getWidth(),
                static_cast<double>(-ruler->getX()) / ruler->getWidth(), 1.0 / other->getWidth());

    uitest::CallSlot<void(double)>(*other, "AutoZoom", 0.5);
    // The zoom is about 1.905 and not 2, so slightly more than the requested half stays in view. A
    // request of 0 gives the full view instead of a division by zero.
    EXPECT_NEAR(other->GetZoom(), 1.0 / 0.525, 1e-4);
    uitest::CallSlot<void(double)>(*other, "AutoZoom", 0.0);
    EXPECT_FLOAT_EQ(other->GetZoom(), 1.0f);
}

TEST(TimeRuler, BuildingRefusesMissingValuesAndBothZoomLimits)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    for (const char* text : {"<timeruler ruler_height=\"20\"/>", "<timeruler max_time=\"10\"/>",
                             "<timeruler max_time=\"10\" ruler_height=\"20\" max-zoom-factor=\"4\" min-time-interval=\"1\"/>"})
    {
        uitest::XmlFragment xml(text);
        // The delete frees the ruler if Create returns one after all, so a failing case does not
        // leak.
        EXPECT_THROW(delete TimeRuler::Create(xml.Node(), "r", context), CException) << text;
    }
    uitest::XmlFragment interval("<timeruler max_time=\"10\" ruler_height=\"20\" min-time-interval=\"0.5\"/>");
    std::unique_ptr<TimeRuler> ruler(TimeRuler::Create(interval.Node(), "r", context));
    // The limit is the time range divided by the smallest interval, 10 / 0.5 = 20. It is worked
    // out again when the range changes: 2 / 0.5 = 4.
    EXPECT_EQ(ruler->GetMaxZoom(), 20);
    ruler->SetMaxTime(2.0f);
    EXPECT_EQ(ruler->GetMaxZoom(), 4);
}

// The resolution is the number of ticks in a bar of four beats. At 16 a beat has four ticks, so
// tick 5 reads 1.2.2; at 8 the ticks between beats stay blank; at 6 the beats do not all fall on
// ticks and only bars are labelled.
TEST(SyncedTimeRuler, LabelsReadBarBeatAndSubdivisionAtEachResolution)
{
    struct Case
    {
        int mResolution;
        std::vector<std::string> mLabels; // ticks 0, 1, 2, ...
    };
    const std::vector<Case> cases = {
        {16, {"1", "1.1.2", "1.1.3", "1.1.4", "1.2", "1.2.2"}},
        {8, {"1", "", "1.2", "", "1.3"}},
        {6, {"1", "", "", "", "", "", "2"}},
        {4, {"1", "1.2", "1.3", "1.4", "2"}},
        {12, {"1", "1.1.2", "1.1.3", "1.2"}},
    };
    DUI::UIBuilderContext context;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mResolution);
        auto ruler = MakeSynced("length=\"64\" resolution=\"" + std::to_string(c.mResolution) + "\"", context);
        for (size_t i = 0; i < c.mLabels.size(); ++i)
            EXPECT_EQ(ruler->GetTickLabel(static_cast<int>(i)), c.mLabels[i]) << "tick " << i;
    }
    auto fine = MakeSynced("length=\"64\" resolution=\"32\"", context);
    EXPECT_EQ(fine->GetTickLabel(8), "1.2.5");
    EXPECT_EQ(fine->GetTickLabel(9), "");
    EXPECT_EQ(fine->GetTickLabel(32), "2");
    // A lower level is a coarser division: 0 for the start of a bar, 1 for a beat, and 4 for the
    // finest ticks at this resolution.
    EXPECT_EQ(fine->GetTickLevel(0), 0);
    EXPECT_EQ(fine->GetTickLevel(8), 1);
    EXPECT_EQ(fine->GetTickLevel(2), 3);
    EXPECT_EQ(fine->GetTickLevel(1), 4);
}

TEST(SyncedTimeRuler, ResolutionsOutsideTheBarDivisionsAreRefusedAtBuild)
{
    DUI::UIBuilderContext context;
    // Dividing a bar evenly is not enough: 1 and 2 are refused too.
    for (const int r : {0, 1, 2, 3, 5, 10, 20, 64, -4})
        EXPECT_THROW(MakeSynced("length=\"64\" resolution=\"" + std::to_string(r) + "\"", context), CException) << r;
    EXPECT_THROW(MakeSynced("length=\"64\"", context), CException);
    EXPECT_THROW(MakeSynced("resolution=\"16\"", context), CException);
    for (const int r : {4, 6, 8, 12, 16, 24, 32})
        EXPECT_NO_THROW(MakeSynced("length=\"64\" resolution=\"" + std::to_string(r) + "\"", context)) << r;
}

TEST(SyncedTimeRuler, AControlledRulerTakesItsResolutionFromTheRateAndRefusesUnknownItems)
{
    uitest::EnsureJuceGui();
    boundtest::Generator generator;
    DUI::UIBuilderContext context = boundtest::MakeContext();
    // The context only points to the generator, which is declared first so that it outlives the
    // ruler. Its value is set before the build, since the first resolution is read there without
    // an update call.
    context.mGenerator = &generator;
    generator.mParameters[1].mItems = {"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/4"};
    generator.mParameters[1].mValue = 0.0f;
    auto ruler = MakeSynced("length=\"64\" param=\"p1\"", context);
    // The param attribute makes Create return the controlled type. This pointer is borrowed; the
    // unique_ptr still owns the ruler.
    auto* controlled = dynamic_cast<SyncedTimeRulerControlled*>(ruler.get());
    ASSERT_NE(controlled, nullptr);
    EXPECT_EQ(controlled->GetResolution(), 32);
    EXPECT_FLOAT_EQ(controlled->GetMaxTime(), 64.0f);
    generator.mParameters[1].mValue = 1.0f;
    controlled->UpdateViewFromModel(1);
    EXPECT_EQ(controlled->GetResolution(), 4);
    // The range counts ticks, so it shrinks with the resolution while the musical length stays at
    // two bars: 64 / 32 = 2 bars, and 2 * 4 = 8 ticks.
    EXPECT_FLOAT_EQ(controlled->GetMaxTime(), 8.0f);

    generator.mParameters[2].mItems = std::vector<std::string>(9, "x");
    EXPECT_THROW(MakeSynced("length=\"64\" param=\"p2\"", context), CException);
}

// Limits that allow a zoom of 1e7 on 400 pixels would make the ruler 4e9 pixels wide: dragged down
// in its window, or told by another ruler, it stops at the widest ruler it can draw and stays there.
TEST(TimeRulerDisplay, AZoomTooWideToDrawStopsAtTheWidestRuler)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    // 16777216, up to which a float holds every whole number. On 400 pixels it is reached at a
    // zoom of about 41943, far below the limit of 10000000, so the width is what stops the zoom
    // here.
    constexpr int kWidest = 1 << 24;
    auto ruler = MakeRuler(10.0f, 400, "min-time-interval=\"0.000001\"");
    ASSERT_EQ(ruler->GetMaxZoom(), 10000000);
    juce::Component window;
    // A JUCE parent does not own its children. The window is declared after the ruler and so is
    // destroyed first.
    window.addAndMakeVisible(*ruler);
    uitest::ShowOnDesktop(window, 400, 40);
    testsupport::PeerEvents events(*ruler);
    // A vertical drag in the band zooms by 1 + 1 % per pixel down, step by step.
    events.Down(window, {200.0f, 5.0f});
    // Each step of 1000 pixels asks for a factor of 11. Four steps give 14641 and the fifth would
    // give 161051, past the widest ruler, so the remaining steps check that it stays there.
    for (int step = 1; step <= 12; ++step)
        events.Drag(window, {200.0f, 5.0f + 1000.0f * static_cast<float>(step)});
    events.Up(window, {200.0f, 12005.0f});
    TimeRuler::TickSteps steps;
    auto expectDrawn = [&](const char* inHow) {
        EXPECT_GT(ruler->getWidth(), kWidest - 400) << inHow;
        EXPECT_LE(ruler->getWidth(), kWidest) << inHow;
        EXPECT_GE(ruler->getRight(), 400) << inHow << ": the window stays covered";
        EXPECT_LE(ruler->getX(), 0) << inHow;
        // The clip starts at -getX(), the ruler's own coordinate at the window's left edge, so
        // this asks for the ticks in view even when the ruler is scrolled by millions of pixels.
        EXPECT_FALSE(ruler->TicksInClip(-ruler->getX(), 400, 60.0f, steps).empty()) << inHow;
    };
    expectDrawn("dragged");
    // The first argument is the visible share of the range, so 1.0e-7 asks for a zoom of 1e7 in
    // one call, without the gradual steps of the drag.
    uitest::CallSlot<void(double, double)>(*ruler, "NewZoom", 1.0e-7, 0.5);
    expectDrawn("told");
    window.removeFromDesktop();
}

// The ADSR envelope: where its handles sit for the bound values, what a drag of a handle writes
// (limits, shift mode, gestures), the display statuses and their slot, the engine's phase dot,
// bindings it refuses, sizes of zero, and its pictures.
#include "BoundControlTestSupport.h"
#include "GoldenSupport.h"
#include "PointEditorTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "widgets/curves/ADSREnvelope.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using Values = std::map<int32_t, float>;
using Gestures = std::vector<std::string>;

constexpr int kW = 600;
// Points are 64 pixels at the loading size: a level of 1 is 32 pixels below the top.
constexpr int kH = 232;
constexpr float kLevelRange = static_cast<float>(kH - 32);

const std::vector<std::string> kAdsr = {"attack", "decay", "sustain", "release"};
const std::vector<std::string> kDadsr = {"attack", "decay", "sustain", "release", "delay"};

// An envelope made from XML: parameter i (id i + 1) has title inTitles[i]; loaded at the given size.
struct EnvelopeRig
{
    EnvelopeRig(const std::vector<std::string>& inTitles, const Values& inValues, const std::string& inAttributes = "",
                int inW = kW, int inH = kH)
    {
        uitest::EnsureJuceGui();
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        mContext.mGenerator = &mGenerator;
        std::string xml = "<adsrenvelope " + inAttributes + ">";
        for (size_t i = 0; i < inTitles.size(); ++i)
        {
            const int32_t id = static_cast<int32_t>(i) + 1;
            const auto value = inValues.find(id);
            mGenerator.mParameters[id].mValue = value == inValues.end() ? 0.0f : value->second;
            xml += "<multiple_params param=\"p" + std::to_string(id) + "\" title=\"" + inTitles[i] + "\"/>";
        }
        xml += "</adsrenvelope>";
        uitest::XmlFragment fragment(xml);
        mWidget.reset(ADSREnvelope::Create(fragment.Node(), "env", mContext));
        mWidget->setSize(inW, inH);
        mWidget->UpdateAfterChildrenLoading();
    }

    boundtest::Parameter& Param(int32_t inId) { return mGenerator.mParameters.at(inId); }
    juce::Point<int> Centre(int inPoint) const { return mWidget->GetPointCentre(inPoint); }

    // Presses point i at its centre, drags it by (dx, dy) and lets it go.
    void DragPoint(int inPoint, float inDx, float inDy, juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier,
                   bool inRelease = true)
    {
        DraggablePoint& point = *mWidget->GetPoint(inPoint);
        const juce::Point<float> down(static_cast<float>(point.getWidth() / 2), static_cast<float>(point.getWidth() / 2));
        point.mouseDown(uitest::EventAt(point, down.x, down.y, inMods));
        const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), down + juce::Point<float>(inDx, inDy),
                                    inMods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &point, &point, juce::Time(), down, juce::Time(),
                                    1, true);
        point.mouseDrag(drag);
        if (inRelease)
            point.mouseUp(drag);
    }
    template <typename Signature, typename... Args>
    void Slot(const std::string& inName, Args... inArgs)
    {
        uitest::CallSlot<Signature>(*mWidget, inName, inArgs...);
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<ADSREnvelope> mWidget;
};

Values AllTimes(float inTime, bool inDelay, float inSustain = 0.5f)
{
    Values values = {{1, inTime}, {2, inTime}, {3, inSustain}, {4, inTime}};
    if (inDelay)
        values[5] = inTime;
    return values;
}

} // namespace

TEST(ADSREnvelope, HandlesSitAtTheThirdsOrQuartersOfTheWidthForTimesAtTheirMaximum)
{
    struct Case
    {
        const char* mName;
        std::vector<std::string> mTitles;
        Values mValues;
        std::string mAttributes;
        std::vector<int> mX; // centre x of P1 .. P4
    };
    const std::vector<Case> cases = {
        {"three segments", kAdsr, AllTimes(1.0f, false), "", {0, 200, 400, 600}},
        {"a delay makes four", kDadsr, AllTimes(1.0f, true), "", {150, 300, 450, 600}},
        {"half times", kAdsr, AllTimes(0.5f, false), "", {0, 100, 200, 300}},
        {"a rate at its maximum is no time", kAdsr, AllTimes(1.0f, false), "using-rates=\"1\"", {0, 0, 0, 0}},
        {"rates at 0 span the segment", kAdsr, AllTimes(0.0f, false), "using-rates=\"1\"", {0, 200, 400, 600}},
        // A plateau of a third: each time spans (600 - 200) / 3; the release starts at its right end.
        {"sustain line", kAdsr, AllTimes(1.0f, false), "sustain-style=\"line\" sustain-size=\"1\"", {0, 133, 266, 599}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        EnvelopeRig rig(c.mTitles, c.mValues, c.mAttributes);
        for (int point = 1; point <= 4; ++point)
            EXPECT_EQ(rig.Centre(point).x, c.mX[static_cast<size_t>(point - 1)]) << "P" << point;
        EXPECT_EQ(rig.Centre(0).x, 0);
        // Levels: sustain 0.5 halfway up the level range; an unbound peak at the top, the ends at the bottom.
        EXPECT_EQ(rig.Centre(3).y, kH - static_cast<int>(0.5f * kLevelRange));
        EXPECT_EQ(rig.Centre(2).y, 32);
        EXPECT_EQ(rig.Centre(4).y, kH);
    }
}

TEST(ADSREnvelope, DragsWriteTheHandlesTimeAndLevelWithinTheirLimitsInsideGestures)
{
    struct Case
    {
        const char* mName;
        int mPoint;
        float mDx, mDy;
        Values mWritten; // the last value written per id; every other id is untouched
    };
    // Half times: P1 0, P2 100, P3 200, P4 300; a segment spans 200 pixels.
    const std::vector<Case> cases = {
        {"attack longer", 2, 50.0f, 0.0f, {{1, 0.75f}}},
        {"left of the neighbour stops at its centre", 2, -300.0f, 0.0f, {{1, 0.0f}}},
        {"beyond one segment stays at 1", 2, 280.0f, 0.0f, {{1, 1.0f}}},
        {"decay and the sustain level", 3, -40.0f, -50.0f, {{2, 0.3f}, {3, 0.75f}}},
        {"sustain level limited to 1", 3, 0.0f, -500.0f, {{3, 1.0f}}},
        {"release", 4, 100.0f, 0.0f, {{4, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        EnvelopeRig rig(kAdsr, AllTimes(0.5f, false));
        rig.DragPoint(c.mPoint, c.mDx, c.mDy);
        uitest::ExpectLastWrites(rig.mGenerator.mParameters, c.mWritten);
        // The pressed handle's parameters each get one gesture around the drag.
        const Gestures one = {"begin", "end"};
        const int32_t timeId = c.mPoint == 4 ? 4 : c.mPoint - 1;
        EXPECT_EQ(rig.Param(timeId).mGestures, one);
        if (c.mPoint == 3)
            EXPECT_EQ(rig.Param(3).mGestures, one);
    }
}

TEST(ADSREnvelope, ShiftDragOfTheAttackHandleTradesDecayForAttackAndLeavesTheDecayHandle)
{
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EnvelopeRig rig(kAdsr, AllTimes(0.5f, false), "shift-drag-enable=\"1\"");
    rig.DragPoint(2, 40.0f, 0.0f, shift);
    ASSERT_FALSE(rig.Param(1).mWrites.empty());
    ASSERT_FALSE(rig.Param(2).mWrites.empty());
    EXPECT_NEAR(rig.Param(1).mWrites.back(), 0.7f, 1e-4f);
    EXPECT_NEAR(rig.Param(2).mWrites.back(), 0.3f, 1e-4f);
    EXPECT_EQ(rig.Centre(2).x, 140);
    EXPECT_EQ(rig.Centre(3).x, 200);
    EXPECT_EQ(rig.Centre(4).x, 300);
    EXPECT_EQ(rig.Param(2).mGestures, (Gestures{"begin", "end"}));

    // Without the attribute shift is an ordinary drag: the later handles follow.
    EnvelopeRig plain(kAdsr, AllTimes(0.5f, false));
    plain.DragPoint(2, 40.0f, 0.0f, shift);
    EXPECT_TRUE(plain.Param(2).mWrites.empty());
    EXPECT_EQ(plain.Centre(3).x, 240);
}

TEST(ADSREnvelope, StatusesDecideHandlesHitsAndTheSlotTakesOnlyItsOwnEnvelope)
{
    EnvelopeRig rig(kAdsr, AllTimes(0.5f, false), "index=\"2\"");
    const juce::Point<int> p2 = rig.Centre(2);
    struct Case
    {
        int mStatus;
        bool mEditable;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true}, Case{7, false}})
    {
        SCOPED_TRACE(c.mStatus);
        rig.Slot<void(int, int)>("adsrenvelope_status", 1, c.mStatus);
        EXPECT_EQ(rig.mWidget->GetStatus(), c.mStatus);
        EXPECT_EQ(rig.mWidget->GetPoint(2)->isVisible(), c.mEditable);
        EXPECT_EQ(rig.mWidget->hitTest(p2.x, p2.y), c.mEditable);
        // Away from every handle clicks always pass through; P0 and P1 (no delay) stay hidden.
        EXPECT_FALSE(rig.mWidget->hitTest(p2.x, kH - 12));
        EXPECT_FALSE(rig.mWidget->GetPoint(0)->isVisible());
        EXPECT_FALSE(rig.mWidget->GetPoint(1)->isVisible());
    }
    // Another envelope's number changes nothing.
    rig.Slot<void(int, int)>("adsrenvelope_status", 0, 3);
    EXPECT_EQ(rig.mWidget->GetStatus(), 7);

    // A status that takes the handles away mid-drag ends the drag's gestures.
    EnvelopeRig dragging(kAdsr, AllTimes(0.5f, false), "index=\"1\"");
    dragging.DragPoint(2, 30.0f, 0.0f, juce::ModifierKeys::leftButtonModifier, false);
    EXPECT_EQ(dragging.Param(1).mGestures, (Gestures{"begin"}));
    dragging.Slot<void(int, int)>("adsrenvelope_status", 0, 1);
    EXPECT_EQ(dragging.Param(1).mGestures, (Gestures{"begin", "end"}));
}

TEST(ADSREnvelope, ThePhaseDotFollowsTheEngineAlongTheSegmentOfItsPhase)
{
    // Six phases reported by the engine: none, then (with a delay) delay, attack, decay, sustain, release.
    struct Case
    {
        const char* mName;
        bool mDelay;
        int mPhase;
        float mPosition;
        int mFrom, mTo; // the dot lies mPosition of the way from point mFrom to point mTo; -1: no dot
    };
    const std::vector<Case> cases = {
        {"no phase", false, 0, 0.5f, -1, -1},
        {"without a delay phase 1 is the attack", false, 1, 0.5f, 1, 2},
        {"decay", false, 2, 0.25f, 2, 3},
        {"sustain rests on P3", false, 3, 0.7f, 3, 3},
        {"release", false, 4, 0.5f, 3, 4},
        {"above the release: none", false, 5, 0.5f, -1, -1},
        {"with a delay phase 1 is the delay", true, 1, 0.5f, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        std::vector<std::string> titles = c.mDelay ? kDadsr : kAdsr;
        titles.push_back("feedback_current_phase");
        titles.push_back("feedback_phase_position");
        const int32_t phaseId = static_cast<int32_t>(titles.size()) - 1;
        Values values = AllTimes(0.5f, c.mDelay);
        values[phaseId] = (static_cast<float>(c.mPhase) + 0.5f) / 6.0f;
        values[phaseId + 1] = c.mPosition;
        EnvelopeRig rig(titles, values);
        rig.Param(phaseId).mItems = {"none", "1", "2", "3", "4", "5"};
        rig.mWidget->UpdateViewFromModel(phaseId);
        const auto dot = rig.mWidget->GetPhaseDotCentre();
        if (c.mFrom < 0)
        {
            EXPECT_FALSE(dot.has_value());
            continue;
        }
        ASSERT_TRUE(dot.has_value());
        const juce::Point<float> a = rig.Centre(c.mFrom).toFloat(), b = rig.Centre(c.mTo).toFloat();
        EXPECT_NEAR(dot->x, a.x + (b.x - a.x) * c.mPosition, 0.01f);
        EXPECT_NEAR(dot->y, a.y + (b.y - a.y) * c.mPosition, 0.01f);
    }
}

TEST(ADSREnvelope, BindingsWithoutTheFourTimesAndLevelOrWithUntitledParametersAreRefused)
{
    struct Case
    {
        const char* mName;
        std::vector<std::string> mChildren; // each a multiple_params element's attributes
        bool mRefused;
    };
    const std::vector<Case> cases = {
        {"the four", {"param=\"p1\" title=\"attack\"", "param=\"p2\" title=\"Decay decay\"",
                      "param=\"p3\" title=\"sustain\"", "param=\"p4\" title=\"release\""}, false},
        {"no sustain", {"param=\"p1\" title=\"attack\"", "param=\"p2\" title=\"decay\"",
                        "param=\"p4\" title=\"release\""}, true},
        // releaseLevel is the longer key: it does not bind the release.
        {"releaseLevel is no release", {"param=\"p1\" title=\"attack\"", "param=\"p2\" title=\"decay\"",
                                        "param=\"p3\" title=\"sustain\"", "param=\"p4\" title=\"releaseLevel\""}, true},
        {"an unknown parameter binds nothing", {"param=\"p1\" title=\"attack\"", "param=\"p2\" title=\"decay\"",
                                                "param=\"nope\" title=\"sustain\"", "param=\"p4\" title=\"release\""}, true},
        // Without a title, later titles would name the parameter before theirs.
        {"an untitled parameter", {"param=\"p1\" title=\"attack\"", "param=\"p5\"", "param=\"p2\" title=\"decay\"",
                                   "param=\"p3\" title=\"sustain\"", "param=\"p4\" title=\"release\""}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        uitest::EnsureJuceGui();
        boundtest::Generator generator;
        for (int32_t id = 1; id <= 5; ++id)
            generator.mParameters[id].mValue = 0.5f;
        DUI::UIBuilderContext context;
        context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
        };
        context.mGenerator = &generator;
        std::string xml = "<adsrenvelope>";
        for (const std::string& child : c.mChildren)
            xml += "<multiple_params " + child + "/>";
        xml += "</adsrenvelope>";
        uitest::XmlFragment fragment(xml);
        std::unique_ptr<ADSREnvelope> widget;
        if (c.mRefused)
            EXPECT_THROW(widget.reset(ADSREnvelope::Create(fragment.Node(), "env", context)), Norvane::CException);
        else
        {
            EXPECT_NO_THROW(widget.reset(ADSREnvelope::Create(fragment.Node(), "env", context)));
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->GetRoleParamId(ADSREnvelope::kSustain), 3);
        }
    }
}

TEST(ADSREnvelope, SizesOfZeroNeitherWriteNaNNorKeepTheLayoutFromComing)
{
    struct Case
    {
        const char* mName;
        int mW, mH;
    };
    // At half a handle's height (32 of 64 pixels) the levels have no range left.
    for (const Case& c : {Case{"no width", 0, kH}, Case{"no height", kW, 0}, Case{"nothing", 0, 0},
                          Case{"half a handle high", kW, 32}})
    {
        SCOPED_TRACE(c.mName);
        EnvelopeRig rig(kAdsr, AllTimes(0.5f, false), "sustain-style=\"line\" linear-time=\"0\"", c.mW, c.mH);
        for (int point = 2; point <= 4; ++point)
        {
            rig.DragPoint(point, 30.0f, -30.0f);
            rig.DragPoint(point, 10.0f, 0.0f);
        }
        for (const auto& [id, parameter] : rig.mGenerator.mParameters)
            for (float written : parameter.mWrites)
                EXPECT_TRUE(std::isfinite(written)) << "p" << id;
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(image);
        rig.mWidget->PaintBackground(g);
    }
    // Loaded before it had a height, the envelope lays out once it gets one.
    EnvelopeRig late(kAdsr, AllTimes(1.0f, false), "", kW, 0);
    late.mWidget->setSize(kW, kH);
    EXPECT_EQ(late.Centre(4).x, kW);
    EXPECT_EQ(late.Centre(3).y, kH - static_cast<int>(0.5f * kLevelRange));
}

// The stored pictures were made by this test with BRISQUEL_UPDATE_GOLDEN=1.
TEST(ADSREnvelope, PicturesOfTheStatusesAndStylesMatchTheStoredOnes)
{
    struct Case
    {
        const char* mName;
        std::string mAttributes;
        juce::uint32 mForeground; // "fg-color", which the builder's common pass sets
        int mStatus;
    };
    const std::vector<Case> cases = {
        {"adsr_editable", "pt-color=\"ffe8dcc0\" pt-shape=\"square\"", 0xffc8a45au, 3},
        {"adsr_highlighted", "hl-color=\"ff00a8ff\"", 0xffc8a45au, 2},
        {"adsr_background", "fake-decay-release-curve=\"-3\"", 0xffc8a45au, 0},
        {"adsr_line_pretty", "sustain-style=\"line\" sustain-size=\"0.5\" pretty-alpha=\"1\" "
                             "fake-decay-release-curve=\"-4\"", 0xff5fb760u, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        std::vector<std::string> titles = kAdsr;
        titles.push_back("feedback_current_phase");
        titles.push_back("feedback_phase_position");
        Values values = {{1, 0.3f}, {2, 0.6f}, {3, 0.55f}, {4, 0.5f}, {5, 2.5f / 6.0f}, {6, 0.5f}};
        EnvelopeRig rig(titles, values, c.mAttributes, 300, 116);
        rig.Param(5).mItems = {"none", "1", "2", "3", "4", "5"};
        rig.mWidget->UpdateViewFromModel(5);
        rig.mWidget->mForegroundColour = juce::Colour(c.mForeground);
        rig.mWidget->mBgColour = juce::Colour(0xff141417u);
        rig.mWidget->SetStatus(c.mStatus);
        const juce::Image image = rig.mWidget->createComponentSnapshot(rig.mWidget->getLocalBounds(), true, 1.0f)
                                      .convertedToFormat(juce::Image::ARGB);
        uitest::ExpectMatchesGolden(image, c.mName);
    }
}

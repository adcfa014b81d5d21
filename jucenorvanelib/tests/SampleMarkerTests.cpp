// The sample marker overlay: its binding by parameter name, the drags and their order rules, the
// corrections of parameter updates, the double click, and what it paints without OpenGL.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"

#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/SampleMarker.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using Values = std::map<std::string, float>;
using Gestures = std::vector<std::string>;
const Gestures kOneGesture = {"begin", "end"};

// A marker overlay of 1000 x 100 pixels (a marker's x is its value in thousandths) bound to the
// named parameters, p1 for the first name, p2 for the next...
struct Rig
{
    explicit Rig(const std::vector<std::string>& inNames, const Values& inValues = {},
                 const std::string& inAttributes = "")
        : mContext(boundtest::MakeContext())
    {
        uitest::EnsureJuceGui();
        std::string xml = "<samplemarker " + inAttributes + ">";
        for (std::size_t index = 0; index < inNames.size(); ++index)
        {
            const int32_t id = static_cast<int32_t>(index + 1);
            boundtest::Parameter& parameter = mGenerator.mParameters[id];
            parameter.mName = inNames[index];
            const auto value = inValues.find(inNames[index]);
            if (value != inValues.end())
                parameter.mValue = value->second;
            mIds[inNames[index]] = id;
            xml += "<multiple_params param=\"p" + std::to_string(id) + "\"/>";
        }
        xml += "</samplemarker>";
        mContext.mGenerator = &mGenerator;
        uitest::XmlFragment fragment(xml);
        mMarker.reset(SampleMarker::Create(fragment.Node(), "w", mContext));
        mMarker->setSize(1000, 100);
    }

    boundtest::Parameter& Param(const std::string& inName) { return mGenerator.mParameters.at(mIds.at(inName)); }
    // A change of the parameter from elsewhere (another widget, the host, a preset).
    void Update(const std::string& inName, float inValue)
    {
        Param(inName).mValue = inValue;
        mMarker->UpdateViewFromModel(mIds.at(inName));
    }
    void ClearRecords()
    {
        for (auto& [id, parameter] : mGenerator.mParameters)
        {
            parameter.mWrites.clear();
            parameter.mGestures.clear();
        }
    }
    template <typename Signature, typename... Args>
    void Slot(const std::string& inName, Args... inArgs)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mMarker->GetSlot(inName, entry)) << inName;
        boost::any_cast<std::function<Signature>>(entry.mValue)(inArgs...);
    }
    void Move(float inX, float inY) { mMarker->mouseMove(uitest::EventAt(*mMarker, inX, inY)); }
    void Drag(float inX) { mMarker->mouseDrag(uitest::EventAt(*mMarker, inX, 50.0f, juce::ModifierKeys::leftButtonModifier)); }
    void Release() { mMarker->mouseUp(uitest::EventAt(*mMarker, 0.0f, 50.0f)); }
    void SetDefault(const std::string& inName, float inDefault)
    {
        for (auto& entry : mMarker->GetEntries())
            if (entry.mParamId == mIds.at(inName))
                static_cast<boundtest::Controller&>(*entry.mController).mDefault = inDefault;
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
    std::map<std::string, int32_t> mIds;
    std::unique_ptr<SampleMarker> mMarker;
};

const std::vector<std::string> kMarkers = {"Sample Start", "Sample End", "Loop Start", "Loop End", "Loop Active"};

// The marker of a role's parameter name.
int32_t MarkerOf(const std::string& inName)
{
    const auto& names = SampleMarker::RoleNames();
    if (inName == names[SampleMarker::kRoleSampleStart])
        return SampleMarker::kSampleStart;
    if (inName == names[SampleMarker::kRoleSampleEnd])
        return SampleMarker::kSampleEnd;
    return inName == names[SampleMarker::kRoleLoopStart] ? SampleMarker::kLoopStart : SampleMarker::kLoopEnd;
}

// Where the mouse takes each marker's handle in a rig of 1000 x 100 (handles 15 pixels).
juce::Point<float> HandleOf(int32_t inMarker, float inValue)
{
    const float x = inValue * 1000.0f;
    switch (inMarker)
    {
    case SampleMarker::kSampleStart: return {x + 2.0f, 5.0f};
    case SampleMarker::kSampleEnd: return {x - 2.0f, 5.0f};
    case SampleMarker::kLoopStart: return {x + 2.0f, 97.0f};
    default: return {x - 2.0f, 97.0f};
    }
}

} // namespace

TEST(SampleMarker, CreateBindsEachParameterToTheRoleOfItsName)
{
    uitest::EnsureJuceGui();
    const uint64_t unset = SampleMarker::kUnsetRole;
    struct Case
    {
        std::vector<std::string> mNames;
        std::string mError; // empty: built
        SampleMarker::RoleIndices mRoles;
    };
    const Case cases[] = {
        {{}, "Missing parameters for component 'w' ", {}},
        {{"Sample Start", "Volume"}, "Unknown parameter for component 'w' ", {}},
        {{"Sample Start", "Sample End", "Loop Active", "Loop Start", "Loop End", "Tune Position", "Feedback"},
         "",
         {0, 1, 2, 3, 4, 5, 6}},
        // A name given twice keeps its last place; the roles not named stay unset.
        {{"Sample End", "Sample Start", "Sample End"}, "", {1, 2, unset, unset, unset, unset, unset}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.mNames));
        try
        {
            Rig rig(c.mNames);
            EXPECT_TRUE(c.mError.empty());
            EXPECT_EQ(rig.mMarker->GetRoleIndices(), c.mRoles);
        }
        catch (const std::exception& inError)
        {
            EXPECT_EQ(std::string(inError.what()).find(c.mError), 0u) << inError.what();
            EXPECT_FALSE(c.mError.empty()) << inError.what();
        }
    }

    // The attributes: the minimum loop width truncated, the handle ratio, the two colour pairs.
    Rig rig(kMarkers, {}, "min-loop-w=\"100.7\" marker-height-ratio=\"0.3\" sample-marker-color=\"ff102030\" "
                          "loop-marker-color=\"ff405060\"");
    EXPECT_EQ(rig.mMarker->mMinLoopWidth, 100);
    EXPECT_FLOAT_EQ(rig.mMarker->mHandleRatio, 0.3f);
    EXPECT_EQ(rig.mMarker->GetMarkerColour(SampleMarker::kSampleEnd), juce::Colour(0xff102030u));
    // The loop is off: its markers are dimmed.
    EXPECT_EQ(rig.mMarker->GetMarkerColour(SampleMarker::kLoopEnd), juce::Colour(0x66405060u));
}

// A dragged start pushes the loop markers ahead of it and a dragged end pulls them back; each
// moved marker's parameter is written once, inside one gesture that lasts until the release.
TEST(SampleMarker, DraggedTrimsPushAndPullTheLoopInsideGestures)
{
    struct Case
    {
        const char* mTitle;
        int32_t mMarker;
        Values mStart;
        float mDragTo;
        Values mEnd;
        std::vector<std::string> mWritten;
    };
    const Case cases[] = {
        {"start pushes", SampleMarker::kSampleStart,
         {{"Sample Start", 0.0f}, {"Sample End", 1.0f}, {"Loop Start", 0.2f}, {"Loop End", 0.4f}}, 500.0f,
         {{"Sample Start", 0.5f}, {"Sample End", 1.0f}, {"Loop Start", 0.5f}, {"Loop End", 0.5f}},
         {"Sample Start", "Loop Start", "Loop End"}},
        {"start passes under the loop", SampleMarker::kSampleStart,
         {{"Sample Start", 0.0f}, {"Sample End", 1.0f}, {"Loop Start", 0.6f}, {"Loop End", 0.8f}}, 300.0f,
         {{"Sample Start", 0.3f}, {"Sample End", 1.0f}, {"Loop Start", 0.6f}, {"Loop End", 0.8f}},
         {"Sample Start"}},
        {"end pulls", SampleMarker::kSampleEnd,
         {{"Sample Start", 0.0f}, {"Sample End", 1.0f}, {"Loop Start", 0.6f}, {"Loop End", 0.8f}}, 300.0f,
         {{"Sample Start", 0.0f}, {"Sample End", 0.3f}, {"Loop Start", 0.3f}, {"Loop End", 0.3f}},
         {"Sample End", "Loop Start", "Loop End"}},
        {"end stops at the start", SampleMarker::kSampleEnd,
         {{"Sample Start", 0.4f}, {"Sample End", 1.0f}, {"Loop Start", 0.5f}, {"Loop End", 0.7f}}, 100.0f,
         {{"Sample Start", 0.4f}, {"Sample End", 0.4f}, {"Loop Start", 0.4f}, {"Loop End", 0.4f}},
         {"Sample End", "Loop Start", "Loop End"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mTitle);
        Rig rig(kMarkers, c.mStart);
        const juce::Point<float> handle = HandleOf(c.mMarker, c.mStart.at(SampleMarker::RoleNames()[c.mMarker]));
        rig.Move(handle.x, handle.y);
        ASSERT_EQ(rig.mMarker->GetHover(), c.mMarker);
        rig.Drag(c.mDragTo);
        // The same place again changes nothing, so writes nothing.
        rig.Drag(c.mDragTo);
        for (const auto& [name, value] : c.mEnd)
        {
            SCOPED_TRACE(name);
            EXPECT_FLOAT_EQ(rig.Param(name).mValue, value);
            EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(MarkerOf(name)), value);
            const bool written = std::find(c.mWritten.begin(), c.mWritten.end(), name) != c.mWritten.end();
            EXPECT_EQ(rig.Param(name).mWrites, written ? std::vector<float>{value} : std::vector<float>{});
            EXPECT_EQ(rig.Param(name).mGestures, written ? Gestures{"begin"} : Gestures{});
        }
        rig.Release();
        for (const auto& [name, value] : c.mEnd)
        {
            const bool written = std::find(c.mWritten.begin(), c.mWritten.end(), name) != c.mWritten.end();
            EXPECT_EQ(rig.Param(name).mGestures, written ? kOneGesture : Gestures{}) << name;
        }
    }
}

// With a minimum loop of 100 frames in a sample of 1000, a loop marker dragged towards the other
// stops a tenth of the sample before it; a length of 0 counts as one frame.
TEST(SampleMarker, TheLoopKeepsItsMinimumLength)
{
    struct Case
    {
        int mFrames;
        int32_t mMarker;
        float mDragTo;
        float mExpected;
    };
    const Case cases[] = {
        {1000, SampleMarker::kLoopStart, 990.0f, 0.9f},
        {1000, SampleMarker::kLoopEnd, 10.0f, 0.3f},
        {100000, SampleMarker::kLoopStart, 1000.0f, 0.999f},
        // 100 frames of a 1-frame sample: the loop start cannot leave 0, the end cannot leave 1.
        {0, SampleMarker::kLoopStart, 990.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mFrames << " frames, marker " << c.mMarker);
        Rig rig(kMarkers, {{"Loop Start", 0.2f}, {"Loop End", 1.0f}}, "min-loop-w=\"100\"");
        rig.Slot<void(int)>("SampleLength", c.mFrames);
        const float from = c.mMarker == SampleMarker::kLoopStart ? 0.2f : 1.0f;
        const juce::Point<float> handle = HandleOf(c.mMarker, from);
        rig.Move(handle.x, handle.y);
        ASSERT_EQ(rig.mMarker->GetHover(), c.mMarker);
        rig.Drag(c.mDragTo);
        rig.Release();
        const char* name = c.mMarker == SampleMarker::kLoopStart ? "Loop Start" : "Loop End";
        EXPECT_NEAR(rig.mMarker->GetMarkerValue(c.mMarker), c.mExpected, 1e-6f);
        EXPECT_NEAR(rig.Param(name).mValue, c.mExpected, 1e-6f);
    }
}

// A value from elsewhere that breaks the order is corrected and the correction written back, in a
// gesture of its own; a value within the order is not written; while "LockUpdate" holds 1 the
// markers take the values as they come.
TEST(SampleMarker, ParameterUpdatesAreCorrectedUnlessLocked)
{
    const Values start = {{"Sample Start", 0.5f}, {"Sample End", 1.0f}, {"Loop Start", 0.6f}, {"Loop End", 0.9f}};
    struct Case
    {
        const char* mTitle;
        bool mLocked;
        const char* mParam;
        float mValue;
        Values mShown;   // the markers afterwards
        Values mWritten; // the parameters written back, with their one value
    };
    const Case cases[] = {
        {"end below the start", false, "Sample End", 0.2f,
         {{"Sample End", 0.5f}, {"Loop Start", 0.5f}, {"Loop End", 0.5f}},
         {{"Sample End", 0.5f}, {"Loop Start", 0.5f}, {"Loop End", 0.5f}}},
        {"end in range", false, "Sample End", 0.95f, {{"Sample End", 0.95f}, {"Loop End", 0.9f}}, {}},
        {"end under the loop", false, "Sample End", 0.7f,
         {{"Sample End", 0.7f}, {"Loop Start", 0.6f}, {"Loop End", 0.7f}}, {{"Loop End", 0.7f}}},
        {"start below 0", false, "Sample Start", -0.5f, {{"Sample Start", 0.0f}}, {{"Sample Start", 0.0f}}},
        {"loop start past the end", false, "Loop Start", 0.95f, {{"Loop Start", 0.9f}}, {{"Loop Start", 0.9f}}},
        {"loop end before the start", false, "Loop End", 0.3f, {{"Loop End", 0.6f}}, {{"Loop End", 0.6f}}},
        {"locked", true, "Sample End", 0.2f, {{"Sample End", 0.2f}, {"Loop Start", 0.6f}, {"Loop End", 0.9f}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mTitle);
        Rig rig(kMarkers, start);
        rig.Slot<void(int)>("LockUpdate", c.mLocked ? 1 : 0);
        rig.Update(c.mParam, c.mValue);
        for (const auto& [name, value] : c.mShown)
        {
            EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(MarkerOf(name)), value) << name;
        }
        for (const std::string& name : {"Sample Start", "Sample End", "Loop Start", "Loop End"})
        {
            const auto written = c.mWritten.find(name);
            EXPECT_EQ(rig.Param(name).mWrites,
                      written == c.mWritten.end() ? std::vector<float>{} : std::vector<float>{written->second})
                << name;
            EXPECT_EQ(rig.Param(name).mGestures, written == c.mWritten.end() ? Gestures{} : kOneGesture) << name;
        }
        EXPECT_FALSE(rig.mMarker->IsUpdateLocked() && !c.mLocked);
    }

    // Unlocked again, the next update is corrected.
    Rig rig(kMarkers, start);
    rig.Slot<void(int)>("LockUpdate", 1);
    rig.Slot<void(int)>("LockUpdate", 0);
    rig.Update("Sample End", 0.2f);
    EXPECT_EQ(rig.Param("Sample End").mWrites, std::vector<float>{0.5f});
}

TEST(SampleMarker, DoubleClickReturnsTheHoveredMarkerToItsDefault)
{
    Rig rig(kMarkers, {{"Sample End", 0.6f}, {"Loop Start", 0.2f}, {"Loop End", 0.5f}});
    rig.SetDefault("Sample End", 1.0f);
    rig.SetDefault("Loop Start", 0.0f);
    const juce::Point<float> end = HandleOf(SampleMarker::kSampleEnd, 0.6f);
    rig.Move(end.x, end.y);
    ASSERT_EQ(rig.mMarker->GetHover(), SampleMarker::kSampleEnd);
    rig.mMarker->mouseDoubleClick(uitest::EventAt(*rig.mMarker, end.x, end.y, {}, 2));
    EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(SampleMarker::kSampleEnd), 1.0f);
    EXPECT_EQ(rig.Param("Sample End").mWrites, std::vector<float>{1.0f});
    EXPECT_EQ(rig.Param("Sample End").mGestures, kOneGesture);
    EXPECT_TRUE(rig.Param("Loop Start").mWrites.empty());

    // Nothing hovered: nothing returns.
    rig.ClearRecords();
    rig.mMarker->mouseExit(uitest::EventAt(*rig.mMarker, -5.0f, 50.0f));
    rig.mMarker->mouseDoubleClick(uitest::EventAt(*rig.mMarker, 200.0f, 50.0f, {}, 2));
    EXPECT_TRUE(rig.Param("Loop Start").mWrites.empty());
    EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(SampleMarker::kLoopStart), 0.2f);
}

// A role no parameter takes is never written: not through the binding's first parameter, nor any
// other, whether a drag, a parameter update or a double click moves its marker.
TEST(SampleMarker, AnUnboundRoleWritesNoOtherParameter)
{
    // The end is the first bound parameter (the binding's default); the loop roles are unbound.
    Rig rig({"Sample End", "Sample Start"}, {{"Sample End", 1.0f}});
    const juce::Point<float> start = HandleOf(SampleMarker::kSampleStart, 0.0f);
    rig.Move(start.x, start.y);
    ASSERT_EQ(rig.mMarker->GetHover(), SampleMarker::kSampleStart);
    rig.Drag(500.0f);
    rig.Release();
    EXPECT_EQ(rig.Param("Sample Start").mWrites, std::vector<float>{0.5f});
    // The loop markers moved along, on screen only.
    EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(SampleMarker::kLoopStart), 0.5f);
    EXPECT_TRUE(rig.Param("Sample End").mWrites.empty());

    rig.Update("Sample Start", 0.7f);
    EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(SampleMarker::kLoopEnd), 1.0f);
    // An end below the start is held at the start and written back: to its own parameter only.
    rig.Update("Sample End", 0.6f);
    EXPECT_FLOAT_EQ(rig.mMarker->GetMarkerValue(SampleMarker::kLoopEnd), 0.7f);
    rig.Slot<void()>("LoopStartHover");
    rig.mMarker->mouseDoubleClick(uitest::EventAt(*rig.mMarker, 600.0f, 97.0f, {}, 2));
    rig.Drag(100.0f);
    rig.Release();
    EXPECT_EQ(rig.Param("Sample End").mWrites, std::vector<float>{0.7f});
    EXPECT_EQ(rig.Param("Sample Start").mWrites, std::vector<float>{0.5f});
}

// Without OpenGL the overlay paints itself: the trimmed-off parts shaded, the loop markers dimmed
// to alpha 0x66 while "Loop Active" is 0 and opaque once it is on.
TEST(SampleMarker, PaintsInSoftwareWithTheLoopDimmedWhileOff)
{
    Rig rig(kMarkers, {{"Sample Start", 0.1f}, {"Sample End", 0.9f}, {"Loop Start", 0.25f}, {"Loop End", 0.75f}},
            "loop-marker-color=\"ff6551d0\"");
    rig.mMarker->setSize(200, 100);
    const juce::Colour loop(0xff6551d0u);
    // Inside the loop start's handle (bottom, pointing right from x 50), and inside the shade.
    const auto handle = [&] { return uitest::Probe(*rig.mMarker, 53, 97); };
    EXPECT_TRUE(uitest::Near(handle(), loop.withAlpha(juce::uint8(0x66)), 3)) << handle().toDisplayString(true);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*rig.mMarker, 5, 50), juce::Colour(0x33d3d3d3u), 3));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*rig.mMarker, 195, 50), juce::Colour(0x33d3d3d3u), 3));
    EXPECT_EQ(uitest::Probe(*rig.mMarker, 100, 50).getAlpha(), 0);
    rig.Update("Loop Active", 1.0f);
    EXPECT_TRUE(uitest::Near(handle(), loop, 3)) << handle().toDisplayString(true);

    // A size of nothing paints nothing and makes no shape of infinity.
    rig.mMarker->setSize(0, 0);
    rig.Slot<void(double, double)>("NewZoom", 0.0, 0.0);
    for (int32_t marker = 0; marker < 4; ++marker)
        for (const auto& point : rig.mMarker->GetMarkerShape(marker).front())
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
}

namespace {

// Runs the overlay's part of the view's pass (blending on, as the view sets it for an OpenGL
// widget) over a black frame and reads back a few pixels, given from the top as the widget's are.
struct MarkerPass : juce::OpenGLRenderer
{
    MarkerPass(SampleMarker& inMarker, std::vector<juce::Point<int>> inProbes)
        : mMarker(inMarker), mProbes(std::move(inProbes)), mSeen(mProbes.size())
    {
    }
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        using namespace juce::gl;
        if (mPaused)
            return;
        const juce::MessageManagerLock lock;
        const int height = mMarker.getHeight();
        glViewport(0, 0, mMarker.getWidth(), height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        mMarker.RenderOpenGL({0, 0});
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (std::size_t index = 0; index < mProbes.size(); ++index)
        {
            unsigned char pixel[4] = {};
            glReadPixels(mProbes[index].x, height - 1 - mProbes[index].y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            mSeen[index] = juce::Colour(pixel[0], pixel[1], pixel[2]);
        }
        ++mFrames;
    }
    void openGLContextClosing() override {}

    SampleMarker& mMarker;
    std::vector<juce::Point<int>> mProbes;
    std::vector<juce::Colour> mSeen;
    std::atomic<int> mFrames{0};
    std::atomic<bool> mPaused{false};
};

} // namespace

// Under Xvfb with Mesa: the OpenGL pass draws the markers where the software painting does: the
// trimmed-off parts shaded, the handles upright, the loop dimmed while it is off.
TEST(SampleMarkerDisplay, TheOpenGLPassDrawsTheMarkersInPlace)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    Rig rig(kMarkers, {{"Sample Start", 0.1f}, {"Sample End", 0.9f}, {"Loop Start", 0.25f}, {"Loop End", 0.75f}},
            "sample-marker-color=\"ff00ff00\" loop-marker-color=\"ff0000ff\"");
    juce::Component host;
    uitest::ShowOnDesktop(host, 200, 100);
    rig.mMarker->setBounds(host.getLocalBounds());
    host.addAndMakeVisible(*rig.mMarker);
    DUI::ViewRenderState state;
    state.mRootComponent = &host;
    rig.mMarker->SetRenderState(&state);

    // The start's handle (top, from x 20), the loop start's (bottom, from x 50), the shade left of
    // the start, the middle.
    MarkerPass pass(*rig.mMarker, {{23, 3}, {53, 97}, {5, 50}, {100, 50}});
    juce::OpenGLContext context;
    context.setRenderer(&pass);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(true);
    const auto frameAfter = [&](int inFrames) {
        for (int wait = 0; wait < 600 && pass.mFrames.load() <= inFrames; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return pass.mFrames.load() > inFrames;
    };
    context.attachTo(host);
    ASSERT_TRUE(frameAfter(0)) << "no OpenGL frame";
    const juce::Colour shade(0xd3u * 0x33u / 0xffu, 0xd3u * 0x33u / 0xffu, 0xd3u * 0x33u / 0xffu);
    const auto expect = [&](std::vector<juce::Colour> inColours) {
        for (std::size_t index = 0; index < inColours.size(); ++index)
            EXPECT_TRUE(uitest::Near(pass.mSeen[index], inColours[index], 8))
                << index << ": " << pass.mSeen[index].toDisplayString(false);
    };
    expect({juce::Colour(0xff00ff00u), juce::Colour(0u, 0u, 0x66u), shade, juce::Colours::black});

    rig.Update("Loop Active", 1.0f);
    ASSERT_TRUE(frameAfter(pass.mFrames.load() + 1));
    expect({juce::Colour(0xff00ff00u), juce::Colour(0xff0000ffu), shade, juce::Colours::black});

    pass.mPaused = true;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    context.detach();
    host.removeFromDesktop();
}

// The point editors of envelopes and modulation curves: which point a press takes, what a drag
// writes (limits, precision, locked values, only changed values, inside the point's gestures), the
// MIDI-learn highlight, sizes of zero, and what they paint where.
#include "BoundControlTestSupport.h"
#include "PointEditorTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "widgets/curves/EnvelopeEditor.h"
#include "widgets/curves/EnvelopeMixer.h"
#include "widgets/curves/ModulationCurve.h"
#include "widgets/curves/PointEditing.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <algorithm>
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
// What a parameter records when one drag opens and closes a single gesture; a second begin, or a
// missing end, makes the comparison fail.
const Gestures kOneGesture = {"begin", "end"};
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kCtrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// A widget of the element made from XML, bound to p1 .. pN (ids 1 .. N, values given), sized.
template <typename Widget>
struct Rig
{
    // Sets up the parameters, writes the XML that binds them in id order, and lets the widget's
    // own Create read it. Ids without an entry in inValues start at 0. A creation that throws
    // leaves this constructor with the same exception, which the failing-creation test relies on.
    Rig(const std::string& inElement, int inCount, const Values& inValues, int inW, int inH,
        const std::string& inAttributes = "", const std::vector<std::string>& inNames = {})
    {
        uitest::EnsureJuceGui();
        // Turns "p12" into id 12. A name that is too short or starts with another letter gives -1,
        // the id of a parameter that was not found.
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        mContext.mGenerator = &mGenerator;
        std::string xml = "<" + inElement + " " + inAttributes + ">";
        for (int id = 1; id <= inCount; ++id)
        {
            boundtest::Parameter& parameter = mGenerator.mParameters[id];
            const auto value = inValues.find(id);
            parameter.mValue = value == inValues.end() ? 0.0f : value->second;
            // Ids count from 1 and the list from 0, so id 1 takes inNames[0]. Ids past the end of
            // the list fall back to "p" and their number.
            const std::string name = static_cast<size_t>(id) <= inNames.size() ? inNames[static_cast<size_t>(id - 1)]
                                                                                : "p" + std::to_string(id);
            xml += "<multiple_params param=\"" + name + "\"/>";
        }
        xml += "</" + inElement + ">";
        // The fragment lives only until the end of this constructor, while the widget lives on.
        // Whatever the widget needs from the node has to be taken during Create.
        uitest::XmlFragment fragment(xml);
        mWidget.reset(Widget::Create(fragment.Node(), "w", mContext));
        // The pixel helpers of each rig are worked out for this size, so a new size needs new
        // helper formulas as well.
        mWidget->setSize(inW, inH);
    }

    // Uses at(), so asking for an id the rig did not create throws instead of quietly adding a
    // fresh parameter with no writes.
    boundtest::Parameter& Param(int32_t inId) { return mGenerator.mParameters.at(inId); }
    void Press(float inX, float inY, juce::ModifierKeys inMods = kLeft)
    {
        mWidget->mouseDown(uitest::EventAt(*mWidget, inX, inY, inMods));
    }
    void Drag(float inX, float inY, juce::ModifierKeys inMods = kLeft)
    {
        mWidget->mouseDrag(uitest::EventAt(*mWidget, inX, inY, inMods));
    }
    void Release(float inX, float inY) { mWidget->mouseUp(uitest::EventAt(*mWidget, inX, inY, kLeft)); }
    // The ids written (or given a gesture) since the rig was made.
    std::vector<int32_t> Touched() const
    {
        std::vector<int32_t> ids;
        for (const auto& [id, parameter] : mGenerator.mParameters)
            if (!parameter.mWrites.empty() || !parameter.mGestures.empty())
                ids.push_back(id);
        return ids;
    }
    // The signature has to be spelled out by the caller, as in Slot<void()>("segment-3-hl"); only
    // the argument types are deduced.
    template <typename Signature, typename... Args>
    void Slot(const std::string& inName, Args... inArgs)
    {
        uitest::CallSlot<Signature>(*mWidget, inName, inArgs...);
    }

    // The order of these members matters: they are destroyed from last to first, so the widget
    // goes while the context and the generator it was created with still exist.
    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<Widget> mWidget;
};

// ---- Five-point envelope ----
// 429 x 106 pixels: a model x is (pixel x) / 100 - 0.05, a model y is 1.03 - (pixel y) / 100.
float EnvX(float inX) { return (inX + 0.05f) * 100.0f; }
// Model heights grow upwards and pixels downwards, hence the subtraction: level 0.9 is at pixel 13
// and level 0 at pixel 103.
float EnvY(float inY) { return (1.03f - inY) * 100.0f; }

// Points (0, 0.2), (0.5, 0.9), (1.0, 0.6), (1.5, 0.5) and (1.5 + 0.2 + 0.5, 0); alternative release 0.25.
const Values kEnvelope = {{1, 0.2f}, {2, 0.5f}, {3, 0.9f}, {4, 0.5f}, {5, 0.6f}, {6, 0.5f},
                          {7, 0.5f}, {8, 0.5f}, {9, 0.0f}, {10, 0.25f}, {11, 0.0f}};

// Horizontal values are lengths from the previous point, not positions: ids 2, 4 and 6 add up to
// 1.5 for point 4. Levels are ids 1, 3, 5, 7 and 9. Id 8 is the release length, id 10 its
// alternative and id 11 the switch between the two.
struct EnvelopeRig : Rig<EnvelopeEditor>
{
    explicit EnvelopeRig(const std::string& inAttributes = "", Values inValues = kEnvelope)
        : Rig("envelopeeditor", 11, inValues, 429, 106, inAttributes)
    {
    }
};

// Each case presses exactly on a point, drags once and releases, then compares the last write of
// each id. The expected numbers are parameter values, so a horizontal move shows up as a changed
// length.
TEST(EnvelopeEditor, DragsWriteTheGrabbedPointWithinItsLimitsAndGestures)
{
    struct Case
    {
        const char* mName;
        std::string mAttributes;
        float mPressX, mPressY;
        juce::ModifierKeys mPressMods;
        float mDragX, mDragY;
        Values mWritten; // the last value written per id; every other id is untouched
    };
    // Ctrl case: the mouse moves 0.5, a fifth of that is 0.1, and 0.5 + 0.1 gives 0.6. Limit case:
    // point 3's length would become 0.5 + 2.0 = 2.5 and its level 1.2, and both stop at 1. Point 5
    // cases: moving from 2.2 to 2.4 lengthens the release from 0.5 to 0.7.
    const std::vector<Case> cases = {
        {"point 2 follows the mouse", "", 0.5f, 0.9f, kLeft, 0.6f, 0.7f, {{2, 0.6f}, {3, 0.7f}}},
        // The drag event has no ctrl any more: the precision of the press holds.
        {"ctrl at the press: five times slower", "", 0.5f, 0.9f, kCtrl, 1.0f, 0.9f, {{2, 0.6f}}},
        {"limited to 0 .. 1", "", 1.0f, 0.6f, kLeft, 3.0f, 1.2f, {{4, 1.0f}, {5, 1.0f}}},
        {"point 1 writes only its level", "", 0.0f, 0.2f, kLeft, 0.8f, 0.4f, {{1, 0.4f}}},
        {"point 1 moved sideways writes nothing", "", 0.0f, 0.2f, kLeft, 0.8f, 0.2f, {}},
        {"y5-locked: only the release length", "y5-locked=\"1\"", 2.2f, 0.0f, kLeft, 2.4f, 0.5f, {{8, 0.7f}}},
        {"unlocked point 5", "", 2.2f, 0.0f, kLeft, 2.4f, 0.5f, {{8, 0.7f}, {9, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A new rig for each case, because writes and gestures pile up in the parameters and a
        // moved point would change the next case's start.
        EnvelopeRig rig(c.mAttributes);
        rig.Press(EnvX(c.mPressX), EnvY(c.mPressY), c.mPressMods);
        rig.Drag(EnvX(c.mDragX), EnvY(c.mDragY));
        rig.Release(EnvX(c.mDragX), EnvY(c.mDragY));
        uitest::ExpectLastWrites(rig.mGenerator.mParameters, c.mWritten);
        // The release lets go of the point; -1 stands for no selected point.
        EXPECT_EQ(rig.mWidget->GetSelectedPoint(), -1);
    }
}

TEST(EnvelopeEditor, GesturesFrameOnlyTheGrabbedPointsParameters)
{
    EnvelopeRig rig;
    // Points are numbered from 1 here, so the press on (1.5, 0.5) selects 4.
    rig.Press(EnvX(1.5f), EnvY(0.5f));
    EXPECT_EQ(rig.mWidget->GetSelectedPoint(), 4);
    rig.Drag(EnvX(1.6f), EnvY(0.4f));
    rig.Release(EnvX(1.6f), EnvY(0.4f));
    // Point 5 is placed relative to point 4 and shifts along with it, yet its own length, id 8,
    // must stay untouched: only the length leading to point 4 and its level are written.
    EXPECT_EQ(rig.Touched(), (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(rig.Param(6).mGestures, (Gestures{"begin", "end"}));
    EXPECT_EQ(rig.Param(7).mGestures, (Gestures{"begin", "end"}));

    // A press farther than 0.1 from every point takes none; its drag writes nothing.
    EnvelopeRig far;
    // The closest point is point 5 at (2.2, 0), which is already 1.3 away horizontally.
    far.Press(EnvX(3.5f), EnvY(0.9f));
    far.Drag(EnvX(3.0f), EnvY(0.1f));
    far.Release(EnvX(3.0f), EnvY(0.1f));
    EXPECT_EQ(far.mWidget->GetSelectedPoint(), -1);
    EXPECT_TRUE(far.Touched().empty());
}

TEST(EnvelopeEditor, TheReleaseSwitchShowsTheAlternativeLengthWhileDragsWriteTheFirst)
{
    Values values = kEnvelope;
    // Id 11 at 1 makes the envelope show the alternative length of id 10, which puts point 5 at
    // 1.95 instead of 2.2.
    values[11] = 1.0f;
    EnvelopeRig rig("", values);
    EXPECT_NEAR(rig.mWidget->GetPoint(5).x, 1.5f + 0.2f + 0.25f, 1e-5f);
    rig.Press(EnvX(1.95f), EnvY(0.0f));
    rig.Drag(EnvX(2.05f), EnvY(0.0f));
    // The next check reads the last write, which needs a non-empty list, so this one has to stop
    // the test on failure.
    ASSERT_EQ(rig.Param(8).mWrites.size(), 1u);
    // The drag starts from the length on show: 0.25 + 0.1 = 0.35. Starting from id 8's own 0.5
    // would give 0.6. The result still goes to id 8, and id 10 keeps its value.
    EXPECT_NEAR(rig.Param(8).mWrites.back(), 0.35f, 1e-4f);
    EXPECT_TRUE(rig.Param(10).mWrites.empty());
}

TEST(EnvelopeEditor, PaintsPointsInTheLineColourAndTheReleaseCurveTowardsPointFive)
{
    EnvelopeRig rig("line-color=\"ff00ff00\"");
    // Inside point 2's disc: the line colour at half alpha over the faint fill.
    const juce::Point<int> p2 = rig.mWidget->GetPointPixel(2);
    const juce::Colour inside = uitest::Probe(*rig.mWidget, p2.x, p2.y);
    // Bounds rather than an exact colour, because the half-transparent disc mixes with the fill
    // beneath it.
    EXPECT_GT(inside.getGreen(), 100);
    EXPECT_LT(inside.getRed(), 10);
    // High above the envelope on the right nothing is drawn.
    EXPECT_EQ(uitest::Probe(*rig.mWidget, 420, 2).getAlpha(), 0);

    // The release's control point: 30 % of the horizontal distance from point 4, 92 % of the way
    // down or up to point 5.
    for (float level5 : {0.0f, 1.0f})
    {
        // Point 4 is at level 0.5, so level 0 makes the release fall and level 1 makes it rise;
        // the same formula has to hold in both directions.
        Values values = kEnvelope;
        values[9] = level5;
        EnvelopeRig release("", values);
        // The expected control point is worked out from the whole-pixel positions of the two
        // points. With level 0 these are about (155, 53) and (225, 103), which puts the control
        // point near (176, 99).
        const juce::Point<float> p4 = release.mWidget->GetPointPixel(4).toFloat();
        const juce::Point<float> p5 = release.mWidget->GetPointPixel(5).toFloat();
        const juce::Point<float> control = release.mWidget->GetReleaseControlPoint();
        EXPECT_NEAR(control.x, p4.x + 0.3f * (p5.x - p4.x), 1e-3f);
        EXPECT_NEAR(control.y, p4.y + 0.92f * (p5.y - p4.y), 1e-3f);
    }
}

// ---- Envelope mixer ----
// 117 x 117 pixels: a view position u is drawn at pixel int(100 (u + 0.08) + 0.5).
// Points at the corners (0, 0), (1, 0), (1, 1), (0, 1) and the centre.
const Values kMixer = {{1, 0.0f}, {2, 0.0f}, {3, 1.0f}, {4, 0.0f}, {5, 1.0f},
                       {6, 1.0f}, {7, 0.0f}, {8, 1.0f}, {9, 0.5f}, {10, 0.5f}};

// Ids 1 to 10 are the x and y of the five points in turn. A count of 14 adds ids 11 to 14 for the
// corner weights, which start at 0, and a count of 9 leaves out the last y.
struct MixerRig : Rig<EnvelopeMixer>
{
    explicit MixerRig(const std::string& inAttributes = "", int inCount = 10)
        : Rig("envelopemixer", inCount, kMixer, 117, 117, inAttributes)
    {
    }
};

TEST(EnvelopeMixer, TheSquareIsShownAsADiamond)
{
    MixerRig rig;
    // The pixels follow from the view position ((x + y) / 2, (1 - x + y) / 2). Model (1, 0) gives
    // (0.5, 0), which is drawn at pixel (58, 8).
    const std::vector<std::pair<juce::Point<float>, juce::Point<int>>> cases = {
        {{0.0f, 0.0f}, {8, 58}},   // left
        {{1.0f, 0.0f}, {58, 8}},   // top
        {{1.0f, 1.0f}, {108, 58}}, // right
        {{0.0f, 1.0f}, {58, 108}}, // bottom
        {{0.5f, 0.5f}, {58, 58}},
    };
    for (const auto& [model, pixel] : cases)
    {
        const juce::Point<int> drawn = rig.mWidget->ModelToPixel(model);
        EXPECT_NEAR(drawn.x, pixel.x, 1) << model.toString();
        EXPECT_NEAR(drawn.y, pixel.y, 1) << model.toString();
        // A press on the drawn pixel comes back to the model position.
        const juce::Point<float> back = rig.mWidget->MouseToModel(drawn.toFloat());
        // Going back, x is u - v + 0.5 and y is u + v - 0.5 for a view position (u, v). A pixel is
        // 0.01 wide in the view and the errors of both axes add up, hence 0.02.
        EXPECT_NEAR(back.x, model.x, 0.02f) << model.toString();
        EXPECT_NEAR(back.y, model.y, 0.02f) << model.toString();
    }
}

TEST(EnvelopeMixer, DragsStopAtTheSquareAndWriteCornerWeightsThatSumToOne)
{
    struct Case
    {
        const char* mName;
        float mToX, mToY; // pixels
        float mX, mY;
        // In the order of ids 11 to 14, which is the order of the corner points: (0, 0), (1, 0),
        // (1, 1), (0, 1).
        std::vector<float> mWeights;
    };
    // Left case: 78 pixels to the left of the centre change x and y by -0.78 each, so both would
    // be -0.28 and stop at 0. Top case: 78 pixels upwards raise x to 1.28 and lower y to -0.28,
    // which stop at 1 and 0.
    const std::vector<Case> cases = {
        {"beyond the left corner", -20.0f, 58.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"beyond the right corner", 140.0f, 58.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
        {"beyond the top corner", 58.0f, -20.0f, 1.0f, 0.0f, {0.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        MixerRig rig("compute-coeff=\"1\"", 14);
        rig.Press(58.0f, 58.0f);
        // Point 5 is the centre. Without it in hand the drag would prove nothing, so the test
        // stops here if the press missed.
        ASSERT_EQ(rig.mWidget->GetSelectedPoint(), 5);
        rig.Drag(c.mToX, c.mToY);
        rig.Release(c.mToX, c.mToY);
        EXPECT_FLOAT_EQ(rig.Param(9).mValue, c.mX);
        EXPECT_FLOAT_EQ(rig.Param(10).mValue, c.mY);
        float sum = 0.0f;
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_FLOAT_EQ(rig.Param(11 + corner).mValue, c.mWeights[static_cast<size_t>(corner)]) << corner;
            // The weights move inside one gesture each, as the point does.
            EXPECT_EQ(rig.Param(11 + corner).mGestures, kOneGesture) << corner;
            sum += rig.Param(11 + corner).mValue;
        }
        EXPECT_FLOAT_EQ(sum, 1.0f);
        EXPECT_EQ(rig.Param(9).mGestures, kOneGesture);
        EXPECT_EQ(rig.Param(10).mGestures, kOneGesture);
        // Ids 1 to 8 are the corner points; dragging the centre must neither write them nor open a
        // gesture on them.
        for (int id = 1; id <= 8; ++id)
            EXPECT_TRUE(rig.Param(id).mWrites.empty() && rig.Param(id).mGestures.empty()) << "p" << id;
    }

    // Without "compute-coeff" no weight is written, and a press far from every point takes none.
    MixerRig plain("", 14);
    // This pixel lies near the middle of the edge between the left and top corners, about 0.5 in
    // model units from either of them and from the centre.
    plain.Press(30.0f, 30.0f);
    EXPECT_EQ(plain.mWidget->GetSelectedPoint(), -1);
    plain.Drag(0.0f, 0.0f);
    // The same spot at which the cases above grab the centre, so the drag after it gives the
    // weights an occasion to be written.
    plain.Press(58.0f, 58.0f);
    plain.Drag(-20.0f, 58.0f);
    for (int id = 11; id <= 14; ++id)
        EXPECT_TRUE(plain.Param(id).mWrites.empty()) << "p" << id;
}

TEST(EnvelopeMixer, TheFirstFlaggedSegmentIsHighlighted)
{
    MixerRig rig("line-color=\"ff0000ff\" hl-line-color=\"ffff0000\"");
    // Segments count from 1; 0 means that none is highlighted.
    EXPECT_EQ(rig.mWidget->GetHighlightedSegment(), 0);
    rig.Slot<void()>("segment-3-hl");
    // Flagged after segment 3 but reported before it: the lowest number decides, not the latest
    // signal.
    rig.Slot<void()>("segment-2-hl");
    EXPECT_EQ(rig.mWidget->GetHighlightedSegment(), 2);
    // Clearing one flag leaves the others alone, so segment 3, flagged earlier, comes to the front
    // again.
    rig.Slot<void()>("segment-2-no-hl");
    EXPECT_EQ(rig.mWidget->GetHighlightedSegment(), 3);
    // Segment 3 runs from the right corner to the bottom one.
    const juce::Colour onSegment3 = uitest::Probe(*rig.mWidget, 83, 83);
    EXPECT_GT(onSegment3.getRed(), onSegment3.getBlue());
    const juce::Colour onSegment1 = uitest::Probe(*rig.mWidget, 33, 33);
    EXPECT_GT(onSegment1.getBlue(), onSegment1.getRed());
}

TEST(EnvelopeMixer, AMissingPointParameterOrImageAbandonsTheCreation)
{
    uitest::EnsureJuceGui();
    boundtest::Generator generator;
    // The fourth id is missing. The ids run X0, Y0, X1, Y1 and so on, with points counted from 0
    // in the message, so it is reported as Y1.
    const std::vector<int32_t> ids = {1, 2, 3, -1, 5, 6, 7, 8, 9, 10};
    try
    {
        // Built directly from a list of ids, without XML, so that a single id can be -1 while the
        // count stays at ten.
        EnvelopeMixer mixer("w", {}, &generator, ids);
        // FAIL leaves the whole test function, so if one creation succeeds the cases after it are
        // not run.
        FAIL() << "made without Y1";
    }
    catch (const Norvane::CException& e)
    {
        // Looks for a part of the message, which leaves room for other text around it.
        EXPECT_NE(std::string(e.what()).find("unable to find parameter attached to Y1"), std::string::npos) << e.what();
    }
    try
    {
        MixerRig rig("", 9);
        FAIL() << "made with nine parameters";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Envelope mixer w has 9 bound parameters; it needs 10"), std::string::npos)
            << e.what();
    }
    try
    {
        // The path is a prefix: the point's number and "Off.png" are appended to it, and the image
        // of point 0 is the first one found missing.
        MixerRig rig("img-path=\"no/such/point\"");
        FAIL() << "made without its images";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Can't find image no/such/point0Off.png for envelopemixer w"),
                  std::string::npos)
            << e.what();
    }
}

// ---- Modulation curve ----
// 111 x 121 pixels; left (0, 0.2), control (0.5, 0.9), right (1, 0.7).
float ModX(float inX) { return (inX + 0.055f) / 1.1f * 111.0f; }
// The view reaches from 1.1 at the top to -0.1 at the bottom, leaving a margin around the square:
// height 0.9 is at about pixel 20.
float ModY(float inY) { return (1.1f - inY) / 1.2f * 121.0f; }
// Only the control point has an x of its own, id 2, with its height in id 3. Ids 1 and 4 are the
// heights of the left and right points, whose x stays at 0 and 1.
const Values kModulation = {{1, 0.2f}, {2, 0.5f}, {3, 0.9f}, {4, 0.7f}};

struct ModulationRig : Rig<ModulationCurve>
{
    explicit ModulationRig(const std::string& inAttributes = "")
        : Rig("modulation-curve", 4, kModulation, 111, 121, inAttributes)
    {
    }
};

// Unlike the envelope's points, which move by the distance dragged, a point here takes the mouse
// position at the press already, so a press can write before any drag.
TEST(ModulationCurve, APressedPointJumpsToTheMouseAndFollowsItWithinTheSquare)
{
    struct Case
    {
        const char* mName;
        float mPressX, mPressY, mDragX, mDragY;
        int mSelected;
        std::map<int32_t, std::vector<float>> mWrites; // every write, per written id
    };
    // Left point: the press at height 0.3 writes 0.3 over 0.2 and the drag writes 0.6, while x is
    // ignored. Control point: the press writes 0.45 and 0.85; the drag takes x to 1.4, which stops
    // at 1, and leaves the height as it is, so id 3 has just one write. Right point: -0.5 stops at
    // 0.
    const std::vector<Case> cases = {
        {"left point: heights only", 0.05f, 0.3f, 0.5f, 0.6f, 1, {{1, {0.3f, 0.6f}}}},
        {"control point stops at x = 1", 0.45f, 0.85f, 1.4f, 0.85f, 2, {{2, {0.45f, 1.0f}}, {3, {0.85f}}}},
        // The right point's press lands on its own height: nothing changes, nothing is written.
        {"right point: heights only", 0.95f, 0.7f, 0.2f, -0.5f, 3, {{4, {0.0f}}}},
        {"far from every point", 0.5f, 0.4f, 0.9f, 0.1f, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        ModulationRig rig;
        rig.Press(ModX(c.mPressX), ModY(c.mPressY));
        EXPECT_EQ(rig.mWidget->GetSelectedPoint(), c.mSelected);
        rig.Drag(ModX(c.mDragX), ModY(c.mDragY));
        rig.Release(ModX(c.mDragX), ModY(c.mDragY));
        for (int32_t id = 1; id <= 4; ++id)
        {
            const auto expected = c.mWrites.find(id);
            const std::vector<float>& writes = rig.Param(id).mWrites;
            if (expected == c.mWrites.end())
            {
                EXPECT_TRUE(writes.empty()) << "p" << id;
                continue;
            }
            // The loop below indexes both lists by the length of the first, so unequal lengths
            // have to end the test here.
            ASSERT_EQ(writes.size(), expected->second.size()) << "p" << id;
            for (size_t index = 0; index < writes.size(); ++index)
                EXPECT_NEAR(writes[index], expected->second[index], 2e-3f) << "p" << id << " write " << index;
        }
        // The grabbed point's parameters, and only they, had one gesture.
        for (int32_t id = 1; id <= 4; ++id)
        {
            const bool grabbed = (c.mSelected == 1 && id == 1) || (c.mSelected == 2 && (id == 2 || id == 3)) ||
                                 (c.mSelected == 3 && id == 4);
            // A gesture belongs to the grab, not to a write: the right point's press changes
            // nothing, yet its gesture still has to begin and end.
            EXPECT_EQ(rig.Param(id).mGestures, grabbed ? kOneGesture : Gestures{}) << "p" << id;
        }
    }
}

TEST(ModulationCurve, PaintsTheBackgroundAndThePointsInTheirColours)
{
    ModulationRig rig("line-color=\"ffff0000\" arrow-color=\"ff00ff00\" background-color=\"ff102030\"");
    // The bottom right pixel of the 111 x 121 view, away from the axes, the points and the curve.
    EXPECT_TRUE(uitest::Near(uitest::Probe(*rig.mWidget, 110, 120), juce::Colour(0xff102030u)));
    // The left point's disc lies over the vertical axis.
    const juce::Point<int> left = rig.mWidget->ModelToPixel({0.0f, 0.2f});
    EXPECT_TRUE(uitest::Near(uitest::Probe(*rig.mWidget, left.x - 1, left.y - 1), juce::Colour(0xffff0000u)));
    // The vertical axis, away from the points and the curve.
    const juce::Point<int> axis = rig.mWidget->ModelToPixel({0.0f, 0.9f});
    const juce::Colour onAxis = uitest::Probe(*rig.mWidget, axis.x, axis.y);
    EXPECT_GT(onAxis.getGreen(), onAxis.getRed());
    // The control point bends the curve without lying on it: the curve passes the Bezier's middle
    // (0.5, (0.2 + 2 x 0.9 + 0.7) / 4 = 0.675), and halfway from there to the control point
    // (0.5, 0.9) there is only the background.
    const juce::Point<int> middle = rig.mWidget->ModelToPixel({0.5f, 0.675f});
    // The curve may fall between two pixel rows, so the strongest red of three neighbouring rows
    // counts.
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy)
        red = std::max(red, static_cast<int>(uitest::Probe(*rig.mWidget, middle.x, middle.y + dy).getRed()));
    EXPECT_GT(red, 100);
    // About 11 pixels from both the curve and the control point, enough to keep clear of the
    // line's width and the point's disc.
    const juce::Point<int> between = rig.mWidget->ModelToPixel({0.5f, 0.79f});
    EXPECT_TRUE(uitest::Near(uitest::Probe(*rig.mWidget, between.x, between.y), juce::Colour(0xff102030u)));
}

// ---- What the three share ----
TEST(PointEditors, IgnorePressesWhileAParameterShowsAMidiLearnHighlightAndSurviveZeroSizes)
{
    // Each widget pressed and dragged on one of its points; returns every write made.
    auto run = [](auto& rig, float inX, float inY, bool inLearn, bool inZero) {
        // One highlighted entry is enough to block the whole widget; it does not have to belong to
        // the pressed point.
        if (inLearn)
            rig.mWidget->GetEntries().back().mMidi.mLearnShown = true;
        // The size changes after creation, while the press keeps the coordinates that hit a point
        // at full size.
        if (inZero)
            rig.mWidget->setSize(0, 0);
        rig.Press(inX, inY);
        rig.Drag(inX + 10.0f, inY + 10.0f);
        rig.Release(inX + 10.0f, inY + 10.0f);
        std::vector<float> writes;
        bool gestures = false;
        for (const auto& [id, parameter] : rig.mGenerator.mParameters)
        {
            writes.insert(writes.end(), parameter.mWrites.begin(), parameter.mWrites.end());
            gestures = gestures || !parameter.mGestures.empty();
        }
        // Checked for the highlight only: at zero size a press may still open a gesture.
        if (inLearn)
            EXPECT_FALSE(gestures);
        // Painting at zero size draws nothing and throws nothing.
        juce::Image image(juce::Image::ARGB, 4, 4, true);
        juce::Graphics g(image);
        rig.mWidget->PaintBackground(g);
        return writes;
    };
    // The two conditions run separately, so that a blocked press cannot hide what a size of zero
    // does.
    for (bool learn : {true, false})
    {
        const bool zero = !learn;
        SCOPED_TRACE(learn ? "learn highlight" : "zero size");
        {
            EnvelopeRig rig;
            // With the highlight there must be no writes at all, which Touched checks below. At
            // zero size writes are allowed, but a division by the size must not turn them into
            // infinity or NaN.
            for (float value : run(rig, EnvX(0.5f), EnvY(0.9f), learn, zero))
                EXPECT_TRUE(std::isfinite(value));
            if (learn)
                EXPECT_TRUE(rig.Touched().empty());
        }
        {
            MixerRig rig;
            for (float value : run(rig, 58.0f, 58.0f, learn, zero))
                EXPECT_TRUE(std::isfinite(value));
            if (learn)
                EXPECT_TRUE(rig.Touched().empty());
        }
        {
            ModulationRig rig;
            for (float value : run(rig, ModX(0.5f), ModY(0.9f), learn, zero))
                EXPECT_TRUE(std::isfinite(value));
            if (learn)
                EXPECT_TRUE(rig.Touched().empty());
        }
    }
}

TEST(PointEditors, TheNearestPointWinsAndTheFirstOneOnATie)
{
    const std::vector<juce::Point<float>> points = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.4f, 0.0f}};
    // The result is an index from 0, unlike the point numbers of the widgets. The distances are
    // 0.5, 0.5 and 0.1, so the last point wins although it comes after the others.
    EXPECT_EQ(PointEditing::NearestPoint(points, 0.5f, 0.0f, 1.0f), 2);
    EXPECT_EQ(PointEditing::NearestPoint({{0.0f, 0.0f}, {1.0f, 0.0f}}, 0.5f, 0.0f, 1.0f), 0);
    // The limit is a squared distance: 0.5 x 0.5 = 0.25 is just within it, while 0.51 x 0.51 =
    // 0.2601 on the next line is not.
    EXPECT_EQ(PointEditing::NearestPoint(points, 0.4f, 0.5f, 0.25f), 2);  // on the limit
    EXPECT_EQ(PointEditing::NearestPoint(points, 0.4f, 0.51f, 0.25f), -1); // beyond it
}

} // namespace

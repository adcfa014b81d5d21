// Pads and routing views: the reverb box, the XY pin, the routing matrix, the voice lights and the
// module slots, the round XY pad.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "DeclarativeUI/TooltipManager.h"
#include "LogCapture.h"
#include "PeerEvents.h"
#include "UITestSupport.h"
#include "widgets/pads/Matrix.h"
#include "widgets/pads/ModuleManager.h"
#include "widgets/pads/ReverbScreen.h"
#include "widgets/pads/VocalFilterComponentXY.h"
#include "widgets/pads/VoiceModulator.h"
#include "widgets/pads/XYParameterPin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class PadTest : public ::testing::Test
{
protected:
    PadTest()
    {
        // JUCE has to be running before a test body creates its first component, which is why this
        // sits in the constructor and not in the tests.
        uitest::EnsureJuceGui();
        uitest::FixtureFolder();
        mContext.mGenerator = &mGenerator;
        for (int32_t id = 1; id <= 9; ++id)
            mGenerator.mParameters[id].mName = "P" + std::to_string(id);
    }
    // Plays the host's side: the value goes straight into the model and the widget is then told to
    // read it. Nothing is added to mWrites or mGestures this way, so what a test finds there came
    // from a widget. Assigning mValue without the second call leaves the widget showing its old
    // state.
    void Set(DUI::IViewControlled& ioWidget, int32_t inId, float inValue)
    {
        mGenerator.mParameters[inId].mValue = inValue;
        ioWidget.UpdateViewFromModel(inId);
    }
    // The order of the ids matters: the widgets bind by position, so List({1, 2}) makes p1 the
    // first parameter and p2 the second.
    static std::string List(std::initializer_list<int> inIds)
    {
        std::string xml;
        for (int id : inIds)
            xml += "<multiple_params param=\"p" + std::to_string(id) + "\"/>";
        return xml;
    }

    // Declared before mContext, which keeps its address, so the generator is destroyed after the
    // context.
    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(PadTest, TheReverbBoxGrowsFromTheMiddleHalfToTheFullWidget)
{
    // Worked through for size 0 at 200 × 100: the middle half runs from x 50 to 150 and y 25 to
    // 75. The front takes 90 % of that, 90 × 45, and stands on the bottom-left, so y = 75 - 45 =
    // 30. The back takes 81 %, 81 × 40 in whole pixels, and hangs from the top-right, so x = 150 -
    // 81 = 69.
    struct Case
    {
        float mSize;
        int mW, mH;
        juce::Rectangle<int> mFront, mBack;
    };
    const Case cases[] = {
        // Size 1: front 90 % against the bottom-left, back 81 % against the top-right.
        {1.0f, 100, 200, {0, 20, 90, 180}, {19, 0, 81, 162}},
        // Size 0: the box spans the middle half in both directions.
        {0.0f, 200, 100, {50, 30, 90, 45}, {69, 25, 81, 40}},
        // Before layout: nothing is negative or huge.
        {0.5f, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ReverbScreen::FrontRect(c.mW, c.mH, c.mSize), c.mFront) << c.mSize << " " << c.mW;
        EXPECT_EQ(ReverbScreen::BackRect(c.mW, c.mH, c.mSize), c.mBack) << c.mSize << " " << c.mW;
    }
}

TEST_F(PadTest, TheReverbBoxFillsAtHalfTheFillValueAndReadsBothParameters)
{
    // Both values are in place before Create, so the size check below shows that the constructor
    // reads the model without waiting for an update. The first parameter is the size, the second
    // the fill.
    mGenerator.mParameters[1].mValue = 1.0f;
    mGenerator.mParameters[2].mValue = 0.0f;
    uitest::XmlFragment xml("<reverb-screen color=\"ff0000ff\">" + List({1, 2}) + "</reverb-screen>");
    std::unique_ptr<ReverbScreen> screen(ReverbScreen::Create(xml.Node(), "Room", mContext));
    screen->setBounds(0, 0, 100, 100);
    EXPECT_FLOAT_EQ(screen->mSize, 1.0f) << "read at creation";
    EXPECT_TRUE(screen->mClickOnMouseDown);
    // At size 1 in 100 × 100 the front covers x 0 to 90 and the back starts at x 19. The point
    // (10, 50) therefore lies in the front alone, and the alpha measured there is not the sum of
    // two layers.
    EXPECT_EQ(uitest::Probe(*screen, 10, 50).getAlpha(), 0) << "fill 0: outline only";
    EXPECT_GT(uitest::Probe(*screen, 0, 50).getBlue(), 200) << "the outline in the full colour";
    Set(*screen, 2, 1.0f);
    const juce::Colour inside = uitest::Probe(*screen, 10, 50);
    // A fill of 1 gives half opacity: 0.5 × 255 = 127.5, hence 127 with a tolerance of one for
    // rounding.
    EXPECT_NEAR(inside.getAlpha(), 127, 1);
    EXPECT_EQ(inside.getRed(), 0);

    // With a status bar the room's values show there while the mouse is over it.
    juce::Component line;
    ParamTooltipManager tooltips(&line);
    mContext.mParamTooltipManager = &tooltips;
    // Declared after the tooltip manager and so destroyed before it; the manager is still there
    // when the registered screen goes away.
    std::unique_ptr<ReverbScreen> shown(ReverbScreen::Create(xml.Node(), "Room", mContext));
    EXPECT_TRUE(tooltips.IsRegistered(shown.get()));
    // The manager is a local while the context belongs to the fixture and outlives it. Clearing
    // the pointer also means the Create below runs without a status bar.
    mContext.mParamTooltipManager = nullptr;

    uitest::XmlFragment single("<reverb-screen param=\"p1\"/>");
    // Create returns an owning raw pointer. The delete frees the widget should no exception come,
    // so a failing check does not leak as well.
    EXPECT_THROW(delete ReverbScreen::Create(single.Node(), "Room", mContext), Norvane::CException)
        << "two parameters are needed";
}

namespace {

// A pin of 20 × 10 inside a 200 × 100 parent, bound to p1 (x) and p2 (y).
struct PinFixture
{
    // inExtra is pasted directly behind the tag name, so it must begin with a space, as in "
    // time-ms=\"200\"". The parent has its size before the pin is added, because the pin's
    // position is worked out from the room the parent leaves.
    PinFixture(DUI::UIBuilderContext& ioContext, const std::string& inExtra = std::string())
        : mXml("<xyparameterpin" + inExtra + "><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/></xyparameterpin>")
    {
        mPin.reset(XYParameterPin::Create(mXml.Node(), "Pin", ioContext));
        mParent.setBounds(0, 0, 200, 100);
        mParent.addAndMakeVisible(*mPin);
        mPin->setSize(20, 10);
    }
    // mPin owns the pin, and the parent just holds it as a child. Detaching it first leaves the
    // parent with no child that belongs to someone else.
    ~PinFixture() { mParent.removeChildComponent(mPin.get()); }
    // A drag from the pin's top-left corner by (dx, dy).
    void Drag(int inDx, int inDy)
    {
        const juce::Point<float> down(0.0f, 0.0f);
        mPin->mouseDown(uitest::EventAt(*mPin, 0.0f, 0.0f));
        // The position is relative to the pin as it stood at the mouse down, so with the down
        // point at (0, 0) the event's distance from the drag start is exactly (dx, dy). One event
        // carries the whole distance; a second one would have to allow for the pin having moved
        // meanwhile. The final true marks the mouse as dragged.
        const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(),
                                    {static_cast<float>(inDx), static_cast<float>(inDy)}, juce::ModifierKeys(),
                                    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, mPin.get(), mPin.get(), juce::Time(), down,
                                    juce::Time(), 1, true);
        mPin->mouseDrag(drag);
        mPin->mouseUp(drag);
    }

    // Members go in reverse order: the pin first, then the parent, then the markup.
    uitest::XmlFragment mXml;
    DUI::SmartComponent mParent{"Pad"};
    std::unique_ptr<XYParameterPin> mPin;
};

} // namespace

TEST_F(PadTest, ThePinSitsInTheCornerItsParametersNameAndDragsBackToThem)
{
    // The pin's travel is the parent's size less its own: 200 - 20 = 180 across and 100 - 10 = 90
    // down. The second value counts upwards while y counts downwards, so (0.5, 0.5) lands at x =
    // 0.5 × 180 = 90 and y = (1 - 0.5) × 90 = 45.
    struct Case
    {
        float mX, mY;
        juce::Point<int> mPosition;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0, 90}},  // bottom-left
        {1.0f, 1.0f, {180, 0}}, // top-right
        {0.0f, 1.0f, {0, 0}},
        {1.0f, 0.0f, {180, 90}},
        {0.5f, 0.5f, {90, 45}},
    };
    for (const Case& c : cases)
    {
        PinFixture pin(mContext);
        Set(*pin.mPin, 1, c.mX);
        Set(*pin.mPin, 2, c.mY);
        EXPECT_EQ(pin.mPin->getPosition(), c.mPosition) << c.mX << "," << c.mY;
    }

    PinFixture pin(mContext);
    Set(*pin.mPin, 1, 0.0f);
    Set(*pin.mPin, 2, 0.0f);
    // From (0, 90) this is the full travel to the right and up, so both values arrive at 1. The
    // gesture check has to come before the second drag, which adds another begin and end to the
    // same journal.
    pin.Drag(180, -90);
    EXPECT_FLOAT_EQ(mGenerator.mParameters[1].mValue, 1.0f);
    EXPECT_FLOAT_EQ(mGenerator.mParameters[2].mValue, 1.0f);
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(180, 0));
    const std::vector<std::string> gestures{"begin", "end"};
    EXPECT_EQ(mGenerator.mParameters[1].mGestures, gestures) << "one gesture per drag";
    // Starts at (180, 0), where the first drag left the pin. Across, it is already at the limit
    // and stays at 1; down, 500 is cut to the 90 available, which is the value 0.
    pin.Drag(500, 500);
    EXPECT_FLOAT_EQ(mGenerator.mParameters[1].mValue, 1.0f) << "clamped to the parent";
    EXPECT_FLOAT_EQ(mGenerator.mParameters[2].mValue, 0.0f);
}

TEST_F(PadTest, APinAsLargeAsItsParentKeepsFiniteValues)
{
    PinFixture pin(mContext);
    // The travel across is now 200 - 200 = 0, so turning a position back into a value would divide
    // by zero. The height is still 10, and the vertical axis keeps its travel of 90.
    pin.mPin->setSize(200, 10); // no room across
    mGenerator.mParameters[1].mValue = 0.3f;
    pin.Drag(40, -45);
    EXPECT_FLOAT_EQ(mGenerator.mParameters[1].mValue, 0.3f) << "the axis without room keeps its value";
    EXPECT_TRUE(std::isfinite(mGenerator.mParameters[2].mValue));
    EXPECT_EQ(pin.mPin->getX(), 0);
    // Now neither axis has room, and the pin has to stay at the origin with finite values on both.
    pin.mPin->setSize(200, 100);
    pin.Drag(3, 3);
    EXPECT_TRUE(std::isfinite(mGenerator.mParameters[1].mValue));
    EXPECT_TRUE(std::isfinite(mGenerator.mParameters[2].mValue));
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(0, 0));
}

TEST_F(PadTest, ThePinGlidesOverItsTimeAfterAFirstJump)
{
    PinFixture pin(mContext, " time-ms=\"200\"");
    int64_t now = 0;
    // Time is taken from this replaceable clock, in nanoseconds: 100 * 1000000 is 100 ms. The test
    // moves it by hand, so the result does not depend on how fast the machine runs.
    pin.mPin->mClock = [&now] { return now; };
    ASSERT_NE(pin.mPin->GetTimer(), nullptr);
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(0, 90)) << "placed at once by the layout";
    EXPECT_FALSE(pin.mPin->GetTimer()->isTimerRunning());
    // The glide starts here, at clock time 0 and x = 0, with x = 180 as its target. The position
    // is unchanged right after the call, since the pin moves in Animate.
    Set(*pin.mPin, 1, 1.0f); // later changes glide
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(0, 90));
    EXPECT_TRUE(pin.mPin->GetTimer()->isTimerRunning());
    EXPECT_EQ(pin.mPin->GetTimer()->getTimerInterval(), 20);
    now = 100 * 1000000LL;
    // Called directly rather than waiting for the timer. Of the 200 ms, 100 have passed, so the
    // pin is at 100 / 200 × 180 = 90.
    pin.mPin->Animate();
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(90, 90)) << "half way at 100 ms";
    now = 200 * 1000000LL;
    pin.mPin->Animate();
    EXPECT_EQ(pin.mPin->getPosition(), juce::Point<int>(180, 90));
    // On reaching the end of its time the glide stops its own timer, so a resting pin causes no
    // further ticks.
    EXPECT_FALSE(pin.mPin->GetTimer()->isTimerRunning());

    // The first is no number at all; the second is a number but too large for a 32-bit integer.
    // Both have to be refused at creation instead of turning into some odd duration.
    const std::string bad[] = {" time-ms=\"soon\"", " time-ms=\"99999999999\""};
    for (const std::string& attribute : bad)
    {
        uitest::XmlFragment xml("<xyparameterpin" + attribute + "><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/></xyparameterpin>");
        EXPECT_THROW(delete XYParameterPin::Create(xml.Node(), "Pin", mContext), Norvane::CException) << attribute;
    }
}

namespace {

// A line of 80 × 20 (column step 20) over p1.
std::unique_ptr<MatrixLine> MakeLine(DUI::UIBuilderContext& ioContext, const std::string& inAttributes)
{
    // The markup is destroyed on return while the line lives on, so a line from this helper must
    // have taken what it needs from the node during Create.
    uitest::XmlFragment xml("<matrixline param=\"p1\" " + inAttributes + "/>");
    std::unique_ptr<MatrixLine> line(MatrixLine::Create(xml.Node(), "Route", nullptr, ioContext));
    line->setBounds(0, 0, 80, 20);
    return line;
}

} // namespace

TEST_F(PadTest, MatrixClicksToggleBitsThatTheParameterCanStore)
{
    // A click flips one bit of the number stored in the parameter. With a step of 20, x = 25 falls
    // in column 1, so 5 (binary 0101) becomes 7 (0111); x = 62 falls in column 3 and adds 8,
    // giving 13. Two things stop a click: a mask without that column's bit, and a result above the
    // parameter's last step. With four items the last step is 3, so 8 cannot be stored.
    struct Case
    {
        const char* mAttributes;
        std::vector<std::string> mItems; // a discrete parameter's steps, or none
        int32_t mBits;
        float mX;
        int32_t mWritten; // -1: nothing written
    };
    const std::vector<std::string> sixteen(16, "x");
    const Case cases[] = {
        {"nb-column=\"4\" mask=\"0x0F\"", sixteen, 5, 25.0f, 7},  // column 1 set
        {"nb-column=\"4\" mask=\"0x0F\"", sixteen, 7, 25.0f, 5},  // and cleared again
        {"nb-column=\"4\" mask=\"0x0F\"", sixteen, 5, 62.0f, 13}, // column 3
        {"nb-column=\"4\" mask=\"0x0F\"", {}, 0, 62.0f, 8},       // continuous: every bit set of 4 columns
        {"nb-column=\"4\" mask=\"07\"", sixteen, 0, 62.0f, -1},   // octal mask: no cell at column 3
        {"nb-column=\"4\" mask=\"nothing\"", sixteen, 0, 2.0f, -1},
        {"nb-column=\"4\" mask=\"0x0F\"", {"a", "b", "c", "d"}, 0, 62.0f, -1}, // beyond the range: refused
        {"nb-column=\"1\" mask=\"1\"", {}, 0, 5.0f, 1},            // one column, no step between columns
    };
    for (const Case& c : cases)
    {
        boundtest::Parameter& parameter = mGenerator.mParameters[1];
        // A new parameter per case also empties the journals, so the count of writes below belongs
        // to this case alone.
        parameter = boundtest::Parameter();
        parameter.mItems = c.mItems;
        // Bits are stored as a fraction of the highest number. Sixteen items give 15 steps, so 5
        // is held as 5 / 15. A continuous parameter over four columns uses 2^4 - 1 = 15 as well.
        // The one-column row starts from 0, which is 0 for whatever divisor.
        const double steps = c.mItems.size() > 1 ? static_cast<double>(c.mItems.size() - 1) : 15.0;
        parameter.mValue = static_cast<float>(c.mBits / steps);
        std::unique_ptr<MatrixLine> line = MakeLine(mContext, c.mAttributes);
        // Checks the way from fraction to bits before the click, so a wrong start is not mistaken
        // for a wrong toggle.
        ASSERT_EQ(line->ReadBits(), c.mBits) << c.mAttributes;
        line->mouseDown(uitest::EventAt(*line, c.mX, 10.0f));
        if (c.mWritten < 0)
        {
            EXPECT_TRUE(parameter.mWrites.empty()) << c.mAttributes << " x " << c.mX;
            continue;
        }
        ASSERT_EQ(parameter.mWrites.size(), 1u) << c.mAttributes << " x " << c.mX;
        EXPECT_GE(parameter.mWrites[0], 0.0f);
        EXPECT_LE(parameter.mWrites[0], 1.0f);
        // Read back through the line and not compared as a float: what counts is that the written
        // fraction turns into the same whole number again.
        EXPECT_EQ(line->ReadBits(), c.mWritten) << c.mAttributes << " x " << c.mX;
        EXPECT_EQ(parameter.mGestures, (std::vector<std::string>{"begin", "end"}));
    }
}

TEST_F(PadTest, MatrixLineReadsItsImagesAndIgnoresClicksWhenDisabled)
{
    // img-path is a stem to which On.png and Off.png are added, and an explicit img-on takes
    // precedence for its own state. The off image therefore still comes from the stem. The other
    // two checks show the values used when the attributes are absent.
    const MatrixLineDescription both = [&] {
        uitest::XmlFragment xml("<matrixline img-path=\"cells/Cell\" img-on=\"cells/Lit.png\"/>");
        return MatrixLine::ReadDescription(xml.Node(), "Route", mContext);
    }();
    EXPECT_EQ(both.mOnImage, "cells/Lit.png");
    EXPECT_EQ(both.mOffImage, "cells/CellOff.png");
    EXPECT_EQ(both.mNbColumns, 24);
    EXPECT_TRUE(both.mMouseToParent);

    uitest::XmlFragment missing("<matrixline param=\"p1\" img-path=\"nowhere/Cell\"/>");
    // Caught by hand because the text matters here: it has to name the full derived file and the
    // widget, so that whoever wrote the markup can find the mistake.
    try
    {
        delete MatrixLine::Create(missing.Node(), "Route", nullptr, mContext);
        ADD_FAILURE() << "a missing image was accepted";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Can't find image nowhere/CellOn.png for matrixline Route"), std::string::npos)
            << e.what();
    }

    // Sixteen items and the mask 15 make column 0 a valid cell, so the disabled state is the one
    // thing left to stop this click.
    mGenerator.mParameters[1].mItems.assign(16, "x");
    std::unique_ptr<MatrixLine> line = MakeLine(mContext, "nb-column=\"4\" mask=\"15\"");
    line->setEnabled(false);
    line->mouseDown(uitest::EventAt(*line, 5.0f, 10.0f));
    EXPECT_TRUE(mGenerator.mParameters[1].mWrites.empty());
}

TEST_F(PadTest, MatrixHighlightFollowsTheColumnAndRowUnderTheMouse)
{
    for (int columns : {4, 1})
    {
        uitest::XmlFragment xml("<matrixhighlight columns=\"" + std::to_string(columns) +
                                "\" color=\"ff00ff00\" hl-color=\"ffff0000\"/>");
        std::unique_ptr<MatrixHighlight> highlight(MatrixHighlight::Create(xml.Node(), "Grid", mContext));
        highlight->setBounds(0, 0, 100, 60);
        // release() gives up the smart pointers' hold on the rows, which become children of the
        // grid below; the test does not delete them itself.
        MatrixLine* rows[2] = {MakeLine(mContext, "nb-column=\"" + std::to_string(columns) + "\" mask=\"15\"").release(),
                               MakeLine(mContext, "nb-column=\"" + std::to_string(columns) + "\" mask=\"15\"").release()};
        for (int r = 0; r < 2; ++r)
        {
            // The rows start at y 10 and 30 and are placed before the loading step, from which the
            // grid's column positions are then checked.
            rows[r]->setBounds(10, 10 + 20 * r, 80, 20);
            highlight->addAndMakeVisible(rows[r]);
            highlight->RegisterChild(rows[r]);
        }
        highlight->UpdateAfterChildrenLoading();
        for (MatrixLine* row : rows)
            row->UpdateAfterChildrenLoading();
        ASSERT_EQ(highlight->mNbRows, 2);
        if (columns == 1)
        {
            // The single centre is the row's x of 10 plus 10, half of the row's height. It is not
            // the middle of the row, which would be 50.
            EXPECT_EQ(highlight->mColumnX, std::vector<int>{20}) << "one column: no division by zero";
            continue;
        }
        EXPECT_EQ(highlight->mColumnX, (std::vector<int>{20, 40, 60, 80}));
        EXPECT_EQ(uitest::Probe(*highlight, 50, 55).getAlpha(), 0) << "nothing below the last row's middle";
        // Column 2 of the second row, through the line's own mouse move.
        rows[1]->mouseMove(uitest::EventAt(*rows[1], 52.0f, 5.0f));
        // The line's 52 is 62 in the grid, since the rows start at x 10. The nearest of 20, 40, 60
        // and 80 is 60, which is column 2. The row is remembered by its y, here 30.
        EXPECT_EQ(highlight->mShownColumn, 2);
        EXPECT_EQ(highlight->mShownRowY, 30);
        EXPECT_FALSE(highlight->mHovered);
        // The probe sits on the centre of column 2 but at y 5, above the first row at 10, so the
        // pixel comes from the grid's own marker and not from a cell.
        EXPECT_EQ(uitest::Probe(*highlight, 60, 5).getRed(), 0) << "not hovered: the marker is invisible";
        highlight->mouseEnter(uitest::EventAt(*highlight, 60.0f, 5.0f));
        EXPECT_GT(uitest::Probe(*highlight, 60, 5).getRed(), 0) << "hovered: the column in the highlight colour";
        rows[0]->mouseMove(uitest::EventAt(*rows[0], 25.0f, 5.0f));
        // 25 in the line is 35 in the grid: 5 away from the centre at 40 and 15 from the one at
        // 20. Half a step is 10, so column 1 qualifies.
        EXPECT_EQ(highlight->mShownColumn, 1) << "the nearest column within half a step";
        EXPECT_EQ(highlight->mShownRowY, 10);
    }
}

namespace {

// Voice lights as if on screen, with n plain children.
struct Lights : VoiceModulator
{
    using VoiceModulator::VoiceModulator;
    // The test opens no window. The override makes the lights act as they would on screen.
    bool IsShownOnScreen() const override { return true; }
    // The children are grey while the tests pass red as the light colour, so the two states
    // differ. The loading step runs once, after the last child, and also for a count of 0, which
    // is how the empty case is set up.
    void AddChildren(int inCount)
    {
        for (int i = 0; i < inCount; ++i)
        {
            auto* child = new DUI::SmartComponent("Voice " + std::to_string(i));
            child->mForegroundColour = juce::Colours::grey;
            RegisterChild(child);
        }
        UpdateAfterChildrenLoading();
    }
};

} // namespace

TEST_F(PadTest, VoiceLightsInMultiModeFollowTheirOwnParameters)
{
    // The list is not in id order: a child is its parameter's place in the list.
    Lights lights("Voices", &mGenerator, {5, 2, 9}, true, juce::Colours::red);
    lights.AddChildren(3);
    struct Step
    {
        int32_t mId;
        float mValue;
        std::vector<bool> mLit;
        bool mTimer;
    };
    // The steps build on one another: each starts from the lights the previous one left. After p2
    // the current child is 1, so setting p2 to 0 leaves it to the timer, while p9 going to 0
    // darkens child 2 at once. In the last step child 0 becomes current and child 1 is still
    // waiting for the timer.
    const Step steps[] = {
        {9, 1.0f, {false, false, true}, true},  // the third parameter lights the third child
        {2, 1.0f, {false, true, true}, true},   // the second lights the second, now the current one
        {2, 0.0f, {false, true, true}, true},   // the current child stays lit until the timer
        {9, 0.0f, {false, true, false}, true},  // a lit child that is not the current one goes dark at once
        {5, 1.0f, {true, true, false}, true},
    };
    for (const Step& step : steps)
    {
        Set(lights, step.mId, step.mValue);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(lights.IsLit(i), step.mLit[static_cast<size_t>(i)]) << "p" << step.mId << "=" << step.mValue << " child " << i;
        EXPECT_EQ(lights.isTimerRunning(), step.mTimer);
    }
    EXPECT_EQ(lights.mCurrent, 0);
    // Called by hand in place of the running timer. It darkens the lights regardless of the model:
    // p5 is still 1 here, yet child 0 goes out too.
    lights.timerCallback();
    EXPECT_FALSE(lights.isTimerRunning());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(lights.IsLit(i));
}

TEST_F(PadTest, VoiceLightsInSingleModePickTheRoundedChildAndSurviveNoChildren)
{
    Lights lights("Voices", &mGenerator, {1}, false, juce::Colours::red);
    lights.AddChildren(8);
    // One parameter spans the eight children by index 0 to 7: 0.5 × 7 = 3.5 rounds to 4, and 1.0 ×
    // 7 gives the last child, 7.
    Set(lights, 1, 0.5f);
    EXPECT_EQ(lights.mCurrent, 4) << "round(3.5) = 4";
    EXPECT_TRUE(lights.IsLit(4));
    Set(lights, 1, 1.0f);
    EXPECT_FALSE(lights.IsLit(4)) << "one child at a time";
    EXPECT_TRUE(lights.IsLit(7));

    // Without children there is no index to scale to or to look up. Both modes have to leave
    // mCurrent at -1, the mark for no child.
    for (bool multi : {false, true})
    {
        Lights empty("Voices", &mGenerator, {1, 2}, multi, juce::Colours::red);
        empty.AddChildren(0);
        Set(empty, 1, 1.0f);
        EXPECT_EQ(empty.mCurrent, -1) << "nothing to light, nothing divided";
    }
}

namespace {

// A round pad as if on screen.
struct ShownPad : VocalFilterComponentXY
{
    using VocalFilterComponentXY::VocalFilterComponentXY;
    bool IsShownOnScreen() const override { return true; }
};

} // namespace

TEST_F(PadTest, ThePadKeepsItsHandleInsideTheDiscAndWritesFiniteValues)
{
    // The expected numbers fit a disc around the centre with radius sqrt(w × h) / 2: 50 for 100 ×
    // 100 and for 200 × 50, 5 for 1 × 100. In the last of these the mouse is (4.5, -50) from the
    // centre, 50.2 long; cut to 5 it is (0.448, -4.98), which gives x = 0.948 and y = 0.55. On the
    // wide pad the disc reaches past the short side, so the point is also held within the bounds
    // and y becomes 0.
    struct Case
    {
        int mW, mH;
        float mMouseX, mMouseY;
        float mX, mY; // the parameters written; NaN: nothing written
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {100, 100, 60.0f, 40.0f, 0.6f, 0.6f},          // inside: where the mouse is, y counted upwards
        {100, 100, 150.0f, 50.0f, 1.0f, 0.5f},         // outside to the right: on the rim
        {100, 100, 150.0f, 150.0f, 0.853553f, 0.146447f}, // outside on the diagonal: on the rim, same direction
        {200, 50, 100.0f, 60.0f, 0.5f, 0.0f},          // a wide pad: the rim passes the short side, kept inside
        {1, 100, 5.0f, 0.0f, 0.948188f, 0.549799f},    // a width of 1: finite
        {0, 0, 5.0f, 5.0f, none, none},                // before layout: nothing written
    };
    for (const Case& c : cases)
    {
        // Fresh parameters let the check for no writes see this case alone.
        mGenerator.mParameters[1] = boundtest::Parameter();
        mGenerator.mParameters[2] = boundtest::Parameter();
        ShownPad pad("Pad", &mGenerator, {1, 2});
        pad.setSize(c.mW, c.mH);
        pad.DragTo(c.mMouseX, c.mMouseY);
        const float x = mGenerator.mParameters[1].mValue;
        const float y = mGenerator.mParameters[2].mValue;
        // NaN is unequal even to itself, so the marker has to be tested with isnan and not with a
        // comparison.
        if (std::isnan(c.mX))
        {
            EXPECT_TRUE(mGenerator.mParameters[1].mWrites.empty()) << c.mW << "x" << c.mH;
            continue;
        }
        EXPECT_NEAR(x, c.mX, 1e-4) << c.mW << "x" << c.mH << " at " << c.mMouseX << "," << c.mMouseY;
        EXPECT_NEAR(y, c.mY, 1e-4) << c.mW << "x" << c.mH << " at " << c.mMouseX << "," << c.mMouseY;
        EXPECT_FLOAT_EQ(pad.mX, x) << "the view follows what was written";
        // The pad keeps its own y from the top down, while the parameter counts from the bottom
        // up.
        EXPECT_FLOAT_EQ(pad.mY, 1.0f - y);
        EXPECT_TRUE(std::isfinite(pad.HandleCentre().x) && std::isfinite(pad.HandleCentre().y));
    }
}

TEST_F(PadTest, ThePadStartsOnceFromItsCentreAndResetsThePinsInside)
{
    ShownPad pad("Pad", &mGenerator, {1, 2});
    pad.setSize(120, 120);
    DUI::SignalSlotEntry slot;
    EXPECT_TRUE(pad.GetSlot("initcurrentxy", slot));
    pad.InitCurrentXY();
    // 0.6 of 120 is 72, the centre at 60 plus 12, half the handle. Down the pad the same 0.6
    // becomes 1 - 0.6 = 0.4 in the parameter. The pad has to have its size before the call for
    // this to work out.
    EXPECT_FLOAT_EQ(mGenerator.mParameters[1].mValue, 0.6f);
    EXPECT_FLOAT_EQ(mGenerator.mParameters[2].mValue, 0.4f);
    EXPECT_EQ(mGenerator.mParameters[1].mGestures, (std::vector<std::string>{"begin", "end"}));
    pad.InitCurrentXY(); // now at (0.6, 0.6): nothing more
    // The second call must not write again, or a repeated start signal would undo what the user
    // has set since.
    EXPECT_EQ(mGenerator.mParameters[1].mWrites.size(), 1u);

    // The handle is drawn where the values put it, in the foreground colour.
    pad.mForegroundColour = juce::Colours::red;
    Set(pad, 1, 1.0f);
    Set(pad, 2, 1.0f);
    const juce::Point<float> handle = pad.HandleCentre();
    // The handle is 24 wide here and its centre travels from 12 to 108. The values (1, 1) put it
    // at x = 108 and, with y counted from the top, at y = 12.
    EXPECT_EQ(handle, juce::Point<float>(108.0f, 12.0f)) << "top-right, inset by half the handle";
    EXPECT_GT(uitest::Probe(pad, 108, 12).getRed(), 150);

    // A pin inside the pad is reset with it.
    uitest::XmlFragment xml("<xyparameterpin><multiple_params param=\"p3\"/><multiple_params param=\"p4\"/></xyparameterpin>");
    XYParameterPin* pin = XYParameterPin::Create(xml.Node(), "Pin", mContext);
    // Two separate steps: the first makes the pin a visible JUCE child, the second enters it among
    // the children the pad knows as its own.
    pad.addAndMakeVisible(pin);
    pad.RegisterChild(pin);
    mGenerator.mParameters[3].mValue = 0.7f;
    mGenerator.mParameters[4].mValue = 0.2f;
    // The four start from non-zero values, 1 and 1 for the pad and 0.7 and 0.2 for the pin, so a
    // zero afterwards shows that the reset reached each of them.
    pad.ResetAllParams(false);
    for (int32_t id = 1; id <= 4; ++id)
        EXPECT_FLOAT_EQ(mGenerator.mParameters[id].mValue, 0.0f) << "p" << id;

    uitest::XmlFragment single("<vocalfilter param=\"p1\"/>");
    EXPECT_THROW(delete VocalFilterComponentXY::Create(single.Node(), "Pad", mContext), Norvane::CException)
        << "two parameters are needed";
}

namespace {

// A module manager of 200 × 50 over slot parameters of `inItems` items that first choose
// `inChosen`, with `inModules` modules of 100 × 50; what "ModuleChanged" says is recorded.
struct Modules
{
    // inSlots and inChosen run in parallel, one chosen item per slot, and inItems must be at least
    // 2 because the values are divided by inItems - 1. Item 1 of 3, for instance, is stored as
    // 0.5. The parameters are filled before the manager is built, so it finds the first choices in
    // place.
    Modules(boundtest::Generator& ioGenerator, std::vector<int32_t> inSlots, int inModules, int inItems, int32_t inEmpty,
            std::vector<int32_t> inChosen)
        : mGenerator(ioGenerator)
    {
        for (std::size_t slot = 0; slot < inSlots.size(); ++slot)
        {
            boundtest::Parameter& parameter = mGenerator.mParameters[inSlots[slot]];
            parameter = boundtest::Parameter();
            parameter.mItems.assign(static_cast<std::size_t>(inItems), "m");
            parameter.mValue = static_cast<float>(inChosen[slot]) / static_cast<float>(inItems - 1);
        }
        mManager = std::make_unique<ModuleManager>("Slots", &mGenerator, inSlots, inEmpty);
        mManager->setBounds(0, 0, 200, 50);
        DUI::SignalSlotEntry entry;
        // Connected before the modules are registered, so changes reported while loading are
        // recorded too. The handler captures this, so a Modules object must stay where it was
        // built.
        if (mManager->GetSignal("ModuleChanged", entry))
            boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue)->connect([this](int inModule, int inShown) {
                mChanges.emplace_back(inModule, inShown);
            });
        for (int i = 0; i < inModules; ++i)
        {
            auto* module = new DUI::SmartComponent("Module " + std::to_string(i));
            // Every module starts at x 0. A different x later on is therefore the manager's
            // layout: 200 wide over two slots makes columns at 0 and 100.
            module->setBounds(0, 0, 100, 50);
            mManager->addAndMakeVisible(module);
            mManager->RegisterChild(module);
        }
        mManager->UpdateAfterChildrenLoading();
    }
    // Selects item inItem in a slot's parameter, as the host would.
    void Choose(int32_t inId, int32_t inItem)
    {
        // The inverse of reading a discrete index: item 1 of 3 becomes 1 / 2 = 0.5. As the value
        // is assigned directly, a gesture found on a slot's parameter was made by the manager.
        const auto items = static_cast<float>(mGenerator.mParameters[inId].mItems.size());
        mGenerator.mParameters[inId].mValue = static_cast<float>(inItem) / (items - 1.0f);
        mManager->UpdateViewFromModel(inId);
    }
    bool Shown(int32_t inModule) const { return mManager->GetModule(inModule)->isVisible(); }

    boundtest::Generator& mGenerator;
    std::unique_ptr<ModuleManager> mManager;
    // Pairs of module index and 1 for shown or 0 for hidden, in the order they were signalled.
    std::vector<std::pair<int, int>> mChanges;
};

} // namespace

TEST_F(PadTest, ModuleSlotsHoldEachModuleOnceAndLayItOutInSlotOrder)
{
    // The binding is not in id order: a slot is its parameter's place in the binding.
    Modules modules(mGenerator, {5, 2}, 2, 3, 2, {0, 1}); // slot 0 holds A, slot 1 B
    EXPECT_EQ(modules.mManager->GetSlots(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(modules.Shown(0) && modules.Shown(1));
    EXPECT_EQ(modules.mManager->GetModule(1)->getX(), 100) << "B in the second column";

    // Drops what was recorded during loading, so the comparison below sees this move alone.
    modules.mChanges.clear();
    modules.Choose(2, 0); // A into slot 1, which held B
    // A module may be in one slot at a time. With A now chosen in slot 1, the manager itself has
    // to write the empty item to slot 0: index 2 of 3 items is 2 / 2 = 1.0. It does so inside a
    // gesture, as a user's change would.
    EXPECT_FLOAT_EQ(mGenerator.mParameters[5].mValue, 1.0f) << "slot 0 emptied: item 2 of 3";
    EXPECT_EQ(mGenerator.mParameters[5].mGestures, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(modules.Shown(1));
    EXPECT_TRUE(modules.Shown(0));
    EXPECT_EQ(modules.mManager->GetModule(0)->getX(), 100);
    // The order is part of the check: B is reported hidden before A is reported shown.
    EXPECT_EQ(modules.mChanges, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));

    // The emptied slot takes B: A stays where it is.
    modules.Choose(5, 1);
    // Putting B into slot 0 hides whatever that slot held. Had the manager's own record still
    // listed A there, A would vanish although it now sits in slot 1.
    EXPECT_TRUE(modules.Shown(0)) << "A was no longer in slot 0";
    EXPECT_TRUE(modules.Shown(1));
    EXPECT_EQ(modules.mManager->GetModule(1)->getX(), 0);
    EXPECT_EQ(modules.mManager->GetSlots(), (std::vector<int32_t>{1, 0}));

    // An item that names no module is refused and logged.
    Modules wide(mGenerator, {7, 8}, 2, 6, 2, {0, 1});
    LogCapture log("parameters error\n");
    wide.Choose(7, 4);
    EXPECT_TRUE(HasMessage(log, "Module Manager - Incorrect index value"));
    // A refused choice leaves the slots as they were, even though the parameter itself now holds 4
    // / 5 = 0.8.
    EXPECT_EQ(wide.mManager->GetSlots(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(wide.Shown(0) && wide.Shown(1));

    EXPECT_THROW(ModuleManager("Slots", &mGenerator, {5}, 0), Norvane::CException) << "one slot";
}

TEST_F(PadTest, EmptyingASlotWritesAValueItsParameterCanStore)
{
    struct Case
    {
        int mModules, mItems;
        int32_t mEmpty;
    };
    const Case cases[] = {
        {1, 2, 1}, // one module, empty index = module count
        {2, 3, 2}, // empty index = module count
        {3, 4, 0}, // the first item means empty
    };
    for (const Case& c : cases)
    {
        // Picks an item that is a real module: with 0 taken as the empty item the first one is 1,
        // otherwise it is 0. Slot 0 starts with that module and slot 1 starts empty.
        const int32_t module = c.mEmpty == 0 ? 1 : 0;
        Modules modules(mGenerator, {5, 6}, c.mModules, c.mItems, c.mEmpty, {module, c.mEmpty});
        modules.Choose(6, module); // the module moves to slot 1: slot 0 is emptied
        const float written = mGenerator.mParameters[5].mValue;
        EXPECT_GE(written, 0.0f) << c.mModules << " modules";
        EXPECT_LE(written, 1.0f) << c.mModules << " modules";
        // A value in range is not enough; it must also decode to the empty item. The cases give 1
        // / 1 = 1, 2 / 2 = 1 and 0 / 3 = 0.
        EXPECT_EQ(modules.mManager->GetEntries()[0].mController->GetDiscreteIndex(), c.mEmpty)
            << "reads back as the empty index, " << c.mModules << " modules";
    }
}

namespace {

class PadDisplay : public PadTest
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps GoogleTest from running the test body, so no window is opened
        // without a display.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    }
    // The journal of a parameter's gestures reduced to its begin and end marks.
    std::vector<std::string> Gestures(int32_t inId)
    {
        // Order and repeats are kept, so a drag split in two would show as begin, end, begin, end
        // and fail the comparison with a single pair.
        std::vector<std::string> marks;
        for (const std::string& entry : mGenerator.mParameters[inId].mGestures)
            if (entry == "begin" || entry == "end")
                marks.push_back(entry);
        return marks;
    }
};

} // namespace

// One drag of the pin, or of the round pad's handle, in eight moves through the window is one
// gesture on each parameter, closed at the release.
TEST_F(PadDisplay, OneDragOfThePinOrThePadIsOneGesture)
{
    const std::vector<std::string> one{"begin", "end"};
    {
        PinFixture pin(mContext);
        Set(*pin.mPin, 1, 0.0f);
        Set(*pin.mPin, 2, 0.0f);
        uitest::ShowOnDesktop(pin.mParent, 200, 100);
        testsupport::PeerEvents events(pin.mParent);
        // Positions are in the parent's coordinates, so they stay valid while the pin moves. With
        // both values at 0 the pin covers x 0 to 20 and y 90 to 100, and the press at (5, 95) hits
        // it.
        events.Down(pin.mParent, {5.0f, 95.0f});
        for (int step = 1; step <= 8; ++step)
            events.Drag(pin.mParent, {5.0f + 10.0f * static_cast<float>(step), 95.0f - 5.0f * static_cast<float>(step)});
        // Eight moves of (10, -5) add up to (80, -40), and 80 of the 180 pixels of travel is about
        // 0.44. The release below is at the last drag position, so it adds no movement of its own.
        EXPECT_GT(mGenerator.mParameters[1].mValue, 0.3f);
        EXPECT_EQ(Gestures(1), std::vector<std::string>{"begin"}) << "open while the button is held";
        events.Up(pin.mParent, {85.0f, 55.0f});
        EXPECT_EQ(Gestures(1), one);
        EXPECT_EQ(Gestures(2), one);
        pin.mParent.removeFromDesktop();
    }
    // Clears the marks the pin left on the same two ids; otherwise the pad's gesture would be
    // counted on top of them.
    mGenerator.mParameters[1] = boundtest::Parameter();
    mGenerator.mParameters[2] = boundtest::Parameter();
    ShownPad pad("Pad", &mGenerator, {1, 2});
    uitest::ShowOnDesktop(pad, 100, 100);
    testsupport::PeerEvents events(pad);
    events.DragFromTo(pad, {50.0f, 50.0f}, {70.0f, 30.0f}, 8);
    // The drag ends at (70, 30), about 28 from the centre and so within the disc's radius of 50.
    // The handle follows the mouse uncut, and 70 / 100 = 0.7.
    EXPECT_NEAR(mGenerator.mParameters[1].mValue, 0.7f, 1e-4);
    EXPECT_EQ(Gestures(1), one);
    EXPECT_EQ(Gestures(2), one);
    pad.removeFromDesktop();
}

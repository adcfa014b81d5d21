// The key-range widgets: the range selector's markers over its child keyboard (positions,
// dimming, drags that cross, split parameters) and the flat key-range selector (attributes, note
// values, key layout, zone, root and real-keyboard gestures, its signals and its drawing). Every
// write a gesture makes is checked to sit inside an edit gesture and to happen only on a change.
#include "BindingTestSupport.h"
#include "CException.h"
#include "FactoryTestSupport.h"
#include "GestureTestSupport.h"
#include "PeerEvents.h"
#include "UITestSupport.h"
#include "widgets/keyboards/KeyboardSelector.h"
#include "widgets/keyboards/RangeSelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::KeyboardSelector;
using Norvane::JuceNorvaneLib::KeyboardSelectorAttributes;
using Norvane::JuceNorvaneLib::RangeSelector;
using gesturetest::Generator;
using gesturetest::Params;
using gesturetest::Press;

juce::Image Paint(juce::Component& inComponent)
{
    juce::Image image(juce::Image::ARGB, inComponent.getWidth(), inComponent.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff808080u));
    inComponent.paintEntireComponent(g, false);
    return image;
}

using Log = std::vector<std::string>;

// ---- Range selector ----------------------------------------------------------------------------

constexpr int32_t kStart = 1;
constexpr int32_t kStop = 2;
constexpr int32_t kSplitStop = 3;
constexpr int32_t kSplitStart = 4;

class RangeSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    // A selector 101 x 40 whose child, 101 wide at x 0, is a plain component filled light grey.
    std::unique_ptr<RangeSelector> Make(float inStart, float inStop, juce::Colour inColour = juce::Colour(0x00ffffffu),
                                        std::vector<juce::Image> inImages = {})
    {
        mGenerator.mParams.mValues[kStart] = inStart;
        mGenerator.mParams.mValues[kStop] = inStop;
        auto selector = std::make_unique<RangeSelector>("rs", &mGenerator, kStart, kStop, kSplitStop, kSplitStart,
                                                        inImages, inColour);
        selector->setSize(101, 40);
        auto* child = new DUI::SmartComponent("rs_Child");
        child->mBgColour = juce::Colour(0xffc0c0c0u);
        selector->addAndMakeVisible(child);
        child->setBounds(0, 0, 101, 40);
        selector->RegisterChild(child);
        selector->UpdateAfterChildrenLoading();
        selector->InitAfterAllGUILoaded(nullptr);
        mChild = child;
        return selector;
    }

    Generator mGenerator;
    DUI::SmartComponent* mChild = nullptr;
};

TEST_F(RangeSelectorTest, ConstructionAcceptsOnlyNormalisedValues)
{
    struct Case
    {
        float mStart;
        float mStop;
        const char* mError; // null: accepted
    };
    const Case cases[] = {
        {0.2f, 0.6f, nullptr},
        {0.5f, 0.5f, nullptr},
        {0.0f, 1.0f, nullptr},
        {0.7f, 0.3f, nullptr}, // a state saved with the start above the stop still builds
        {-0.1f, 0.5f, "Param Value should be normalized -0.100000"},
        {0.2f, 1.5f, "Param Value should be normalized 1.500000"},
    };
    for (const Case& c : cases)
    {
        try
        {
            Make(c.mStart, c.mStop);
            EXPECT_EQ(c.mError, nullptr) << c.mStart << " " << c.mStop;
        }
        catch (const Norvane::CException& inError)
        {
            ASSERT_NE(c.mError, nullptr) << inError.what();
            EXPECT_NE(std::string(inError.what()).find(c.mError), std::string::npos) << inError.what();
        }
    }
}

TEST_F(RangeSelectorTest, MarkersSitOverTheChildAndTheOutsideIsDimmed)
{
    auto selector = Make(0.2f, 0.6f);
    EXPECT_FLOAT_EQ(selector->GetMarkerPosition(kStart), 20.0f);
    EXPECT_FLOAT_EQ(selector->GetMarkerPosition(kStop), 60.0f);
    const juce::Image plain = Paint(*selector);
    const juce::Colour inside = plain.getPixelAt(40, 20);
    EXPECT_EQ(inside.getARGB(), 0xffc0c0c0u);
    for (int x : {0, 19, 60, 100})
        EXPECT_LT(plain.getPixelAt(x, 20).getBrightness(), inside.getBrightness()) << x;
    // Without images and colour the markers are transparent: nothing drawn at the start marker.
    EXPECT_EQ(plain.getPixelAt(20, 2).getARGB(), inside.getARGB());

    // A selector colour shows triangle markers and lines; with one image, the image marks the
    // start and the stop keeps its triangle.
    juce::Image image(juce::Image::ARGB, 6, 8, true);
    image.clear(image.getBounds(), juce::Colour(0xff0000ffu));
    auto marked = Make(0.2f, 0.6f, juce::Colour(0xffff0000u), {image});
    const juce::Image drawn = Paint(*marked);
    EXPECT_EQ(drawn.getPixelAt(22, 20).getARGB(), 0xff0000ffu); // image stretched to the height
    EXPECT_EQ(drawn.getPixelAt(60, 2).getARGB(), 0xffff0000u);  // triangle
    EXPECT_EQ(drawn.getPixelAt(60, 30).getARGB(), 0xffff0000u); // line
}

TEST_F(RangeSelectorTest, DragPastTheOtherMarkerCarriesOnAsThatMarker)
{
    auto selector = Make(0.2f, 0.6f);
    Params& params = mGenerator.mParams;
    // The press comes from the child, at the top edge, near the start marker.
    selector->mouseDown(Press(*mChild, 22, 5));
    ASSERT_TRUE(selector->IsDragging());
    selector->mouseDrag(Press(*mChild, 80, 5));
    EXPECT_EQ(params.Take(), (Log{"begin 2", "set 2 0.8000", "end 2"}));
    EXPECT_FLOAT_EQ(params.mValues[kStart], 0.2f);
    EXPECT_EQ(selector->GetDraggedParamId(), kStop);
    // No change, no write; dragging below the start swaps back and clamps at 0.
    selector->mouseDrag(Press(*mChild, 80, 5));
    EXPECT_TRUE(params.Take().empty());
    selector->mouseDrag(Press(*mChild, -30, 5));
    EXPECT_EQ(params.Take(), (Log{"begin 1", "set 1 0.0000", "end 1"}));
    selector->mouseUp(Press(*mChild, -30, 5, false));
    EXPECT_FALSE(selector->IsDragging());
}

TEST_F(RangeSelectorTest, PressesThatGrabNothing)
{
    auto selector = Make(0.2f, 0.6f);
    // Below the top 10 pixels, between the markers.
    for (const juce::Point<int> at : {juce::Point<int>(20, 11), juce::Point<int>(40, 2)})
    {
        selector->mouseDown(Press(*mChild, at.x, at.y));
        EXPECT_FALSE(selector->IsDragging()) << at.toString();
    }
    // On a marker while the parameter shows a MIDI-learn highlight.
    selector->GetEntries().front().mMidi.mLearnShown = true;
    selector->mouseDown(Press(*mChild, 20, 2));
    selector->mouseDrag(Press(*mChild, 50, 2));
    EXPECT_FALSE(selector->IsDragging());
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
}

TEST_F(RangeSelectorTest, SplitParametersAreCopiedIntoTheZone)
{
    auto selector = Make(0.2f, 0.6f);
    Params& params = mGenerator.mParams;
    params.SetFromOutside(kSplitStop, 0.7f);
    params.SetFromOutside(kSplitStart, 0.1f);
    EXPECT_EQ(params.Take(), (Log{"begin 2", "set 2 0.7000", "end 2", "begin 1", "set 1 0.1000", "end 1"}));
}

// The selector hears the events of its child and of the keys inside it in their own coordinates: a
// child at x 10 inside a selector 121 wide, a key at x 30 inside the child. A drag to the selector's
// x 60 gives (60 - 10) / 100 = 0.5 whichever component the events came from; a child 1 pixel wide
// gives 0, never NaN.
TEST_F(RangeSelectorTest, PositionsAreTheSelectorsWhereverTheEventComesFrom)
{
    struct Case
    {
        const char* mSource;
        int mChildWidth;
        const char* mWritten;
    };
    const Case cases[] = {
        {"selector", 101, "set 1 0.5000"}, {"child", 101, "set 1 0.5000"}, {"key", 101, "set 1 0.5000"},
        {"key", 1, "set 1 0.0000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mSource) + " child width " + std::to_string(c.mChildWidth));
        mGenerator.mParams.mValues[kStart] = 0.2f;
        mGenerator.mParams.mValues[kStop] = 0.6f;
        RangeSelector selector("rs", &mGenerator, kStart, kStop, -1, -1, {}, juce::Colour());
        selector.setSize(121, 40);
        auto* child = new DUI::SmartComponent("rs_Child");
        selector.addAndMakeVisible(child);
        child->setBounds(10, 0, c.mChildWidth, 40);
        selector.RegisterChild(child);
        juce::Component key;
        child->addAndMakeVisible(key);
        key.setBounds(c.mChildWidth > 30 ? 30 : 0, 0, 20, 40);
        selector.UpdateAfterChildrenLoading();
        selector.InitAfterAllGUILoaded(nullptr);
        const std::string source = c.mSource;
        juce::Component& from = source == "selector" ? static_cast<juce::Component&>(selector)
                                : source == "child"  ? static_cast<juce::Component&>(*child)
                                                     : key;
        const auto local = [&](int inSelectorX) { return from.getLocalPoint(&selector, juce::Point<int>(inSelectorX, 0)).x; };
        // The start marker lies at the selector's x 0.2 x (width - 1) + 10.
        const int startX = static_cast<int>(selector.GetMarkerPosition(kStart));
        selector.mouseDown(Press(from, local(startX), 5));
        ASSERT_TRUE(selector.IsDragging());
        selector.mouseDrag(Press(from, local(60), 5));
        EXPECT_EQ(mGenerator.mParams.Take(), (Log{"begin 1", c.mWritten, "end 1"}));
        EXPECT_FALSE(std::isnan(mGenerator.mParams.mValues[kStart]));
        selector.mouseUp(Press(from, local(60), 5, false));
        child->removeChildComponent(&key);
    }
}

// A split parameter changed while a marker is dragged is copied into its end of the zone, and the
// drag goes on with the marker it held.
TEST_F(RangeSelectorTest, ASplitChangeDuringADragKeepsTheDraggedMarker)
{
    auto selector = Make(0.2f, 0.6f);
    Params& params = mGenerator.mParams;
    selector->mouseDown(Press(*mChild, 20, 5));
    ASSERT_EQ(selector->GetDraggedParamId(), kStart);
    params.SetFromOutside(kSplitStop, 0.7f);
    EXPECT_EQ(params.Take(), (Log{"begin 2", "set 2 0.7000", "end 2"}));
    EXPECT_EQ(selector->GetDraggedParamId(), kStart);
    selector->mouseDrag(Press(*mChild, 30, 5));
    EXPECT_EQ(params.Take(), (Log{"begin 1", "set 1 0.3000", "end 1"}));
}

TEST_F(RangeSelectorTest, AChildOfItsOwnNameIsRequired)
{
    mGenerator.mParams.mValues[kStop] = 1.0f;
    RangeSelector selector("rs", &mGenerator, kStart, kStop, -1, -1, {}, juce::Colour());
    try
    {
        selector.UpdateAfterChildrenLoading();
        ADD_FAILURE() << "no child accepted";
    }
    catch (const Norvane::CException& inError)
    {
        EXPECT_NE(std::string(inError.what()).find("Midi Zone should have a keyboard child name rs_Child"),
                  std::string::npos)
            << inError.what();
    }
}

// ---- Key-range selector ------------------------------------------------------------------------

constexpr int32_t kFirst = 10;
constexpr int32_t kLast = 11;
constexpr int32_t kRoot = 12;
constexpr int32_t kPressed = 20;

TEST(KeyboardSelectorAttributes, ChecksOfTheKeysAndRequiredColours)
{
    factorytest::Factory factory;
    const std::string colours =
        " white-inactive=\"ff202020\" white-active=\"ffffffff\" black-inactive=\"ff000000\" black-active=\"ff101010\"";
    struct Case
    {
        std::string mAttributes;
        const char* mError; // null: made
    };
    const Case cases[] = {
        {"nb-keys=\"88\" first-key=\"21\"" + colours, nullptr},
        {"nb-keys=\"88\" first-key=\"22\"" + colours, "ks: first key must be white"},
        {"nb-keys=\"89\" first-key=\"21\"" + colours, "ks: last key must be white"},
        {"nb-keys=\"100\" first-key=\"40\"" + colours, "ks: keys must be in [0,127]"},
        {"nb-keys=\"129\"" + colours, "ks: attribute nb-keys too big: 129"},
        {"first-key=\"21\"" + colours, "Attribute (nb-keys) required not defined"},
        {"nb-keys=\"12\" first-key=\"60\" white-inactive=\"ff202020\"", "ks: Attribute (white-active) required not defined"},
        {"nb-keys=\"12\" first-key=\"60\" black-height=\"1.5\"" + colours, "attribute black-height too big"},
        {"nb-keys=\"12\" first-key=\"60\" is-real-kbd=\"1\"" + colours, "ks: Can't be real kbd if no note linked"},
        {"nb-keys=\"12\" first-key=\"60\"" + colours + "><multiple_params param=\"p1\" title=\"NotePressed\"/>"
         "<multiple_params param=\"p2\" title=\"RootNote\"/></keyboardselector",
         "ks: NotePressed must be the last parameter."},
    };
    for (const Case& c : cases)
    {
        const bool open = c.mAttributes.find("</keyboardselector") != std::string::npos;
        const std::string xml = "<keyboardselector " + c.mAttributes + (open ? ">" : "/>");
        try
        {
            bool children = true;
            EXPECT_NE(factory.Make(xml, children, "ks"), nullptr);
            EXPECT_EQ(c.mError, nullptr) << xml;
        }
        catch (const std::exception& inError)
        {
            ASSERT_NE(c.mError, nullptr) << xml << ": " << inError.what();
            EXPECT_NE(std::string(inError.what()).find(c.mError), std::string::npos) << inError.what();
        }
    }
}

TEST(KeyboardSelectorValues, NotesAndNormalisedValues)
{
    struct Case
    {
        float mValue;
        int mNote;
    };
    const Case cases[] = {{1.0f, 127}, {0.5f, 64}, {0.0f, 0}, {-0.2f, 0}, {64 * 0.007874016f, 64}, {60.0f / 127.0f, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardSelector::ValueToNote(c.mValue), c.mNote) << c.mValue;
    EXPECT_NEAR(KeyboardSelector::NoteToValue(64), 0.5039f, 1e-4f);
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(KeyboardSelector::ValueToNote(KeyboardSelector::NoteToValue(static_cast<uint8_t>(note))), note);
    // Counting the white keys, the short way and over octaves.
    EXPECT_EQ(KeyboardSelector::CountWhiteKeys(21, 88), 52);
    EXPECT_EQ(KeyboardSelector::CountWhiteKeys(60, 12), 7);
    EXPECT_EQ(KeyboardSelector::CountWhiteKeys(64, 2), 2);
}

class KeyboardSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    static KeyboardSelectorAttributes Attributes(uint8_t inFirstKey, uint8_t inNbKeys)
    {
        KeyboardSelectorAttributes a;
        a.mFirstKey = inFirstKey;
        a.mNbKeys = inNbKeys;
        a.mWhiteInactive = juce::Colour(0xff202020u);
        a.mWhiteActive = juce::Colour(0xffffffffu);
        a.mBlackInactive = juce::Colour(0xff000000u);
        a.mBlackActive = juce::Colour(0xff404040u);
        a.mWhitePressedActive = juce::Colour(0xff00ff00u);
        a.mWhitePressedInactive = juce::Colour(0xff008000u);
        a.mBlackPressedActive = juce::Colour(0xffff0000u);
        a.mBlackPressedInactive = juce::Colour(0xff800000u);
        a.mRootActive = juce::Colour(0xff0000ffu);
        a.mRootInactive = juce::Colour(0xff000080u);
        return a;
    }

    // The four roles bound to 10, 11, 12 and 20 (+ one per key); the zone and root from the values.
    std::unique_ptr<KeyboardSelector> Make(const KeyboardSelectorAttributes& inAttributes, int inWidth,
                                           int inHeight, int inZoneFirst, int inZoneLast, int inRoot = 127)
    {
        Params& params = mGenerator.mParams;
        params.mValues[kFirst] = KeyboardSelector::NoteToValue(static_cast<uint8_t>(inZoneFirst));
        params.mValues[kLast] = KeyboardSelector::NoteToValue(static_cast<uint8_t>(inZoneLast));
        params.mValues[kRoot] = KeyboardSelector::NoteToValue(static_cast<uint8_t>(inRoot));
        auto selector = std::make_unique<KeyboardSelector>(
            "ks", &mGenerator, std::vector<int32_t>{kFirst, kLast, kRoot, kPressed},
            std::vector<std::string>{"FirstNote", "LastNote", "RootNote", "NotePressed"}, inAttributes);
        selector->setSize(inWidth, inHeight);
        params.Take();
        return selector;
    }

    Generator mGenerator;
};

TEST_F(KeyboardSelectorTest, KeysLieEdgeToEdgeAndTheNoteUnderThePointer)
{
    // One octave from middle C, 140 wide: white keys 20 wide, black keys 14 wide and 50 high.
    auto selector = Make(Attributes(60, 12), 140, 100, 0, 127);
    EXPECT_EQ(selector->GetKeyRect(60), juce::Rectangle<int>(0, 0, 19, 100));
    EXPECT_EQ(selector->GetKeyRect(62), juce::Rectangle<int>(19, 0, 20, 100));
    EXPECT_EQ(selector->GetKeyRect(71), juce::Rectangle<int>(119, 0, 20, 100));
    // Black centres at 0.95, 2.05, 3.9, 5.0 and 6.1 white keys.
    EXPECT_EQ(selector->GetKeyRect(61), juce::Rectangle<int>(12, 0, 14, 50));
    EXPECT_EQ(selector->GetKeyRect(63), juce::Rectangle<int>(34, 0, 14, 50));
    EXPECT_EQ(selector->GetKeyRect(66), juce::Rectangle<int>(71, 0, 14, 50));
    EXPECT_EQ(selector->GetKeyRect(68), juce::Rectangle<int>(93, 0, 14, 50));
    EXPECT_EQ(selector->GetKeyRect(70), juce::Rectangle<int>(115, 0, 14, 50));
    struct Case
    {
        int mX;
        int mNote;
    };
    const Case cases[] = {{0, 60}, {5, 60}, {15, 61}, {30, 62}, {139, 71}, {500, 72}};
    for (const Case& c : cases)
        EXPECT_EQ(selector->NoteAt(c.mX), c.mNote) << c.mX;
    // Past the last key of a keyboard ending on 127.
    auto top = Make(Attributes(120, 8), 50, 20, 0, 127);
    EXPECT_EQ(top->NoteAt(1000), 127);
    // Before layout the sizes are 0 and nothing is divided by them.
    KeyboardSelector unlaid("u", &mGenerator, {}, {}, Attributes(60, 12));
    unlaid.setSize(0, 0);
    EXPECT_EQ(unlaid.GetKeyRect(62), juce::Rectangle<int>());
}

TEST_F(KeyboardSelectorTest, FirstNoteAboveTheLastPushesTheLast)
{
    auto selector = Make(Attributes(21, 88), 520, 60, 40, 50);
    Params& params = mGenerator.mParams;
    params.SetFromOutside(kFirst, KeyboardSelector::NoteToValue(60));
    EXPECT_EQ(params.Take(), (Log{"begin 11", "set 11 0.4724", "end 11"}));
    EXPECT_EQ(selector->GetZoneFirst(), 60);
    EXPECT_EQ(selector->GetZoneLast(), 60);
}

// Where a note's key is, across, in a keyboard laid out 10 pixels per white key from A0.
int XOf(KeyboardSelector& inSelector, int inNote)
{
    const juce::Rectangle<int>& r = inSelector.GetKeyRect(static_cast<uint8_t>(inNote));
    return r.getCentreX();
}

TEST_F(KeyboardSelectorTest, SlotsSetTheZoneAndColours)
{
    auto selector = Make(Attributes(21, 88), 520, 60, 40, 80);
    Params& params = mGenerator.mParams;
    std::vector<std::pair<int, int>> zones;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(selector->GetSignal("ActiveZoneDragged", entry));
    boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue)->connect([&](int inFirst, int inLast) {
        zones.emplace_back(inFirst, inLast);
    });
    // Once the whole GUI is built, no zone edit is in progress.
    selector->InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(zones, (std::vector<std::pair<int, int>>{{127, 0}}));

    ASSERT_TRUE(selector->GetSlot("SetActiveZone", entry));
    auto setZone = boost::any_cast<std::function<void(int, int)>>(entry.mValue);
    setZone(50, 70);
    EXPECT_EQ(params.Take(), (Log{"begin 10", "set 10 0.3937", "end 10", "begin 11", "set 11 0.5512", "end 11"}));
    // Low bytes: 200 is above 127 (first 127), 300 is 44; LastNote follows FirstNote's push.
    setZone(200, 300);
    EXPECT_EQ(selector->GetZoneFirst(), 127);
    EXPECT_EQ(selector->GetZoneLast(), 127);
    ASSERT_TRUE(selector->GetSlot("SetActiveNote", entry));
    boost::any_cast<std::function<void(int)>>(entry.mValue)(64);
    EXPECT_EQ(selector->GetZoneFirst(), 64);
    EXPECT_EQ(selector->GetZoneLast(), 64);

    ASSERT_TRUE(selector->GetSlot("SetAllPressedColor", entry));
    boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)("ff00ffff");
    EXPECT_EQ(selector->mBlackPressedInactive.getARGB(), 0xff00ffffu);
    ASSERT_TRUE(selector->GetSlot("SetWhiteActiveColor", entry));
    boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)("not a colour");
    EXPECT_EQ(selector->mWhiteActive.getARGB(), 0x00ffffffu);
}

TEST_F(KeyboardSelectorTest, ZoneEndsFollowThePointerAndCrossOver)
{
    auto selector = Make(Attributes(21, 88), 520, 60, 40, 80);
    Params& params = mGenerator.mParams;
    std::vector<std::pair<int, int>> zones;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(selector->GetSignal("ActiveZoneDragged", entry));
    auto* signal = boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue);
    signal->connect([&](int inFirst, int inLast) { zones.emplace_back(inFirst, inLast); });

    // Three keys inside a wide zone: the first note moves there at once.
    selector->mouseDown(Press(*selector, XOf(*selector, 43), 55));
    EXPECT_EQ(selector->GetMode(), KeyboardSelector::kMoveFirst);
    EXPECT_EQ(params.Take(), (Log{"begin 10", "set 10 0.3386"}));
    // A drag to the same note writes and signals nothing; past the zone's last note it moves that.
    selector->mouseDrag(Press(*selector, XOf(*selector, 43) + 1, 55));
    EXPECT_TRUE(params.Take().empty());
    selector->mouseDrag(Press(*selector, XOf(*selector, 84), 55));
    EXPECT_EQ(selector->GetMode(), KeyboardSelector::kMoveLast);
    EXPECT_EQ(params.Take(), (Log{"begin 11", "set 11 0.6614"}));
    selector->mouseUp(Press(*selector, XOf(*selector, 84), 55, false));
    EXPECT_EQ(params.Take(), (Log{"end 10", "end 11"})) << "the drag's gestures close at the release";
    EXPECT_EQ(zones, (std::vector<std::pair<int, int>>{{43, 80}, {43, 84}, {127, 0}}));
}

TEST_F(KeyboardSelectorTest, TheWholeZoneMovesAndStopsAtTheEnds)
{
    // 121 keys from note 0, 10 pixels per white key; a press in the middle of a zone whose ends
    // lie 7 or more notes away drags the whole zone, its width kept at the ends of the note range.
    struct Case
    {
        int mFirst;
        int mLast;
        int mPress;
        int mTo; // -1: past the keyboard's right end
        int mExpectedFirst;
        int mExpectedLast;
    };
    const Case cases[] = {
        {40, 80, 60, 63, 43, 83},
        {40, 80, 60, 55, 35, 75},
        {5, 25, 15, 0, 0, 20},
        {100, 120, 110, -1, 107, 127},
    };
    for (const Case& c : cases)
    {
        auto selector = Make(Attributes(0, 121), 710, 60, c.mFirst, c.mLast);
        selector->mouseDown(Press(*selector, XOf(*selector, c.mPress), 55));
        EXPECT_EQ(selector->GetMode(), KeyboardSelector::kMoveZone) << c.mPress;
        EXPECT_TRUE(mGenerator.mParams.Take().empty());
        const int x = c.mTo < 0 ? 800 : XOf(*selector, c.mTo);
        selector->mouseDrag(Press(*selector, x, 55));
        EXPECT_EQ(selector->GetZoneFirst(), c.mExpectedFirst) << c.mPress << " to " << c.mTo;
        EXPECT_EQ(selector->GetZoneLast(), c.mExpectedLast) << c.mPress << " to " << c.mTo;
        selector->mouseUp(Press(*selector, x, 55, false));
        // The next case's selector is a new widget: this one must not be redrawn once it is gone.
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(KeyboardSelectorTest, TheRootMarkerIsDraggedAndSignalled)
{
    auto selector = Make(Attributes(21, 88), 520, 60, 40, 80, 60);
    Params& params = mGenerator.mParams;
    std::vector<int> roots;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(selector->GetSignal("RootNoteDragged", entry));
    boost::any_cast<DUI::Signal<void(int)>*>(entry.mValue)->connect([&](int inRoot) { roots.push_back(inRoot); });
    const juce::Rectangle<int> marker = selector->GetRootRect();
    ASSERT_FALSE(marker.isEmpty());
    // Within 5 pixels of the marker.
    selector->mouseDown(Press(*selector, marker.getRight() + 4, marker.getCentreY()));
    EXPECT_EQ(selector->GetMode(), KeyboardSelector::kMoveRoot);
    params.Take();
    selector->mouseDrag(Press(*selector, XOf(*selector, 62), marker.getCentreY()));
    EXPECT_EQ(params.Take(), (Log{"set 12 0.4882"})) << "inside the gesture the press opened";
    selector->mouseUp(Press(*selector, XOf(*selector, 62), marker.getCentreY(), false));
    EXPECT_EQ(params.Take(), (Log{"end 12"}));
    EXPECT_EQ(roots.back(), 255);
    EXPECT_EQ(roots.at(roots.size() - 2), 62);

    // A root outside the keys has no marker and no hot spot: a press in the top-left corner moves the
    // zone's first note, not the root.
    auto outside = Make(Attributes(21, 88), 520, 60, 40, 80, 10);
    EXPECT_TRUE(outside->GetRootRect().isEmpty());
    outside->mouseDown(Press(*outside, 3, 3));
    EXPECT_EQ(outside->GetMode(), KeyboardSelector::kMoveFirst);
    EXPECT_EQ(outside->GetRootNote(), 10);
    EXPECT_EQ(outside->GetZoneFirst(), 21);
}

// The pressed-note parameters are taken as the nb-keys ids from NotePressed on: a block that would
// run into the zone's or the root's parameters, past the last id, or from internal ids into -1 is
// refused when the selector is built.
TEST_F(KeyboardSelectorTest, ThePressedNoteIdsMustBeABlockOfTheirOwn)
{
    struct Case
    {
        int32_t mNotePressed;
        bool mAccepted;
    };
    const Case cases[] = {
        {kPressed, true}, {kRoot + 1, true}, {kFirst - 5, false}, {kRoot - 3, false},
        {std::numeric_limits<int32_t>::max() - 3, false}, {-20, true}, {-5, false},
    };
    for (const Case& c : cases)
    {
        try
        {
            KeyboardSelector selector("ks", &mGenerator, {kFirst, kLast, kRoot, c.mNotePressed},
                                      {"FirstNote", "LastNote", "RootNote", "NotePressed"}, Attributes(60, 12));
            EXPECT_TRUE(c.mAccepted) << c.mNotePressed;
        }
        catch (const Norvane::CException& inError)
        {
            EXPECT_FALSE(c.mAccepted) << c.mNotePressed;
            EXPECT_NE(std::string(inError.what()).find("ks: NotePressed needs 12 consecutive parameters of its own."),
                      std::string::npos)
                << inError.what();
        }
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(KeyboardSelectorTest, RealKeyboardPlaysOneNoteAtATime)
{
    KeyboardSelectorAttributes a = Attributes(21, 88);
    a.mRealKeyboard = true;
    auto selector = Make(a, 520, 60, 0, 127);
    Params& params = mGenerator.mParams;
    selector->mouseDown(Press(*selector, XOf(*selector, 60), 55));
    EXPECT_EQ(params.Take(), (Log{"begin 59", "set 59 1.0000", "end 59"}));
    EXPECT_TRUE(selector->IsNotePressed(60));
    selector->mouseDrag(Press(*selector, XOf(*selector, 62), 55));
    EXPECT_EQ(params.Take(), (Log{"begin 59", "set 59 0.0000", "end 59", "begin 61", "set 61 1.0000", "end 61"}));
    selector->mouseUp(Press(*selector, XOf(*selector, 62), 55, false));
    EXPECT_EQ(params.Take(), (Log{"begin 61", "set 61 0.0000", "end 61"}));
    // Nothing is played while the parameter shows a MIDI-learn highlight.
    selector->GetEntries().front().mMidi.mLearnShown = true;
    selector->mouseDown(Press(*selector, XOf(*selector, 60), 55));
    EXPECT_TRUE(params.Take().empty());
}

TEST_F(KeyboardSelectorTest, ZoneMouseOffOrLearnChangesNothing)
{
    KeyboardSelectorAttributes off = Attributes(21, 88);
    off.mMouseInteraction = false;
    auto noMouse = Make(off, 520, 60, 40, 80);
    noMouse->mouseDown(Press(*noMouse, XOf(*noMouse, 43), 55));
    noMouse->mouseDrag(Press(*noMouse, XOf(*noMouse, 50), 55));
    EXPECT_TRUE(mGenerator.mParams.Take().empty());

    auto learning = Make(Attributes(21, 88), 520, 60, 40, 80);
    learning->GetEntries().front().mMidi.mLearnShown = true;
    learning->mouseDown(Press(*learning, XOf(*learning, 43), 55));
    learning->mouseDrag(Press(*learning, XOf(*learning, 50), 55));
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
}

TEST_F(KeyboardSelectorTest, ZoneColoursPressedKeysAndSeparators)
{
    // One octave from C, 140 x 100; zone D..G.
    KeyboardSelectorAttributes a = Attributes(60, 12);
    a.mFillBlackNotes = false;
    a.mBlackInset = 3;
    a.mCBorderColour = juce::Colour(0xffffff00u);
    a.mBlackActiveContour = false;
    mGenerator.mParams.mValues[kPressed + 3] = 1.0f; // D#, in the zone, sounding before the widget is made
    auto selector = Make(a, 140, 100, 62, 67, 200);
    mGenerator.mParams.SetFromOutside(kPressed + 9, 1.0f); // A, outside
    const juce::Image image = Paint(*selector);
    struct Probe
    {
        int mX;
        int mY;
        uint32_t mColour;
        const char* mWhat;
    };
    const Probe probes[] = {
        {10, 80, 0xff202020u, "C outside: white-inactive"},
        {30, 80, 0xffffffffu, "D inside: white-active"},
        {110, 80, 0xff008000u, "A pressed outside: white-pressed-inactive"},
        {40, 20, 0xffff0000u, "D# pressed inside, hollow: pressed colour inside the outline"},
        {34, 20, 0xff404040u, "D# outline: black-active"},
        {40, 0, 0xff404040u, "D# outline at the top"},
        {40, 1, 0xff808080u, "D# between outline and inset: nothing drawn"},
        {18, 20, 0xff202020u, "C# hollow outside: white-inactive inside"},
        {0, 80, 0xffffff00u, "the separator left of C: c-border-color"},
        {19, 80, 0xff404040u, "the separator left of D, in the zone: black-active"},
        {139, 50, 0xff000000u, "right edge, last key outside: black-inactive"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(image.getPixelAt(p.mX, p.mY).getARGB(), p.mColour)
            << p.mWhat << " " << std::hex << image.getPixelAt(p.mX, p.mY).getARGB();

    // Hidden while the zone covers the whole keyboard, shown when it is exactly the keys.
    KeyboardSelectorAttributes hide = Attributes(60, 12);
    hide.mHideWhenWholeRange = true;
    auto hidden = Make(hide, 140, 100, 0, 127);
    EXPECT_EQ(Paint(*hidden).getPixelAt(30, 80).getARGB(), 0xff808080u);
    auto exact = Make(hide, 140, 100, 60, 71);
    EXPECT_EQ(Paint(*exact).getPixelAt(30, 80).getARGB(), 0xffffffffu);
}

TEST_F(KeyboardSelectorTest, RootMarkerTakesTheZoneColourOfTheKeysUnderIt)
{
    // Black keys 0.6 high: the marker sits in the black keys' part, across E (in the zone)...
    KeyboardSelectorAttributes a = Attributes(60, 12);
    a.mBlackHeight = 0.6f;
    auto selector = Make(a, 140, 100, 60, 64, 64);
    const juce::Rectangle<int> marker = selector->GetRootRect();
    ASSERT_FALSE(marker.isEmpty());
    const juce::Image image = Paint(*selector);
    EXPECT_EQ(image.getPixelAt(marker.getCentreX(), marker.getCentreY()).getARGB(), 0xff0000ffu);
    // ... and across F outside it.
    auto outside = Make(a, 140, 100, 60, 64, 65);
    const juce::Rectangle<int> fMarker = outside->GetRootRect();
    EXPECT_EQ(Paint(*outside).getPixelAt(fMarker.getCentreX(), fMarker.getCentreY()).getARGB(), 0xff000080u);
}

} // namespace

// One drag of a zone end, or of the whole zone, across several keys in the window is one gesture
// on each parameter it moves, closed at the release.
TEST_F(KeyboardSelectorTest, DisplayOneDragAcrossKeysIsOneGesture)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    const auto marks = [this] {
        std::vector<std::string> gestures;
        for (const std::string& entry : mGenerator.mParams.Take())
            if (entry.rfind("set ", 0) != 0)
                gestures.push_back(entry);
        return gestures;
    };
    auto selector = Make(Attributes(0, 121), 710, 60, 40, 80);
    uitest::ShowOnDesktop(*selector, 710, 60);
    testsupport::PeerEvents events(*selector);
    // The last note, dragged from 78 to 90 in eight moves.
    events.DragFromTo(*selector, {static_cast<float>(XOf(*selector, 78)), 55.0f},
                      {static_cast<float>(XOf(*selector, 90)), 55.0f}, 8);
    EXPECT_EQ(selector->GetZoneLast(), 90);
    EXPECT_EQ(marks(), (std::vector<std::string>{"begin 11", "end 11"}));
    // The whole zone, dragged by twelve keys.
    events.DragFromTo(*selector, {static_cast<float>(XOf(*selector, 60)), 55.0f},
                      {static_cast<float>(XOf(*selector, 72)), 55.0f}, 8);
    EXPECT_EQ(selector->GetZoneFirst(), 52);
    EXPECT_EQ(marks(), (std::vector<std::string>{"begin 10", "begin 11", "end 10", "end 11"}));
    selector->removeFromDesktop();
}

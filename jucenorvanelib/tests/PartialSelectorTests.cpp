// The partial selector: clicks on its items write the active partial and the on/off parameters
// inside edit gestures, each item's look follows the parameters (colours or images), the blink
// timer (driven here by calling its callback) and the build's check of the parameter list.
#include "BoundControlTestSupport.h"
#include "ControlTestSupport.h"
#include "UITestSupport.h"
#include "widgets/PartialSelector.h"

#include "DeclarativeUI/SignalConnector.h"
#include "GUIActions/wiring/ComponentFlasher.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using Generator = boundtest::JournalGenerator;

// Parameters named "p<number>" are that number.
DUI::UIBuilderContext MakeContext(Generator& inGenerator)
{
    DUI::UIBuilderContext context = controltest::MakeContext(&inGenerator);
    // "p12" gives 12, and a name without the leading p, or with nothing after it, gives -1. The
    // text after the p must start with a number, since std::stoi throws otherwise.
    context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
        return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
    };
    return context;
}

// An element binding the parameters p1 .. p<inCount> in order.
std::string Element(const std::string& inAttributes, int inCount)
{
    // The order of the children matters: the selector gives each parameter its meaning by its
    // position in this list. A count of 0 gives an element without any parameters.
    std::string xml = "<partialselector " + inAttributes + ">";
    for (int id = 1; id <= inCount; ++id)
        xml += "<multiple_params param=\"p" + std::to_string(id) + "\"/>";
    return xml + "</partialselector>";
}

// The images of eight partials in four looks, in the fixture folder's "partials/".
void WritePartialImages()
{
    const juce::File folder(uitest::FixtureFolder() + "partials");
    folder.createDirectory();
    for (int partial = 1; partial <= 8; ++partial)
        for (const char* suffix : {"_n", "_on", "_dim", "_act"})
        {
            const juce::File file = folder.getChildFile(std::to_string(partial) + suffix + ".png");
            // Files from an earlier run are kept. This also matters because a
            // juce::FileOutputStream on an existing file starts writing at its end, which would
            // append a second image.
            if (file.existsAsFile())
                continue;
            juce::Image image(juce::Image::ARGB, 4, 4, true);
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(image, stream);
        }
}

// An image path is built from the folder, the partial's number counted from 1, and the suffix of
// its look: partial 3 switched on uses partials/3_on.png.
const char* const kImageAttributes = R"(partial-img-path="partials" partial-default-img="_n" )"
                                     R"(partial-selected-img="_on" partial-disabled-img="_dim" partial-active-img="_act")";
// Each look has a colour of its own, so a test can tell from the background alone which look was
// painted.
const char* const kColourAttributes = R"(partial-default-color="ff101010" partial-hover-color="ff202020" )"
                                      R"(partial-selected-color="ff303030" partial-active-color="ff404040")";

// A selector of inNb partials made by its creator from the element, with one item per partial and
// its list wired to itself as GUI files do. Parameter p1 is the active partial (inNb + 1 items);
// the rest start at 0.
struct Selector
{
    Selector(int inNb, int inParams, const std::string& inAttributes, int inActiveItems = -1,
             const std::function<void(DUI::SmartComponent&, int)>& inItemSetup = {})
    {
        WritePartialImages();
        // Item 0 of p1 means that no partial is active, hence one item more than there are
        // partials. Item k is stored as k / inNb: with four partials, 0.75 is partial 3. The
        // parameters are set up before Create, which binds them.
        std::vector<std::string> items(static_cast<size_t>(inActiveItems < 0 ? inNb + 1 : inActiveItems), "item");
        mGenerator.mParameters[1].mItems = items;
        for (int id = 2; id <= inParams; ++id)
            mGenerator.mParameters[id];
        mContext = MakeContext(mGenerator);
        uitest::XmlFragment xml(
            Element("nb-partial=\"" + std::to_string(inNb) + "\" " + inAttributes, inParams));
        mWidget.reset(PartialSelector::Create(xml.Node(), "ps", mContext));
        mWidget->setBounds(0, 0, 40, 20 * inNb);
        for (int i = 0; i < inNb; ++i)
        {
            auto* item = new DUI::SmartComponent("ps_Item_" + std::to_string(i + 1));
            item->setSize(40, 20);
            // The setup runs before the item is added and before UpdateAfterChildrenLoading,
            // because that call takes over the items' own colours when uses-alphas is set.
            if (inItemSetup)
                inItemSetup(*item, i);
            mWidget->AddItem(item);
        }
        mWidget->UpdateAfterChildrenLoading();
        // Source and target are the same widget: the list's signal comes back to the selector
        // through its own slot.
        EXPECT_TRUE(DUI::SignalConnector(mWidget.get(), mWidget.get()).Connect("SCList_LastActive",
                                                                                "PartialSelect_LastActive"));
        // Keeps the latest look reported for each item. Reading mLooks for an item that was not
        // reported yet gives 0, not an error. The lambda holds this, so a Selector must stay where
        // it was constructed.
        mSlots.RegisterSlot("status", std::function<void(int, int)>([this](int inItem, int inLook) {
                                mLooks[inItem] = inLook;
                            }));
        EXPECT_TRUE(DUI::SignalConnector(mWidget.get(), &mSlots).Connect("PartialSelect_ItemStatus", "status"));
    }

    boundtest::Parameter& Param(int inId) { return mGenerator.mParameters[inId]; }
    // A model change of parameter inId, as the editor's controller reports it.
    void Change(int inId, float inValue)
    {
        // The value has to be in place before the call, because UpdateViewFromModel is told just
        // the id and the widget reads the value back from the parameter.
        Param(inId).mValue = inValue;
        mWidget->UpdateViewFromModel(inId);
    }
    // Items count from 0 and partials from 1, so Click(2) selects partial 3, whose on/off
    // parameter is p4.
    void Click(int inItem, juce::ModifierKeys inMods = {})
    {
        DUI::SmartComponent* item = mWidget->GetItem(inItem);
        mWidget->onSmartComponentClicked(item, uitest::EventAt(*item, 1.0f, 1.0f, inMods));
    }
    void ClearGestures()
    {
        // Clears the gesture logs but leaves mWrites as it is, so the two no longer match in
        // length afterwards.
        for (auto& [id, parameter] : mGenerator.mParameters)
            parameter.mGestures.clear();
    }
    std::string ImageOf(int inItem) { return mWidget->GetItem(inItem)->GetImagePath("bg-image"); }

    // Members are destroyed in reverse order, so the generator and the context, declared before
    // the widget, outlive it.
    Generator mGenerator;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<PartialSelector> mWidget;
    DUI::Slots mSlots;
    std::map<int, int> mLooks;
};

bool EndsWith(const std::string& inText, const std::string& inEnd)
{
    // The length is compared first, since the unsigned subtraction would wrap around for a text
    // shorter than the ending.
    return inText.size() >= inEnd.size() && inText.compare(inText.size() - inEnd.size(), inEnd.size(), inEnd) == 0;
}

// In JUCE commandModifier is Ctrl on Windows and Linux and the Command key on macOS, so the click
// with it behaves the same on each platform.
const juce::ModifierKeys kCtrl(juce::ModifierKeys::commandModifier);
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);

} // namespace

TEST(PartialSelector, ClicksWriteTheActivePartialAndTheOnOffParametersInsideGestures)
{
    using Clicks = std::vector<std::pair<int, juce::ModifierKeys>>;
    struct Case
    {
        const char* mWhat;
        int mNb;
        int mActiveItems;
        Clicks mClicks;
        float mActive;
        std::vector<float> mOn;
    };
    // The active value is the clicked partial divided by the number of partials: item 2 of four
    // gives 3 / 4 = 0.75, and item 2 of eight gives 3 / 8 = 0.375. A Ctrl click on item 3 moves it
    // to 4 / 4, while a Shift click leaves it at the anchor, 1 / 4.
    const std::vector<Case> cases = {
        {"plain click", 4, 5, {{2, {}}}, 0.75f, {0, 0, 1, 0}},
        {"a second click on the same item writes nothing more", 4, 5, {{2, {}}, {2, {}}}, 0.75f, {0, 0, 1, 0}},
        {"another click moves the partial", 4, 5, {{2, {}}, {0, {}}}, 0.25f, {1, 0, 0, 0}},
        {"Ctrl adds an item and makes it active", 4, 5, {{0, {}}, {3, kCtrl}}, 1.0f, {1, 0, 0, 1}},
        {"Shift selects a range, the anchor stays active", 4, 5, {{0, {}}, {2, kShift}}, 0.25f, {1, 1, 1, 0}},
        {"nine items for eight partials", 8, 9, {{2, {}}}, 0.375f, {0, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Selector s(c.mNb, c.mNb + 1, "", c.mActiveItems);
        for (const auto& [item, mods] : c.mClicks)
            s.Click(item, mods);
        EXPECT_FLOAT_EQ(s.Param(1).mValue, c.mActive) << c.mWhat;
        for (int i = 0; i < c.mNb; ++i)
            EXPECT_EQ(s.Param(i + 2).mValue, c.mOn[static_cast<size_t>(i)]) << c.mWhat << ", partial " << i + 1;
        // Every write sits alone inside its own gesture, and only a changed value is written.
        for (int id = 1; id <= c.mNb + 1; ++id)
        {
            const std::vector<std::string>& log = s.Param(id).mGestures;
            // One write must leave three log entries: begin, set, end. This has to be an ASSERT,
            // because the loop below reads k + 2 and relies on the length being a multiple of
            // three.
            ASSERT_EQ(log.size(), 3 * s.Param(id).mWrites.size()) << c.mWhat << ", p" << id;
            for (size_t k = 0; k < log.size(); k += 3)
            {
                EXPECT_EQ(log[k], "begin") << c.mWhat << ", p" << id;
                EXPECT_EQ(log[k + 1].rfind("set ", 0), 0u) << c.mWhat << ", p" << id;
                EXPECT_EQ(log[k + 2], "end") << c.mWhat << ", p" << id;
            }
            for (size_t k = 1; k < s.Param(id).mWrites.size(); ++k)
                EXPECT_NE(s.Param(id).mWrites[k], s.Param(id).mWrites[k - 1]) << c.mWhat << ", p" << id;
        }
    }
    // The same partial written twice in a row: the second click writes nothing.
    Selector twice(4, 5, "");
    twice.Click(1);
    // Drops the first click's entries, so whatever is in the logs after the next click was caused
    // by that click.
    twice.ClearGestures();
    twice.Click(1);
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(twice.Param(id).mGestures.empty()) << "p" << id;
}

TEST(PartialSelector, ClickIsIgnoredWhileTheActivePartialShowsAMidiLearnHighlight)
{
    Selector s(4, 5, "");
    // The flag sits on the first bound parameter, the active partial, yet it blocks the whole
    // click: the on/off parameters stay unwritten too.
    s.mWidget->GetEntries().front().mMidi.mLearnShown = true;
    s.Click(2);
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(s.Param(id).mWrites.empty()) << "p" << id;
    // The same click works once the flag is gone, which shows that nothing else had held it back.
    s.mWidget->GetEntries().front().mMidi.mLearnShown = false;
    s.Click(2);
    EXPECT_FLOAT_EQ(s.Param(1).mValue, 0.75f);
}

TEST(PartialSelector, ParameterListShorterThanThePartialsNeedStopsTheBuild)
{
    struct Case
    {
        std::string mAttributes;
        int mParams;
        std::string mError; // empty: builds
    };
    // The list needs one parameter for the active partial and one for each partial: 4 + 1 = 5.
    // Without the attribute 12 partials are assumed, so 13 are needed. Extra parameters are
    // accepted. A count may be followed by other text, as in "4 partials", but must start with a
    // number.
    const std::vector<Case> cases = {
        {R"(nb-partial="4")", 4, "Partial selector ps has 4 bound parameters; nb-partial 4 needs at least 5"},
        {"", 5, "Partial selector ps has 5 bound parameters; nb-partial 12 needs at least 13"},
        {R"(nb-partial="4")", 0, "Partial selector ps has 0 bound parameters; nb-partial 4 needs at least 5"},
        {R"(nb-partial="4")", 5, ""},
        {R"(nb-partial="4")", 13, ""},
        {R"(nb-partial="4 partials")", 5, ""},
        {R"(nb-partial="many")", 5, "Partial selector ps: nb-partial \"many\" is not a number of partials"},
        {R"(nb-partial="4" partial-img-path="partials")", 5, "Partial Editor - Missing default image suffix"},
    };
    for (const Case& c : cases)
    {
        Generator generator;
        generator.mParameters[1].mItems = {"none", "1", "2", "3", "4"};
        for (int id = 2; id <= 13; ++id)
            generator.mParameters[id];
        DUI::UIBuilderContext context = MakeContext(generator);
        uitest::XmlFragment xml(Element(c.mAttributes, c.mParams));
        try
        {
            std::unique_ptr<PartialSelector> widget(PartialSelector::Create(xml.Node(), "ps", context));
            EXPECT_TRUE(c.mError.empty()) << c.mAttributes << " with " << c.mParams << " parameters built";
        }
        catch (const std::exception& inError)
        {
            EXPECT_FALSE(c.mError.empty()) << inError.what();
            // Looks for the expected text at the start of the message, so whatever follows it is
            // left open.
            if (!c.mError.empty())
                EXPECT_EQ(controltest::MessageOf(inError).rfind(c.mError, 0), 0u) << inError.what();
        }
    }
}

TEST(PartialSelector, ItemLooksFollowTheParameters)
{
    // Lists: p1 active, p2..p9 on/off of partials 1..8, p10..p17 dim, p18..p25 focus.
    struct Case
    {
        const char* mWhat;
        int mParams;
        std::vector<std::pair<int, float>> mValues; // in order, each reported as a model change
        int mItem;
        int mLook;
        const char* mImage;
    };
    const float kActive3 = 3.0f / 8.0f;
    // The ids follow from the layout above: partial 3 has p4 for on/off and p12 for dim, and p22
    // is the focus of partial 5. The parameter counts 9, 17 and 25 are the active partial plus
    // one, two or three groups of eight. Dimming changes the image but not the reported look,
    // which stays kLookNormal.
    const std::vector<Case> cases = {
        {"normal", 9, {}, 0, PartialSelector::kLookNormal, "partials/1_n.png"},
        {"active", 9, {{1, kActive3}}, 2, PartialSelector::kLookActive, "partials/3_act.png"},
        {"on", 9, {{4, 1.0f}}, 2, PartialSelector::kLookOn, "partials/3_on.png"},
        {"active wins over on", 9, {{4, 1.0f}, {1, kActive3}}, 2, PartialSelector::kLookActive, "partials/3_act.png"},
        {"dimmed", 17, {{12, 0.5f}}, 2, PartialSelector::kLookNormal, "partials/3_dim.png"},
        {"dim does not touch an on partial", 17, {{12, 0.5f}, {4, 1.0f}}, 2, PartialSelector::kLookOn,
         "partials/3_on.png"},
        {"another partial's focus dims the rest", 25, {{22, 1.0f}}, 0, PartialSelector::kLookNormal,
         "partials/1_dim.png"},
        {"the focused partial looks normal", 25, {{22, 1.0f}}, 4, PartialSelector::kLookNormal, "partials/5_n.png"},
        {"focus leaves an on partial on", 25, {{2, 1.0f}, {22, 1.0f}}, 0, PartialSelector::kLookOn,
         "partials/1_on.png"},
        {"focus taken back", 25, {{22, 1.0f}, {22, 0.0f}}, 0, PartialSelector::kLookNormal, "partials/1_n.png"},
    };
    for (const Case& c : cases)
    {
        Selector s(8, c.mParams, kImageAttributes);
        // Draws every item once before the changes, so an item that no change touches still has a
        // reported look and an image to compare.
        for (int i = 0; i < 8; ++i)
            s.mWidget->UpdateItems(i);
        for (const auto& [id, value] : c.mValues)
            s.Change(id, value);
        EXPECT_EQ(s.mLooks[c.mItem], c.mLook) << c.mWhat;
        EXPECT_TRUE(EndsWith(s.ImageOf(c.mItem), c.mImage)) << c.mWhat << ": " << s.ImageOf(c.mItem);
    }

    // A new active partial takes the look from the one before it.
    Selector moved(8, 9, kImageAttributes);
    // Partial 3 (item 2) becomes active, then partial 5 (item 4). Item 2 goes back to normal
    // rather than on, because its on/off parameter was left at 0.
    moved.Change(1, kActive3);
    moved.Change(1, 5.0f / 8.0f);
    EXPECT_EQ(moved.mLooks[2], PartialSelector::kLookNormal);
    EXPECT_EQ(moved.mLooks[4], PartialSelector::kLookActive);
}

TEST(PartialSelector, ColourModePaintsEachLookAndTheHoveredItem)
{
    Selector s(4, 5, std::string(kColourAttributes) + R"( flash-partial="1")");
    EXPECT_NE(s.mWidget->GetFlasher(), nullptr);
    s.Change(1, 0.5f); // partial 2 active
    s.Change(4, 1.0f); // partial 3 on
    // Makes the item count as hovered without a real mouse pointer over it. The flag is set before
    // the enter event so that the redraw caused by the event can see it.
    s.mWidget->GetItem(3)->mForcedHover = true;
    s.mWidget->onSmartComponentMouseEnter(s.mWidget->GetItem(3), uitest::EventAt(*s.mWidget->GetItem(3), 1, 1));
    // Paints item 0 explicitly, so its default colour does not depend on the changes above having
    // redrawn it.
    s.mWidget->UpdateItems(0);
    const std::vector<std::pair<int, juce::Colour>> expected = {
        {0, juce::Colour(0xff101010u)}, {1, juce::Colour(0xff404040u)},
        {2, juce::Colour(0xff303030u)}, {3, juce::Colour(0xff202020u)}};
    for (const auto& [item, colour] : expected)
        EXPECT_EQ(s.mWidget->GetItem(item)->mBgColour, colour) << "item " << item;
    EXPECT_EQ(s.mLooks[3], PartialSelector::kLookHovered);
    // The flag has to be cleared before the exit event, or the item would still count as hovered
    // when it is painted again.
    s.mWidget->GetItem(3)->mForcedHover = false;
    s.mWidget->onSmartComponentMouseExit(s.mWidget->GetItem(3), uitest::EventAt(*s.mWidget->GetItem(3), 1, 1));
    EXPECT_EQ(s.mLooks[3], PartialSelector::kLookNormal);
    EXPECT_EQ(s.mWidget->GetItem(3)->mBgColour, juce::Colour(0xff101010u));
}

// With "flash-partial" every item is registered with the flasher, and each blink tick flashes the
// blinking item's background to opaque white and back: in 2 ticks, then out in 4, 20 ticks a second.
TEST(PartialSelector, FlashPartialFlashesTheBlinkingItem)
{
    Selector s(4, 5, std::string(kColourAttributes) + R"( flash-partial="1")");
    ComponentFlasher* flasher = s.mWidget->GetFlasher();
    ASSERT_NE(flasher, nullptr);
    EXPECT_EQ(flasher->GetListenerName(), "flash-box-opt-ps");
    EXPECT_EQ(flasher->GetEntries().size(), 4u);
    DUI::SmartComponent& item = *s.mWidget->GetItem(2);
    // Gives the item its default background first: the flash blends from that colour and must
    // return to it.
    s.mWidget->UpdateItems(2);
    const juce::Colour rest = item.mBgColour;
    ASSERT_EQ(rest, juce::Colour(0xff101010u));

    s.mWidget->Blink(2);
    // Calling the callback directly replaces the message loop, so the test does not wait for real
    // time to pass.
    s.mWidget->timerCallback(); // the blink's first tick
    ASSERT_TRUE(flasher->isTimerRunning());
    EXPECT_EQ(flasher->getTimerInterval(), 50);
    // The share of white after each tick: two steps of 0.5 up to full white, then four steps of
    // 0.25 down to the resting colour.
    const std::vector<float> towardsWhite = {0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (size_t tick = 0; tick < towardsWhite.size(); ++tick)
    {
        flasher->timerCallback();
        EXPECT_EQ(item.mBgColour, rest.interpolatedWith(juce::Colours::white, towardsWhite[tick])) << "tick " << tick;
    }
    EXPECT_EQ(s.mWidget->GetItem(1)->mBgColour, juce::Colour(0xff101010u)) << "the other items stay";
    // The blink has not run its course after a single tick, so its timer is stopped by hand before
    // the selector goes away.
    s.mWidget->stopTimer();
}

TEST(PartialSelector, UsesAlphasTakesTheItemsOwnColours)
{
    const juce::Colour noColour(0x00ffffffu);
    const std::vector<juce::Colour> foregrounds = {juce::Colour(0x80ff0000u), juce::Colour(0x8000ff00u)};
    const std::vector<juce::Colour> backgrounds = {juce::Colour(0xff111111u), juce::Colour(0xff222222u)};
    // Two partials need three parameters, and p1 has three items: none, partial 1 at 0.5 and
    // partial 2 at 1.0. Each item gets its own colours before the selector takes them over.
    Selector s(2, 3, R"(uses-alphas="1")", 3, [&](DUI::SmartComponent& ioItem, int inIndex) {
        ioItem.mForegroundColour = foregrounds[static_cast<size_t>(inIndex)];
        ioItem.mBgColour = backgrounds[static_cast<size_t>(inIndex)];
    });
    DUI::SmartComponent& first = *s.mWidget->GetItem(0);
    DUI::SmartComponent& second = *s.mWidget->GetItem(1);
    // Taken when the children are loaded: the foregrounds are put aside.
    EXPECT_EQ(first.mForegroundColour, noColour);
    EXPECT_EQ(second.mForegroundColour, noColour);

    s.Change(1, 0.5f); // partial 1 active: its own foreground with a downward gradient at 3/4 alpha
    EXPECT_EQ(first.mForegroundColour, foregrounds[0]);
    EXPECT_TRUE(first.mForegroundGradient);
    // The gradient keeps the foreground's red and scales its alpha: 0x80 is 128, three quarters of
    // that is 96, or 0x60.
    EXPECT_EQ(first.mGradientColour, juce::Colour(0x60ff0000u));
    EXPECT_TRUE(first.mGradDown);
    EXPECT_EQ(first.mGradientDirection, 1);
    EXPECT_FLOAT_EQ(first.mGradientSize, 1.0f);

    s.Change(3, 1.0f); // partial 2 on: its own background
    EXPECT_EQ(second.mBgColour, backgrounds[1]);
    // Being on brings back the background alone; the foreground is reserved for the active
    // partial.
    EXPECT_EQ(second.mForegroundColour, noColour);

    s.Change(1, 1.0f); // partial 2 active: partial 1 loses its foreground
    EXPECT_EQ(first.mForegroundColour, noColour);
    EXPECT_FALSE(first.mForegroundGradient);
    EXPECT_EQ(second.mForegroundColour, foregrounds[1]);
    EXPECT_EQ(s.mLooks[0], PartialSelector::kLookNormal);
    EXPECT_EQ(s.mLooks[1], PartialSelector::kLookActive);
}

TEST(PartialSelector, InitialisationMakesTheActivePartialTheOnlyOnOne)
{
    Selector s(4, 5, "");
    // The values are set without telling the widget, so whatever changes below is the work of the
    // initialisation. Partials 1 and 4 start on and partial 2, the active one, starts off;
    // afterwards the reverse holds.
    s.Param(1).mValue = 0.5f; // partial 2
    s.Param(2).mValue = 1.0f;
    s.Param(5).mValue = 1.0f;
    s.mWidget->InitAfterAllGUILoaded(nullptr);
    // The qualified call picks the list's own selection, which counts from 0: partial 2 is index
    // 1.
    EXPECT_EQ(s.mWidget->SCList::GetCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(s.Param(1).mValue, 0.5f);
    const std::vector<float> on = {0, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Param(i + 2).mValue, on[static_cast<size_t>(i)]) << "partial " << i + 1;
    EXPECT_EQ(s.mLooks[1], PartialSelector::kLookActive);
    EXPECT_EQ(s.mLooks[0], PartialSelector::kLookNormal);
}

TEST(PartialSelector, BlinkShowsDimmedAndActiveImagesThenRestoresTheLook)
{
    struct Case
    {
        const char* mWhat;
        bool mActive;
        int mTick;
        std::vector<const char*> mImages; // after each tick; the last one is the restored look
    };
    // A plain blink starts with the dimmed image and takes five ticks; blinking the active partial
    // starts with the active image and takes four. In both, the last tick restores the look.
    const std::vector<Case> cases = {
        {"blink", false, PartialSelector::kBlinkTickMs,
         {"3_dim.png", "3_act.png", "3_dim.png", "3_act.png", "3_on.png"}},
        {"blink the active partial", true, PartialSelector::kBlinkActiveTickMs,
         {"3_act.png", "3_dim.png", "3_act.png", "3_on.png"}},
    };
    for (const Case& c : cases)
    {
        Selector s(4, 5, kImageAttributes);
        s.Change(4, 1.0f); // partial 3 on
        if (c.mActive)
        {
            s.Param(1).mValue = 0.75f; // partial 3 active without redrawing: the blink's restore shows "on"
            s.mWidget->BlinkActive();
            // BlinkActive has picked its partial from p1 by now, so the value can go back to 0.
            // Left at 0.75, it would make the restored look the active one.
            s.Param(1).mValue = 0.0f;
        }
        else
            s.mWidget->Blink(2);
        ASSERT_TRUE(s.mWidget->isTimerRunning()) << c.mWhat;
        EXPECT_EQ(s.mWidget->getTimerInterval(), c.mTick) << c.mWhat;
        for (size_t tick = 0; tick < c.mImages.size(); ++tick)
        {
            s.mWidget->timerCallback();
            EXPECT_TRUE(EndsWith(s.ImageOf(2), std::string("partials/") + c.mImages[tick]))
                << c.mWhat << ", tick " << tick + 1 << ": " << s.ImageOf(2);
        }
        // The tick that restores the look also ends the blink, so the timer must have stopped once
        // the loop is through.
        EXPECT_FALSE(s.mWidget->isTimerRunning()) << c.mWhat;
    }

    // Requests for a partial without an item, or outside the counters, do nothing.
    Selector s(4, 5, kImageAttributes);
    // The selector has items 0 to 3, so 4 is the first index past them.
    for (int index : {-1, 4, 12})
        s.mWidget->Blink(index);
    s.mWidget->BlinkActive(); // no active partial
    EXPECT_FALSE(s.mWidget->isTimerRunning());
    // A request while the timer runs keeps the running period.
    s.mWidget->Blink(0);
    s.Param(1).mValue = 0.5f;
    // With p1 at 0.5 the active partial is 2, so counter 1 is loaded. The timer already runs for
    // item 0 and keeps the plain blink's period instead of switching to kBlinkActiveTickMs.
    s.mWidget->BlinkActive();
    EXPECT_EQ(s.mWidget->getTimerInterval(), PartialSelector::kBlinkTickMs);
    EXPECT_EQ(s.mWidget->GetBlinkCounter(1), PartialSelector::kBlinkActiveTimeMs);
    s.mWidget->stopTimer();
}

// The result list and its header: attributes, header sort and column choices, clicks dispatched
// after the double-click window, keys, the browser list's stars and rows, over a temporary user
// folder with a real preset database.
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/ResultList.h"
#include "PresetBrowser/ResultListHeader.h"
#include "widgets/Button.h"

#include "ControlTestSupport.h"
#include "BrowserTestSupport.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

ResultListAttributes TestAttributes()
{
    ResultListAttributes a;
    a.mTitleColour = juce::Colour(0xffc8a45au);
    a.mHeaderColour = juce::Colour(0xffa0a0a0u);
    a.mBarColour = juce::Colour(0xff5c5850u);
    a.mFont = juce::Font::getDefaultSansSerifFontName().toStdString();
    a.mTitleFont = a.mFont;
    a.mTitleFontSize = 16.0f;
    a.mFontSize = 14.0f;
    a.mRowHeight = 20.0f;
    a.mHoverBackground = juce::Colour(0xff303036u);
    a.mActiveBackground = juce::Colour(0xff40404au);
    a.mHoverText = juce::Colour(0xffffffffu);
    a.mActiveText = juce::Colour(0xffc8a45au);
    a.mGreyText = juce::Colour(0xff808080u);
    return a;
}

// Parses an XML text that lives as long as the document.
struct Xml
{
    explicit Xml(const std::string& inText) : mText(inText.begin(), inText.end())
    {
        mText.push_back('\0');
        mDocument.parse<0>(mText.data());
    }
    rapidxml::xml_node<char>* First() { return mDocument.first_node(); }
    std::vector<char> mText;
    rapidxml::xml_document<char> mDocument;
};

constexpr const char* kAllAttributes =
    " title-color='ff010203' header-color='ff040506' bar-color='ff070809' font='Body.ttf' fontsize-title='16'"
    " fontsize='14' scrollbar-width='8' row-height='22' bg-hover-color='ff111111' bg-active-color='ff222222'"
    " text-hover-color='ff333333' text-active-color='ff444444' text-color-grey='ff555555'";

} // namespace

// Every attribute from the element or its predefined style; the title font defaults to the body
// font; a missing required one names the component and the attribute.
TEST(ResultListAttributesRead, TakesTheElementThenItsStyleAndNamesWhatIsMissing)
{
    DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    Xml style(std::string("<style") + kAllAttributes + " padding-x='0.05' non-clickable-icon='X'/>");
    context.mPredefinedStyles["ListStyle"] = style.First();

    Xml fromStyle("<presetbrowserresultlist predefined-style='ListStyle' row-height='30'/>");
    const ResultListAttributes a = ResultListAttributes::Read(fromStyle.First(), "PRL", context);
    EXPECT_EQ(a.mRowHeight, 30.0f); // the element wins over its style
    EXPECT_EQ(a.mFontSize, 14.0f);
    EXPECT_EQ(a.mTitleFont, "Body.ttf");
    EXPECT_FLOAT_EQ(a.mPadding, 0.05f);
    EXPECT_EQ(a.mNonClickableIcon, "X");
    EXPECT_EQ(a.mGreyText.getARGB(), 0xff555555u);

    Xml missing("<presetbrowserresultlist title-color='ff000000'/>");
    const std::string error = controltest::ErrorOf([&] { ResultListAttributes::Read(missing.First(), "PRL", context); });
    EXPECT_EQ(error.rfind("PRL: Attribute (header-color) required not defined", 0), 0u) << error;
}

// ---- Header ----

namespace {

// A header with its two buttons per column and its favourites button, loaded at a width.
struct HeaderFixture
{
    explicit HeaderFixture(int inWidth = 400)
    {
        uitest::EnsureJuceGui();
        mHeader = std::make_unique<PresetBrowserResultListHeader>("PRL Header", TestAttributes());
        for (int n = 1; n <= 2; ++n)
            for (const char* kind : {" Sort Button ", " Sel Button "})
            {
                auto* button = new Button("PRL Header" + std::string(kind) + std::to_string(n));
                mHeader->addAndMakeVisible(button);
                mHeader->RegisterChild(button);
            }
        mFavorites = new Button("PRL Header Fav Button");
        mHeader->addAndMakeVisible(mFavorites);
        mHeader->RegisterChild(mFavorites);
        mHeader->setBounds(0, 0, inWidth, 40);
        mHeader->UpdateAfterChildrenLoading();
        mHeader->AddListener(&mListener);
    }
    Button& SortButton(int inColumn) { return *mHeader->GetColumns()[static_cast<size_t>(inColumn)].mSortButton; }
    void Click(DUI::SmartComponent& inComponent)
    {
        mHeader->onSmartComponentClicked(&inComponent, uitest::EventAt(inComponent, 1.0f, 1.0f));
    }

    struct Listener : PresetBrowserResultListHeader::IListener
    {
        void OnColumnOptionChanged(int32_t inColumn, int32_t inOption) override
        {
            mEvents.push_back("option " + std::to_string(inColumn) + " " + std::to_string(inOption));
        }
        void OnSortChanged(int32_t inColumn, int32_t inOption, bool inDescending) override
        {
            mEvents.push_back("sort " + std::to_string(inColumn) + " " + std::to_string(inOption) +
                              (inDescending ? " desc" : " asc"));
        }
        void OnFavoritesOnlyChanged(bool inOn) override { mEvents.push_back(inOn ? "favorites on" : "favorites off"); }
        std::vector<std::string> mEvents;
    } mListener;
    std::unique_ptr<PresetBrowserResultListHeader> mHeader;
    Button* mFavorites = nullptr;
};

} // namespace

// The sort button of the sort column flips its direction and glyph; another column's keeps its own
// direction; the sort column's button takes the header's text colour, the others the grey one.
TEST(ResultListHeaderSort, FlipsTheSortColumnAndKeepsEachColumnsOwnDirection)
{
    HeaderFixture f;
    f.Click(f.SortButton(0));
    f.Click(f.SortButton(0));
    f.Click(f.SortButton(1));
    f.Click(f.SortButton(1));
    EXPECT_EQ(f.mListener.mEvents,
              (std::vector<std::string>{"sort 0 0 desc", "sort 0 0 asc", "sort 1 0 asc", "sort 1 0 desc"}));
    EXPECT_EQ(f.mHeader->GetSortColumn(), 1);
    f.SortButton(0).SetToggleState(true);
    EXPECT_EQ(f.SortButton(0).GetText(), ResultListHeader::kAscendingGlyph);
    EXPECT_EQ(f.SortButton(0).mTextColour, juce::Colour(0xff808080u));
    EXPECT_EQ(f.SortButton(1).mTextColour, f.mHeader->mTextColour);
}

// The column menu's answer: dismissed changes nothing; a choice sets the label and tells the
// listeners; the favourites button tells its state.
TEST(ResultListHeaderChoices, ColumnMenuAndFavoritesButton)
{
    HeaderFixture f;
    f.mHeader->OnSelectorMenuResult(1, 0);
    EXPECT_TRUE(f.mListener.mEvents.empty());
    f.mHeader->OnSelectorMenuResult(1, 3);
    EXPECT_EQ(f.mHeader->GetColumns()[1].mLabel, "Bank");
    f.mFavorites->SetToggleState(true);
    f.Click(*f.mFavorites);
    EXPECT_EQ(f.mListener.mEvents, (std::vector<std::string>{"option 1 2", "favorites on"}));
    // An option past the list changes the index but not the label; a column past the list nothing.
    f.mHeader->SelectColumnOption(0, 5);
    f.mHeader->SelectColumnOption(7, 0);
    EXPECT_EQ(f.mHeader->GetColumns()[0].mOption, 5u);
    EXPECT_EQ(f.mHeader->GetColumns()[0].mLabel, "Featured");
}

TEST(ResultListHeaderTexts, CounterColumnsAndSecondColumnOptions)
{
    const std::vector<std::tuple<int32_t, int32_t, std::string>> counts = {
        {0, 0, "0 preset"}, {0, 1, "1 preset"}, {1, 12, "12 presets"}, {3, 12, "12 presets ( 3 selected )"}};
    for (const auto& [selected, total, text] : counts)
        EXPECT_EQ(PresetBrowserResultListHeader::FormatPresetCount(selected, total), text);

    using Options = std::vector<std::string>;
    EXPECT_EQ(PresetBrowserResultListHeader::GetSecondColumnOptions(1), (Options{"Type", "Designer", "Bank", "Instrument"}));
    EXPECT_EQ(PresetBrowserResultListHeader::GetSecondColumnOptions(40), (Options{"Type", "Designer"}));
    EXPECT_EQ(PresetBrowserResultListHeader::GetSecondColumnOptions(28), (Options{"Type", "Designer", "Bank"}));

    ResultListHeader::Column column;
    column.mOption = 4;
    column.mLabel = "kept";
    ResultListHeader::SetColumns(column, {});
    EXPECT_EQ(column.mOption, 4u);
    EXPECT_EQ(column.mLabel, "kept");
    ResultListHeader::SetColumns(column, {"Featured", "Name"});
    EXPECT_EQ(column.mOption, 0u);
    EXPECT_EQ(column.mLabel, "Featured");
}

// A header loaded while hidden (width 0) takes its font ratios from its first real width, and a
// header without buttons still loads and paints.
TEST(ResultListHeaderSizes, FontRatiosWaitForAWidth)
{
    HeaderFixture f(0);
    f.mHeader->setBounds(0, 0, 280, 40);
    EXPECT_FLOAT_EQ(f.mHeader->GetBodyFontRatio() * 280.0f, 14.0f);
    juce::Image image(juce::Image::ARGB, 280, 40, true);
    juce::Graphics g(image);
    f.mHeader->paint(g);

    ResultListHeader bare("Bare", TestAttributes());
    bare.UpdateAfterChildrenLoading();
    EXPECT_TRUE(bare.IsLoaded());
}

// The colour slots take hexadecimal ARGB; a text that does not parse gives transparent white.
TEST(ResultListSlots, ColourSlotsParseHexadecimalText)
{
    uitest::EnsureJuceGui();
    struct HeaderProbe : ResultListHeader
    {
        using ResultListHeader::ResultListHeader;
        juce::Colour Title() const { return mTitleColour; }
    } header("Header", TestAttributes());
    struct ListProbe : ResultList
    {
        using ResultList::ResultList;
        juce::Colour Hover() const { return mHoverTextColour; }
        juce::Colour ActiveBackground() const { return mActiveBackground; }
    } list("List", TestAttributes(), nullptr);
    const auto slot = [](DUI::Slots& inSlots, const std::string& inName) {
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(inSlots.GetSlot(inName, entry)) << inName;
        return boost::any_cast<std::function<void(const std::string&)>>(entry.mValue);
    };
    for (const auto& [text, argb] : std::vector<std::pair<std::string, uint32_t>>{
             {"ff102030", 0xff102030u}, {"0x80ffffff", 0x80ffffffu}, {"not a colour", 0x00ffffffu}})
    {
        slot(header, "SetTitleColor")(text);
        slot(list, "SetTextHoverColor")(text);
        slot(list, "SetBgActiveColor")(text);
        EXPECT_EQ(header.Title().getARGB(), argb) << text;
        EXPECT_EQ(list.Hover().getARGB(), argb) << text;
        EXPECT_EQ(list.ActiveBackground().getARGB(), argb) << text;
    }
}

// ---- Lists over a preset database ----

namespace {

// 15 presets: banks "Factory" and "Vintage" (factory) and "Mine" (user), 4 types, 3 styles, every
// fourth a favourite.
struct BrowserFixture
{
    BrowserFixture()
    {
        uitest::EnsureJuceGui();
        mController = PresetTests::MakeFolderBrowser(mFolder.Path());
        const std::vector<std::string> banks = {"Factory", "Vintage", "Mine"};
        const std::vector<std::string> types = {"Keys", "Pad", "Lead", "Bass"};
        const std::vector<std::string> styles = {"Bright", "Dark", "Soft"};
        for (int i = 0; i < 15; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "Preset %02d", i);
            PresetDataId id(banks[i % 3], name, types[i % 4], "Designer " + std::to_string(i % 2));
            id.mIsFactory = i % 3 != 2;
            id.mIsFavorite = i % 4 == 0;
            id.mStyles = {styles[i % 3]};
            id.mInstrumentIndex = 28;
            mController->AddOrUpdatePreset(id, mFolder.Path() + "/presets/" + id.mPackName + "/" + id.mName, 1000,
                                           true);
        }
        mController->UpdateSmartFilledControllers(false);
        mController->SetSort(1, false, 2, false);
        mController->filterResultList(true, false);

        mList = std::make_unique<PresetBrowserResultList>("PRL", TestAttributes(), mController.get());
        mList->mInitialBounds[2] = 400;
        mList->setBounds(0, 0, 400, 100);
        mList->UpdateAfterChildrenLoading();
        mList->SetClock([this] { return mNow; });
        mList->AddListener(mController.get());
        mList->AddListener(&mRecorder);
        mList->ShowControllerRows();
        mListener.Listen(*mList, {"ListDoubleClicked"});
    }
    ~BrowserFixture() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    // A release on a row (x in the name column unless given); time moves by inAfterMs first.
    void Release(int32_t inRow, double inAfterMs = 1000.0, int inX = 20)
    {
        mNow += inAfterMs;
        mList->mouseUp(uitest::EventAt(*mList, static_cast<float>(inX),
                                       static_cast<float>(inRow * mList->GetRowHeight() + 5)));
    }
    // The 400 ms dispatch, with the modifier keys held then.
    void Dispatch(juce::ModifierKeys inModifiers = juce::ModifierKeys())
    {
        juce::ModifierKeys::currentModifiers = inModifiers;
        mList->timerCallback(ResultList::kClickTimer);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void Key(int inKeyCode)
    {
        EXPECT_TRUE(mList->keyPressed(juce::KeyPress(inKeyCode)));
        Dispatch();
    }
    int32_t LoadedRow() const { return mController->GetModel().mCurrentRow; }
    std::string LoadedPath() const { return mController->GetModel().mCurrentPresetPath; }
    int32_t Last() const { return mList->GetRowCount() - 1; }

    struct Recorder : PresetBrowserResultList::IListener
    {
        void OnRowClicked(int32_t inRow, bool inSingle) override
        {
            mEvents.push_back((inSingle ? "click " : "double ") + std::to_string(inRow));
        }
        void OnDeleteRequested(const std::vector<int32_t>& inRows) override
        {
            mEvents.push_back("delete " + std::to_string(inRows.size()));
        }
        void OnFavoriteToggled(int32_t inRow, const SBrowserRow& inRecord) override
        {
            mEvents.push_back("star " + std::to_string(inRow) + (inRecord.mFavorite ? " on" : " off"));
        }
        std::vector<std::string> mEvents;
    } mRecorder;
    uitest::SignalRecorder mListener{{"ListDoubleClicked"}, {}};
    PresetTests::TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mController;
    std::unique_ptr<PresetBrowserResultList> mList;
    double mNow = 10000.0;
};

} // namespace

// Each gesture over the 15 presets: the row loaded through the controller, the selection and the
// double-click signals.
TEST(ResultListClicks, GesturesLoadSelectAndSignal)
{
    struct Case
    {
        const char* mName;
        std::function<void(BrowserFixture&)> mGesture;
        int32_t mLoaded; // -1: nothing loaded
        std::vector<int32_t> mSelection;
        size_t mDoubleClicks;
    };
    const auto last = [](BrowserFixture& f) { return f.Last(); };
    const std::vector<Case> cases = {
        {"single click", [](BrowserFixture& f) { f.Release(4); f.Dispatch(); }, 4, {4}, 0},
        {"two releases 300 ms apart",
         [](BrowserFixture& f) {
             f.Release(3);
             f.Release(3, 300.0);
             f.Dispatch();
         },
         3, {3}, 1},
        {"shift range 7 to 3",
         [](BrowserFixture& f) {
             f.Release(7);
             f.Dispatch();
             f.Release(3);
             f.Dispatch(juce::ModifierKeys::shiftModifier);
         },
         7, {3, 4, 5, 6, 7}, 0},
        {"ctrl toggles",
         [](BrowserFixture& f) {
             f.Release(2);
             f.Dispatch();
             f.Release(5);
             f.Dispatch(juce::ModifierKeys::ctrlModifier);
             f.Release(2);
             f.Dispatch(juce::ModifierKeys::ctrlModifier);
         },
         2, {5}, 0},
        {"up at row 0",
         [](BrowserFixture& f) {
             f.Release(0);
             f.Dispatch();
             f.Key(juce::KeyPress::upKey);
         },
         14, {14}, 0},
        {"down at the last row",
         [&](BrowserFixture& f) {
             f.Release(last(f));
             f.Dispatch();
             f.Key(juce::KeyPress::downKey);
         },
         0, {0}, 0},
        {"release below the last row", [](BrowserFixture& f) { f.Release(15); f.Dispatch(); }, -1, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        BrowserFixture f;
        ASSERT_EQ(f.mList->GetRowCount(), 15);
        c.mGesture(f);
        EXPECT_EQ(f.LoadedRow(), c.mLoaded);
        if (c.mLoaded >= 0)
            EXPECT_EQ(f.LoadedPath(), f.mController->GetResultRows()[static_cast<size_t>(c.mLoaded)].mPath);
        EXPECT_EQ(f.mList->GetSelection(), c.mSelection);
        EXPECT_EQ(f.mListener.mEvents.size(), c.mDoubleClicks);
    }
}

// The double click reaches the listeners once, as a double click, 400 ms after the first release.
TEST(ResultListClicks, DoubleClickIsOneDispatch)
{
    BrowserFixture f;
    f.Release(3);
    f.Release(3, 300.0);
    EXPECT_TRUE(f.mList->isTimerRunning(ResultList::kClickTimer));
    f.Dispatch();
    EXPECT_EQ(f.mRecorder.mEvents, (std::vector<std::string>{"double 3"}));
    EXPECT_EQ(f.mListener.mEvents, (std::vector<std::string>{"ListDoubleClicked"}));
}

// A click on the star toggles the favourite without selecting; its edges are not the star.
TEST(ResultListStars, StarClickTogglesTheFavoriteOnly)
{
    BrowserFixture f;
    const int star = f.mList->GetFavoriteX();
    const int rowHeight = f.mList->GetRowHeight();
    ASSERT_FALSE(f.mList->GetRows()[1].mFavorite);
    f.Release(1, 1000.0, star + rowHeight / 2);
    f.Dispatch();
    f.Release(1, 1000.0, star);
    f.Dispatch();
    EXPECT_EQ(f.mRecorder.mEvents, (std::vector<std::string>{"star 1 on", "click 1"}));
    EXPECT_EQ(f.mList->GetSelection(), (std::vector<int32_t>{1}));
}

// Rows replaced between a click and its dispatch (a search, a filter): the stored click on a row the
// new rows do not hold is dropped, and the selection keeps only rows that still exist.
TEST(ResultListRefill, ClickAndSelectionFollowReplacedRows)
{
    BrowserFixture f;
    f.Release(2);
    f.Dispatch();
    f.Release(12, 1000.0, f.mList->GetFavoriteX() + f.mList->GetRowHeight() / 2);
    f.mList->ToggleSelection(11);
    f.mController->SetSearchText("Preset 0");
    f.mController->filterResultList(true, false);
    f.mList->ShowControllerRows();
    ASSERT_EQ(f.mList->GetRowCount(), 10);
    f.Dispatch();
    EXPECT_EQ(f.mRecorder.mEvents, (std::vector<std::string>{"click 2"}));
    EXPECT_EQ(f.mList->GetSelection(), (std::vector<int32_t>{2}));
    // A click whose row the new rows still hold is handled on them.
    f.Release(9);
    f.Dispatch();
    EXPECT_EQ(f.mList->GetSelection(), (std::vector<int32_t>{9}));
}

// Rows refilled between a release and its 400 ms dispatch (the search's timer, the background update):
// the click or the star goes to the preset that was under the pointer, wherever the new rows put it, and
// is dropped when they no longer hold it.
TEST(ResultListRefill, ADelayedClickOrStarKeepsItsPreset)
{
    struct Case
    {
        const char* mName;
        int32_t mRow;
        bool mStar;
        const char* mSearch;
        std::vector<std::string> mEvents;
        const char* mPreset; // loaded or starred; empty: nothing
    };
    const Case cases[] = {
        {"click, rows reversed", 3, false, "", {"click 11"}, "Preset 03"},
        {"star, rows reversed", 1, true, "", {"star 13 on"}, "Preset 01"},
        {"click, preset no longer listed", 3, false, "Preset 1", {}, ""},
        {"star, preset no longer listed", 1, true, "Preset 1", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        BrowserFixture f;
        const int x = c.mStar ? f.mList->GetFavoriteX() + f.mList->GetRowHeight() / 2 : 20;
        f.Release(c.mRow, 1000.0, x);
        f.mController->SetSort(1, true, 2, false);
        f.mController->SetSearchText(c.mSearch);
        f.mController->filterResultList(true, false);
        f.mList->ShowControllerRows();
        f.Dispatch();
        EXPECT_EQ(f.mRecorder.mEvents, c.mEvents);
        const std::string preset = c.mPreset;
        if (!c.mStar)
        {
            const std::string loaded = f.LoadedPath();
            EXPECT_EQ(preset.empty() ? loaded : loaded.substr(loaded.rfind('/') + 1), preset);
        }
        // Only the starred preset became a favourite.
        f.mController->SetSearchText("");
        f.mController->filterResultList(true, false);
        std::vector<std::string> favourites;
        for (const PresetRow& row : f.mController->GetResultRows())
            if (row.mId.mIsFavorite)
                favourites.push_back(row.mId.mName);
        std::sort(favourites.begin(), favourites.end());
        std::vector<std::string> expected = {"Preset 00", "Preset 04", "Preset 08", "Preset 12"};
        if (c.mStar && !preset.empty())
            expected.insert(expected.begin() + 1, preset);
        EXPECT_EQ(favourites, expected);
    }
}

// Row heights and the font at sizes that truncate or are 0 before layout.
TEST(ResultListSizes, RowHeightNeverZeroAndFontWaitsForAWidth)
{
    uitest::EnsureJuceGui();
    struct Size
    {
        int mInitialWidth;
        int mWidth;
        float mDesign;
        int mRowHeight;
    };
    for (const Size& s : std::vector<Size>{{400, 400, 20.0f, 20}, {400, 200, 20.0f, 10}, {1000, 40, 10.0f, 1},
                                           {0, 0, 20.0f, 20}, {400, 0, 20.0f, 20}})
    {
        ResultListAttributes attributes = TestAttributes();
        attributes.mRowHeight = s.mDesign;
        ResultList list("List", attributes, nullptr);
        list.mInitialBounds[2] = s.mInitialWidth;
        list.setSize(s.mWidth, 10);
        EXPECT_EQ(list.GetRowHeight(), s.mRowHeight) << s.mInitialWidth << " " << s.mWidth;
        EXPECT_EQ(list.RowAtY(35), 35 / s.mRowHeight < 1 ? 35 / s.mRowHeight : -1);
    }
    // Loaded hidden (width 0): the font size becomes a ratio of the first real width.
    struct FontProbe : ResultList
    {
        using ResultList::GetRowFont;
        using ResultList::ResultList;
    } hidden("Hidden", TestAttributes(), nullptr);
    hidden.UpdateAfterChildrenLoading();
    juce::Image image(juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g(image);
        hidden.paint(g);
    }
    hidden.setBounds(0, 0, 300, 200);
    juce::Font font;
    ASSERT_TRUE(hidden.GetRowFont(font));
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    hidden.setBounds(0, 0, 600, 200);
    ASSERT_TRUE(hidden.GetRowFont(font));
    EXPECT_FLOAT_EQ(font.getHeight(), 28.0f);
}

// The view rows follow the controller's rows one for one, whatever the sort codes; the second text
// follows the codes.
TEST(ResultListRows, OneViewRowPerControllerRow)
{
    BrowserFixture f;
    const std::vector<std::tuple<int32_t, int32_t, std::string>> cases = {
        {1, 6, "Keys"}, {6, 2, "Keys"}, {1, 3, "Designer 0"}, {5, 1, "Factory"}, {2, 3, "Designer 0"}};
    for (const auto& [primary, secondary, second] : cases)
    {
        f.mController->SetSort(primary, false, secondary, false);
        f.mController->filterResultList(true, false);
        f.mList->ShowControllerRows();
        ASSERT_EQ(f.mList->GetRowCount(), static_cast<int32_t>(f.mController->GetResultRows().size()))
            << primary << " " << secondary;
        const PresetRow& first = f.mController->GetResultRows().front();
        EXPECT_EQ(f.mList->GetRows().front().mName, first.mId.mName);
        if (first.mId.mName == "Preset 00")
            EXPECT_EQ(f.mList->GetRows().front().mSecond, second) << primary << " " << secondary;
        EXPECT_EQ(f.mList->GetRows().front().mFavorite, first.mId.mIsFavorite);
    }
}

// Dragging presets out: the row under the pointer joins the selection as a click would, only for
// the drag; more than 128 selected rows start nothing.
TEST(ResultListDrag, DragsTheRowsAClickWouldSelectAndKeepsTheSelection)
{
    struct Container : juce::Component, juce::DragAndDropContainer
    {
    };
    struct Case
    {
        const char* mName;
        std::vector<int32_t> mSelection;
        int32_t mRow;
        juce::ModifierKeys mModifiers;
        std::vector<int32_t> mDragged;
        std::vector<std::string> mSignals;
    };
    std::vector<int32_t> many(129);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<int32_t>(i);
    const std::vector<Case> cases = {
        {"first row alone", {}, 0, {}, {0}, {"StartDraggingPresetList(1)", "StartDraggingPreset"}},
        {"unselected row", {2, 3, 4}, 8, {}, {8}, {"StartDraggingPresetList(1)", "StartDraggingPreset"}},
        {"selected row", {4, 2, 3}, 3, {}, {2, 3, 4}, {"StartDraggingPresetList(3)"}},
        {"ctrl adds the row", {4, 2}, 9, juce::ModifierKeys::ctrlModifier, {2, 4, 9}, {"StartDraggingPresetList(3)"}},
        {"129 selected", many, 1, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        BrowserFixture f;
        Container container;
        container.addAndMakeVisible(*f.mList);
        uitest::SignalRecorder signals({"StartDraggingPreset", "PresetDropped"}, {"StartDraggingPresetList"});
        signals.Listen(*f.mList, {"StartDraggingPreset", "StartDraggingPresetList", "PresetDropped"});
        f.mList->SetSelection(c.mSelection, false);
        const juce::Point<float> down(30.0f, static_cast<float>(c.mRow * f.mList->GetRowHeight() + 5));
        const juce::Point<float> at = down + juce::Point<float>(0.0f, 8.0f);
        f.mList->mouseDrag(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, c.mModifiers, 0.0f,
                                            0.0f, 0.0f, 0.0f, 0.0f, f.mList.get(), f.mList.get(), juce::Time(), down,
                                            juce::Time(), 1, true));
        EXPECT_EQ(f.mList->GetDragList(), c.mDragged);
        EXPECT_EQ(f.mList->GetSelection(), c.mSelection);
        EXPECT_EQ(signals.mEvents, c.mSignals);
        if (c.mDragged.empty())
            continue;
        f.mList->mouseUp(uitest::EventAt(*f.mList, at.x, at.y));
        EXPECT_EQ(signals.mEvents.back(), "PresetDropped");
        EXPECT_FALSE(f.mList->IsDragging());
        container.removeChildComponent(f.mList.get());
    }
}

// The search fields: the typing delay and what may be typed, and the browser's quick search over a
// small database: what it proposes, how a proposal is applied, the keys that walk the proposals.
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartSearchBar.h"

#include "BrowserTestSupport.h"
#include "BrowserViewRecorders.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using PresetTests::TemporaryFolder;

namespace {

struct SignalCounts
{
    int mChanged = 0;
    std::vector<std::string> mTexts;
};

void Listen(SmartSearchBar& ioBar, SignalCounts& ioCounts)
{
    DUI::SignalSlotEntry changed;
    DUI::SignalSlotEntry text;
    ASSERT_TRUE(ioBar.GetSignal("SearchChanged", changed));
    ASSERT_TRUE(ioBar.GetSignal("SearchChangedString", text));
    boost::any_cast<DUI::SignalVoid*>(changed.mValue)->connect([&ioCounts] { ++ioCounts.mChanged; });
    boost::any_cast<DUI::SignalString*>(text.mValue)->connect(
        [&ioCounts](const std::string& inText) { ioCounts.mTexts.push_back(inText); });
}

} // namespace

// A search field takes typing even when its element does not say "editable" (the browser's does not).
TEST(SmartSearchBar, IsEditableWithoutTheAttribute)
{
    uitest::EnsureJuceGui();
    SmartSearchBar plain("bar", TextBoxAttributes());
    SmartSearchBarPresetBrowser browser("searchbar", TextBoxAttributes(), nullptr, nullptr);
    for (TextBox* bar : {static_cast<TextBox*>(&plain), static_cast<TextBox*>(&browser)})
    {
        EXPECT_TRUE(bar->IsEditable()) << bar->getName();
        EXPECT_TRUE(bar->GetEditor().isEnabled()) << bar->getName();
    }
}

// Each key restarts the delay, so a burst of typing gives one pair of signals once it has passed.
TEST(SmartSearchBar, TypingGivesOnePairOfSignalsAfterTheDelayAndOnlyNameCharactersAreTaken)
{
    uitest::EnsureJuceGui();
    SmartSearchBar bar("bar", TextBoxAttributes());
    SignalCounts counts;
    Listen(bar, counts);
    for (const char* key : {"p", "pi", "pia", "pian", "piano"})
    {
        bar.keyPressed(juce::KeyPress('x'), &bar.GetEditor());
        bar.SetText(key);
        EXPECT_TRUE(bar.isTimerRunning());
        EXPECT_EQ(bar.getTimerInterval(), 250);
        EXPECT_EQ(counts.mChanged, 0);
    }
    bar.timerCallback();
    EXPECT_FALSE(bar.isTimerRunning());
    EXPECT_EQ(counts.mChanged, 1);
    EXPECT_EQ(counts.mTexts, std::vector<std::string>{"piano"});

    // Typed text: 32 characters of the browser's names at most.
    bar.Clear();
    bar.GetEditor().insertTextAtCaret("a/b#c'd");
    EXPECT_EQ(bar.GetEditor().getText().toStdString(), "abc'd");
    bar.GetEditor().insertTextAtCaret(juce::String::repeatedString("x", 40));
    EXPECT_EQ(bar.GetEditor().getText().length(), 32);

    const std::vector<std::pair<std::string, int>> delays = {
        {"<smartsearchbar/>", 250}, {"<smartsearchbar refresh-delay=\"100\"/>", 100},
        {"<smartsearchbar refresh-delay=\" 42ms\"/>", 42}, {"<smartsearchbar refresh-delay=\"soon\"/>", 0}};
    for (const auto& [xml, delay] : delays)
    {
        uitest::XmlFragment fragment(xml);
        EXPECT_EQ(SmartSearchBar::ReadRefreshDelay(fragment.Node()), delay) << xml;
    }
}

// The "ClearSearchBar" slot empties the field and restarts the delay, also on a field already empty.
TEST(SmartSearchBar, TheClearSlotRestartsTheDelay)
{
    uitest::EnsureJuceGui();
    SmartSearchBar bar("bar", TextBoxAttributes());
    SignalCounts counts;
    Listen(bar, counts);
    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(bar.GetSlot("ClearSearchBar", slot));
    const auto clear = boost::any_cast<std::function<void()>>(slot.mValue);
    for (const char* text : {"piano", ""})
    {
        bar.SetText(text);
        bar.timerCallback();
        clear();
        EXPECT_EQ(bar.GetEditor().getText().toStdString(), "") << text;
        EXPECT_TRUE(bar.isTimerRunning()) << text;
        bar.timerCallback();
    }
    EXPECT_EQ(counts.mTexts, (std::vector<std::string>{"piano", "", "", ""}));
}

namespace {

// A browser over a few presets whose types, styles and banks meet the quick search's cases, and a
// GUI tree with the search bar, its popup (result components 300 x 40 in zones 60 high) and a
// result list.
class QuickSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mController = PresetTests::MakeFolderBrowser(mFolder.Path());
        struct Row
        {
            const char* mBank;
            bool mFactory;
            const char* mType;
            const char* mStyle;
        };
        const Row rows[] = {{"Factory", true, "Piano", "Bright"},       {"Factory Two", true, "Pad", "Dark"},
                            {"Factory Three", true, "Piano Pad", "Bright"}, {"Rock'n Roll", true, "AxB", "Warm"},
                            {"My Bank", false, "Keys", "Soft"},          {"Another Bank", false, "Lead", "Bright"}};
        int index = 0;
        for (const Row& row : rows)
        {
            PresetDataId id(row.mBank, "Preset " + std::to_string(index++), row.mType, "Designer");
            id.mIsFactory = row.mFactory;
            id.mStyles = {row.mStyle};
            id.mInstrumentIndex = 28;
            mController->AddOrUpdatePreset(id, mFolder.Path() + "/presets/" + id.mPackName + "/" + id.mName, 1000, true);
        }
        mController->UpdateSmartFilledControllers(false);

        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setBounds(0, 0, 1000, 800);
        Add(*mRoot, "PRL Body", {0, 400, 1000, 400});
        mDialog = new SearchResultDialog("SearchResultDialog", *mController);
        mDialog->setBounds(0, 0, 600, 300);
        mDialog->SetItemColours(juce::Colour(0xff202020u), juce::Colour(0xffc0c0c0u), juce::Colour(0xffffd080u));
        const char* zones[] = {"Instrument", "Type", "Style", "Banks"};
        for (int i = 0; i < 4; ++i)
        {
            // The zones keep their size when the popup's height follows its results ("is-resizing" 0).
            DUI::SmartComponent* zone = Add(*mDialog, std::string(zones[i]) + " Filter Zone", {0, i * 60, 600, 60});
            zone->mRelativeBoundsMode = 0;
            Add(*zone, std::string(zones[i]) + " Filter Result", {0, 10, 300, 40});
        }
        mRoot->RegisterChild(mDialog);
        mDialog->setVisible(false);
        mDialog->UpdateAfterChildrenLoading();
        mBar = std::make_unique<SmartSearchBarPresetBrowser>("searchbar", TextBoxAttributes(), mController.get(),
                                                             mRoot.get());
        mBar->setBounds(20, 20, 400, 30);
        mRoot->addAndMakeVisible(mBar.get());
        mBar->InitAfterAllGUILoaded(nullptr);
    }
    void TearDown() override
    {
        mBar.reset();
        mRoot.reset();
    }

    // A child owned by its parent, as the builder makes them.
    static DUI::SmartComponent* Add(DUI::SmartComponent& ioParent, const std::string& inName,
                                    juce::Rectangle<int> inBounds)
    {
        auto* child = new DUI::SmartComponent(inName);
        child->setBounds(inBounds);
        ioParent.RegisterChild(child);
        child->setVisible(true);
        return child;
    }

    std::vector<std::string> Proposals(SearchResultType inKind) const
    {
        std::vector<std::string> names;
        for (const SearchResultComponent* item : mDialog->GetItems())
            if (item->GetEntry().mKind == inKind)
                names.push_back(item->GetText());
        return names;
    }

    void Type(const std::string& inText)
    {
        mBar->SetText(inText);
    }

    TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mController;
    std::unique_ptr<DUI::SmartComponent> mRoot;
    SearchResultDialog* mDialog = nullptr; // owned by the root
    std::unique_ptr<SmartSearchBarPresetBrowser> mBar;
};

} // namespace

TEST_F(QuickSearch, ProposesTheNamesThatContainTheTextAsTyped)
{
    struct Case
    {
        const char* mText;
        std::vector<std::string> mTypes, mStyles, mUserBanks, mBanks;
    };
    const Case cases[] = {
        // Letter case and blanks are ignored on both sides.
        {"PIANO p", {"Piano Pad"}, {}, {}, {}},
        {"pad", {"Pad", "Piano Pad"}, {}, {}, {}},
        // "_" is no wildcard: "a_b" is not "AxB"; "%" is no wildcard either.
        {"a_b", {}, {}, {}, {}},
        {"%", {}, {}, {}, {}},
        // An apostrophe is searched as typed.
        {"rock'n", {}, {}, {}, {"Rock'n Roll"}},
        // At most two factory banks; user banks are not limited.
        {"bank", {}, {}, {"Another Bank", "My Bank"}, {}},
        {"factory", {}, {}, {}, {"Factory", "Factory Three"}},
        {"bright", {}, {"Bright"}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mText);
        Type(c.mText);
        auto sorted = [](std::vector<std::string> inNames) {
            std::sort(inNames.begin(), inNames.end());
            return inNames;
        };
        EXPECT_EQ(sorted(Proposals(SearchResultType::kType)), c.mTypes);
        EXPECT_EQ(sorted(Proposals(SearchResultType::kStyle)), c.mStyles);
        EXPECT_EQ(sorted(Proposals(SearchResultType::kUserBank)), c.mUserBanks);
        EXPECT_EQ(Proposals(SearchResultType::kBank).size(), c.mBanks.size());
        for (const std::string& bank : Proposals(SearchResultType::kBank))
            EXPECT_NE(bank.find(c.mText[0] == 'r' ? "Rock" : "Factory"), std::string::npos);
        EXPECT_TRUE(Proposals(SearchResultType::kInstrument).empty());
        const bool any = !mDialog->GetItems().empty();
        EXPECT_EQ(mDialog->IsOpen(), any);
        EXPECT_EQ(mDialog->isVisible(), any);
        EXPECT_EQ(mDialog->getHeight(), (60 + 20) * mDialog->GetZonesShown());
        // The popup sits right below the bar.
        if (any)
            EXPECT_EQ(mDialog->getPosition(), juce::Point<int>(20, 50));
    }
    Type("");
    EXPECT_FALSE(mDialog->isVisible());
}

// Down highlights the first proposal, Return applies it: its name is toggled in its filter, the bar
// empties and the search goes out at once; the same result applied again switches its entry off.
TEST_F(QuickSearch, KeysWalkTheProposalsAndReturnAppliesOne)
{
    SignalCounts counts;
    Listen(*mBar, counts);
    Type("pad");
    ASSERT_TRUE(mDialog->IsOpen());
    EXPECT_TRUE(mBar->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &mBar->GetEditor()));
    EXPECT_EQ(mDialog->GetHighlighted(), 0);
    const std::string first = mDialog->GetItems()[0]->GetText();
    EXPECT_TRUE(mBar->keyPressed(juce::KeyPress(juce::KeyPress::rightKey), &mBar->GetEditor()));
    EXPECT_EQ(mDialog->GetHighlighted(), 1);
    EXPECT_TRUE(mBar->keyPressed(juce::KeyPress(juce::KeyPress::leftKey), &mBar->GetEditor()));
    EXPECT_EQ(mDialog->GetHighlighted(), 0);

    EXPECT_FALSE(mBar->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &mBar->GetEditor()));
    const std::set<std::string>& types = mController->GetTypesController().GetSelectedNames();
    EXPECT_EQ(types, std::set<std::string>{first});
    EXPECT_EQ(mBar->GetText(), "");
    EXPECT_FALSE(mDialog->isVisible());
    EXPECT_EQ(counts.mChanged, 1);
    EXPECT_EQ(counts.mTexts, std::vector<std::string>{""});
    ASSERT_EQ(mBar->GetSelectionList()->GetEntries().size(), 1u);
    EXPECT_TRUE(mBar->GetSelectionList()->GetSelected()[0]);

    Type("pad");
    mBar->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &mBar->GetEditor());
    ASSERT_TRUE(mBar->ApplyResultAt(mDialog->GetHighlighted()));
    EXPECT_TRUE(mController->GetTypesController().GetSelectedNames().empty());
    ASSERT_EQ(mBar->GetSelectionList()->GetEntries().size(), 1u);
    EXPECT_FALSE(mBar->GetSelectionList()->GetSelected()[0]);

    // Down past the last zone leaves nothing highlighted: Return applies nothing.
    Type("pad");
    mBar->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &mBar->GetEditor());
    mBar->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &mBar->GetEditor());
    EXPECT_EQ(mDialog->GetHighlighted(), -1);
    EXPECT_FALSE(mBar->ApplyResultAt(mDialog->GetHighlighted()));
    // Escape closes the open popup; without one, keys that are not the bar's go on to the editor.
    EXPECT_TRUE(mBar->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &mBar->GetEditor()));
    EXPECT_FALSE(mDialog->IsOpen());
    EXPECT_FALSE(mBar->keyPressed(juce::KeyPress('a'), &mBar->GetEditor()));
    EXPECT_TRUE(mBar->isTimerRunning());
}

// The popup draws its rows from the top: the Instrument zone, which has no proposals outside the
// preset host, leaves no empty row above the Type zone, and each proposal is drawn whole inside its
// row in the row's own font (not a sliver of an item drawing a giant text over the next rows).
TEST_F(QuickSearch, TheShownRowsStartAtTheTopAndHoldTheirProposalsWhole)
{
    DUI::SmartComponent* typeResult = mDialog->GetChildComponent("Type Filter Result", true);
    ASSERT_NE(typeResult, nullptr);
    typeResult->SetFont(juce::Font(20.0f));
    Type("pad");
    ASSERT_TRUE(mDialog->IsOpen());
    DUI::SmartComponent* typeZone = mDialog->GetChildComponent("Type Filter Zone", true);
    ASSERT_NE(typeZone, nullptr);
    EXPECT_LT(typeZone->getY(), typeZone->getHeight() / 2);
    EXPECT_LE(typeZone->getBottom(), mDialog->getHeight());
    ASSERT_EQ(mDialog->GetItems().size(), 2u);
    const juce::Image image = mDialog->createComponentSnapshot(mDialog->getLocalBounds(), true, 1.0f);
    if (const char* folder = std::getenv("BRISQUEL_TEST_PICTURES"))
    {
        juce::FileOutputStream stream(juce::File(folder).getChildFile("quick-search.png"));
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    for (SearchResultComponent* item : mDialog->GetItems())
    {
        SCOPED_TRACE(item->GetText());
        EXPECT_TRUE(typeResult->getLocalBounds().contains(item->getBounds()));
        EXPECT_NEAR(item->GetEffectiveFont().getHeight(), typeResult->GetEffectiveFont().getHeight(), 0.5f);
        EXPECT_GE(static_cast<float>(item->getHeight()), item->GetEffectiveFont().getHeight());
        const juce::Point<int> centre = mDialog->getLocalPoint(item, item->getLocalBounds().getCentre());
        // The item's own background (not highlighted) a little inside its left edge.
        const juce::Point<int> inside = mDialog->getLocalPoint(item, juce::Point<int>(2, item->getHeight() / 2));
        EXPECT_TRUE(uitest::Near(image.getPixelAt(inside.x, inside.y), juce::Colour(0xff202020u)))
            << image.getPixelAt(inside.x, inside.y).toString() << " at " << centre.toString();
    }
}

namespace {

// The browser view of the sync test: its types grid and the search bar's applied results.
class SearchBrowser : public PresetTests::RecordingBrowserView
{
public:
    explicit SearchBrowser(SearchSelectionList* inList) : mList(inList)
    {
        mTypes.setBounds(0, 0, 300, 20);
    }
    SmartFilledComponent* FindFilterComponent(const std::string& inName) override
    {
        return inName == "Types Filter" ? &mTypes : nullptr;
    }
    SearchSelectionList* GetSearchSelectionList() const override { return mList; }

    SearchSelectionList* mList;
    SmartFilledComponentWidget mTypes{"Types Filter", [] {
                                          SmartFilledAttributes a;
                                          a.mItemHeight = 20;
                                          return a;
                                      }()};
};

} // namespace

// The list of applied results follows the grids: "Keys" applied from the quick search and then
// deselected in the types grid loses its entry; applied again, filter and entry agree; selected in
// the grid, it gets an entry of its own.
TEST_F(QuickSearch, TheAppliedResultsFollowTheFilterSelection)
{
    SearchSelectionList& list = *mBar->GetSelectionList();
    SearchBrowser view(&list);
    mController->SetPresetBrowser(&view);
    view.mTypes.CompleteGui(nullptr);
    SmartFilledController& types = mController->GetTypesController();
    ASSERT_EQ(types.GetComponent(), &view.mTypes);
    mController->filterResultList(true, true);
    const auto applyKeys = [&] {
        Type("keys");
        for (SearchResultComponent* item : mDialog->GetItems())
            if (item->GetEntry().mKind == SearchResultType::kType && item->GetText() == "Keys")
                return mBar->ApplyResult(*item), true;
        return false;
    };
    const auto clickInGrid = [&](const std::string& inName) {
        for (size_t i = 0; FilterItem* item = view.mTypes.GetItem(i); ++i)
            if (item->GetText() == inName)
            {
                item->SetToggleState(!item->GetToggleState());
                view.mTypes.onSmartComponentClicked(item, uitest::EventAt(*item, 2.0f, 2.0f, juce::ModifierKeys()));
                return true;
            }
        return false;
    };
    const auto entries = [&](SearchResultType inKind, const std::string& inName) {
        return std::count_if(list.GetEntries().begin(), list.GetEntries().end(), [&](const SearchFilterEntry& inEntry) {
            return inEntry.mKind == inKind && inEntry.mName == inName;
        });
    };
    list.Toggle(MakeSearchFilterEntry(SearchResultType::kStyle, "Dark", mController.get()));

    ASSERT_TRUE(applyKeys());
    EXPECT_EQ(types.GetSelectedNames(), std::set<std::string>{"Keys"});
    EXPECT_TRUE(list.IsActive(SearchResultType::kType, "Keys"));

    ASSERT_TRUE(clickInGrid("Keys"));
    EXPECT_TRUE(types.GetSelectedNames().empty());
    EXPECT_EQ(entries(SearchResultType::kType, "Keys"), 0) << "deselected in the grid, no longer applied";
    EXPECT_TRUE(list.IsActive(SearchResultType::kStyle, "Dark")) << "other kinds keep their entries";

    ASSERT_TRUE(applyKeys());
    EXPECT_EQ(types.GetSelectedNames(), std::set<std::string>{"Keys"});
    EXPECT_TRUE(list.IsActive(SearchResultType::kType, "Keys"));

    // Chosen in the grid, a name gets its entry (the single-selection grid replaced "Keys").
    ASSERT_TRUE(clickInGrid("Lead"));
    EXPECT_EQ(types.GetSelectedNames(), std::set<std::string>{"Lead"});
    EXPECT_EQ(entries(SearchResultType::kType, "Keys"), 0);
    EXPECT_TRUE(list.IsActive(SearchResultType::kType, "Lead"));
    mController->ClearViews();
    EXPECT_THROW(MakeSearchFilterEntry(static_cast<SearchResultType>(7), "x", nullptr), std::runtime_error);
}

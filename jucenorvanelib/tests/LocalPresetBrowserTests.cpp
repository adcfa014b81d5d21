// The local preset combo browser: its menu (entries, ids, current entry, Save only on a user
// preset), loading and its failure, the delete mark and its confirmation (by name), Save As with
// the name checks, the disabled state, the shown name and the controlled target.
#include "ControlTestSupport.h"
#include "LocalPresetTestSupport.h"
#include "MessagePopupTestSupport.h"

#include "DeclarativeUI/ViewRenderState.h"
#include "GUIActions/presets/LocalPresetManager.h"
#include "LayoutTestSupport.h"
#include "NFont.h"
#include "PeerEvents.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"
#include "widgets/localpresets/LocalPresetComboboxBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using presettest::PresetText;
using presettest::WriteText;

namespace {

// One menu item reduced to what the tests compare. mCustom is true when the item carries its own
// component, as the preset entries do; Save, Save As and the custom item are plain text items.
struct MenuEntry
{
    int mId;
    std::string mText;
    bool mEnabled;
    bool mCustom;
    bool operator==(const MenuEntry& inOther) const
    {
        return mId == inOther.mId && mText == inOther.mText && mEnabled == inOther.mEnabled &&
               mCustom == inOther.mCustom;
    }
};
std::ostream& operator<<(std::ostream& ioStream, const MenuEntry& inEntry)
{
    return ioStream << inEntry.mId << ":" << inEntry.mText << (inEntry.mEnabled ? "" : "(off)")
                    << (inEntry.mCustom ? "*" : "");
}

// A browser of target 0 (p1 a value, p3 its name) over <temp>/res/eq/Factory and <temp>/user,
// with the GUI's message popup and the save panel; menus are recorded instead of shown.
struct Rig
{
    // Builds the parts in the order they depend on each other: bank and context, popup and save
    // panel, browser, then the manager that names the browser as its handler. The preset folders
    // are still empty at the end; tests add files later, and opening the menu picks them up.
    explicit Rig(const std::string& inBrowserAttributes = "show-save='1' show-preset-name='1'",
                 const std::string& inBlockAttributes = "preset-name-param='p3'")
    {
        uitest::EnsureJuceGui();
        mContext = wiringtest::MakeContext(mBank);
        mContext.mResourcesFolder = mTemp.Path() + "/res";
        mBank.mData = {3};
        mBank.mParams[1].mValue = 0.5f;
        mBank.mParams[3].mBytes.assign(64, 0);
        mRoot.setSize(600, 400);
        mPopup = popuptest::AddMessagePopup(mRoot);
        mPopup->setVisible(false);
        mSavePanel = new DUI::SmartComponent("LocalPresetSavePopup");
        mRoot.RegisterChild(mSavePanel);
        mEditor = ui::TextBox::Create(Xml("<textbox editable='1'/>"), "Save LocalPreset Name Editor", mContext);
        mSavePanel->RegisterChild(mEditor);
        mOk = new ui::Button("LocalPreset Save Buttons Ok", false);
        mCancel = new ui::Button("LocalPreset Save Buttons Cancel", false);
        mSavePanel->RegisterChild(mOk);
        mSavePanel->RegisterChild(mCancel);
        mSavePanel->setVisible(false);

        mBrowser = ui::LocalPresetComboboxBrowser::Create(Xml("<b " + inBrowserAttributes + "/>"), "browser", mContext);
        mBrowser->setBounds(0, 0, 200, 24);
        mRoot.RegisterChild(mBrowser);
        // The manager's element below names its handler 'browser', so the context has to know the
        // browser under that name before the manager is created.
        mContext.mComponents["browser"] = mBrowser;
        // The copied menu shares its custom components with the browser's menu, so a press on a
        // recorded entry reaches the very object the browser made. The kept callback lets a test
        // answer as the menu would.
        mBrowser->SetMenuLauncher([this](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options&,
                                         std::function<void(int)> inOnResult) {
            mMenu = inMenu;
            mOnResult = std::move(inOnResult);
            ++mMenus;
        });
        mManager.reset(ui::LocalPresetManager::Create(
            Xml("<localpresetmanager extension='eqp' path='eq' handler='browser'><controlled-block " +
                inBlockAttributes + "><controlled param='p1'/></controlled-block></localpresetmanager>"),
            "lpm", mContext));
        mManager->SetUserFolder(UserFolder());
        mBrowser->UpdateAfterChildrenLoading();
        mBrowser->SetCompanions(mPopup, mSavePanel, mEditor, mOk, mCancel);
        mBrowser->RefreshPresetList(false);
    }
    ~Rig()
    {
        // The manager goes before the recorded menu and callback, and while its handler, the
        // browser, still exists in mRoot.
        mManager.reset();
    }
    rapidxml::xml_node<char>* Xml(const std::string& inText)
    {
        // Each fragment is kept for the rig's lifetime, and held by pointer so that nodes handed
        // out earlier stay valid when the vector grows.
        mXml.push_back(std::make_unique<uitest::XmlFragment>(inText));
        return mXml.back()->Node();
    }
    std::string FactoryFolder() const { return mTemp.Path() + "/res/eq/Factory/"; }
    std::string UserFolder() const { return mTemp.Path() + "/user/"; }
    // Writes a preset of one parameter. Its id 0 is the place in the controlled block, where p1
    // stands first, so loading sets mParams[1]. The flag goes into the file and is independent of
    // the folder, which lets a test put a Factory preset among the user's.
    void AddPreset(const std::string& inPath, float inValue, const std::string& inFlag = "User")
    {
        WriteText(inPath, PresetText("\t<param id=\"0\" value=\"" + std::to_string(inValue) + "\"/>\n", 1, inFlag));
    }
    // Each click that opens a menu replaces mMenu, so item pointers taken before it must be
    // fetched again.
    void Click() { mBrowser->mouseDown(uitest::EventAt(*mBrowser, 5.0f, 5.0f)); }
    // The entries of the last menu, separators and headers left out.
    std::vector<MenuEntry> Entries() const
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it(mMenu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.isSeparator || item.isSectionHeader)
                continue;
            entries.push_back({item.itemID, item.text.toStdString(), item.isEnabled, item.customComponent != nullptr});
        }
        return entries;
    }
    // Finds a preset entry by its text; null for plain items such as Save, which have no component
    // of this type. The recorded menu keeps the result alive.
    ui::LocalPresetPopupItem* Item(const std::string& inText) const
    {
        for (juce::PopupMenu::MenuItemIterator it(mMenu); it.next();)
            if (auto* item = dynamic_cast<ui::LocalPresetPopupItem*>(it.getItem().customComponent.get()))
                if (item->GetText() == inText)
                    return item;
        return nullptr;
    }
    // Presses the entry at a fraction of its width, then the menu returns its id.
    void Choose(const std::string& inText, float inAt = 0.5f)
    {
        Click();
        ui::LocalPresetPopupItem* item = Item(inText);
        ASSERT_NE(item, nullptr) << inText;
        // The menu is never on screen, so nothing has laid the entry out; a width of 200 turns a
        // fraction into a position, 0.86 into x = 172.
        item->setSize(200, 20);
        item->mouseDown(uitest::EventAt(*item, 200.0f * inAt, 10.0f));
        int id = 0;
        for (const MenuEntry& entry : Entries())
            if (entry.mText == inText)
                id = entry.mId;
        // The press comes before the result because its position decides whether the returned id
        // means load or delete.
        mOnResult(id);
    }
    // Presses one entry at a fraction of its width and releases on another: the menu returns the
    // id of the entry released on.
    void PressThenChoose(const std::string& inPressed, float inAt, const std::string& inChosen)
    {
        Click();
        ui::LocalPresetPopupItem* item = Item(inPressed);
        ASSERT_NE(item, nullptr) << inPressed;
        item->setSize(200, 20);
        item->mouseDown(uitest::EventAt(*item, 200.0f * inAt, 10.0f));
        for (const MenuEntry& entry : Entries())
            if (entry.mText == inChosen)
                return mOnResult(entry.mId);
        ADD_FAILURE() << "no entry " << inChosen;
    }
    // Returns the id without any press, so a preset chosen this way loads and the delete mark
    // plays no part. It also reaches the plain items, which Choose cannot find.
    void ChooseItem(const std::string& inText)
    {
        Click();
        for (const MenuEntry& entry : Entries())
            if (entry.mText == inText)
                return mOnResult(entry.mId);
        ADD_FAILURE() << "no entry " << inText;
    }
    bool PopupShown() const { return mPopup->isVisible(); }

    // Destruction runs from the last member up, so the folder, bank, context and XML outlive the
    // widgets in mRoot.
    presettest::TemporaryFolder mTemp;
    presettest::Bank mBank;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<uitest::XmlFragment>> mXml;
    DUI::SmartComponent mRoot{"root"};
    ui::MessagePopup* mPopup = nullptr;
    DUI::SmartComponent* mSavePanel = nullptr;
    ui::TextBox* mEditor = nullptr;
    ui::Button* mOk = nullptr;
    ui::Button* mCancel = nullptr;
    ui::LocalPresetComboboxBrowser* mBrowser = nullptr;
    std::unique_ptr<ui::LocalPresetManager> mManager;
    juce::PopupMenu mMenu;
    std::function<void(int)> mOnResult;
    int mMenus = 0;
};

} // namespace

// Ids count on from 1 through presets and commands, so a preset's id is its index plus one. B is
// written before A to show that the list is sorted. Save is off at first because no preset is
// current.
TEST(LocalPresetBrowser, TheMenuListsFactoryThenUserPresetsWithSaveOnlyForAUserPreset)
{
    Rig rig("show-save='1' show-preset-name='1' custom-item='More'");
    rig.AddPreset(rig.FactoryFolder() + "B.eqp", 0.2f, "Factory");
    rig.AddPreset(rig.FactoryFolder() + "A.eqp", 0.1f, "Factory");
    rig.AddPreset(rig.UserFolder() + "Mine.eqp", 0.3f);
    rig.Click();
    EXPECT_EQ(rig.Entries(), (std::vector<MenuEntry>{{1, "A", true, true},
                                                     {2, "B", true, true},
                                                     {3, "Mine", true, true},
                                                     {4, "Save", false, false},
                                                     {5, "Save As", true, false},
                                                     {6, "More", true, false}}));
    EXPECT_FALSE(rig.Item("A")->IsDeletable());
    EXPECT_TRUE(rig.Item("Mine")->IsDeletable());

    rig.ChooseItem("Mine");
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.3f);
    EXPECT_EQ(rig.mBrowser->GetShownText(), "Mine");
    EXPECT_EQ(rig.mBrowser->GetCurrentIndex(), 2);
    rig.Click();
    EXPECT_TRUE(rig.Entries()[3].mEnabled); // Save, now on a user preset
    EXPECT_TRUE(rig.Item("Mine")->IsCurrent());
    EXPECT_FALSE(rig.Item("A")->IsCurrent());

    // Save writes the current user preset again.
    rig.mBank.mParams[1].mValue = 0.7f;
    // Entry 4 is Save, answered through the callback of the last click. The value is then cleared,
    // so the 0.7 after the reload has to come from the file.
    rig.mOnResult(4);
    rig.mBank.mParams[1].mValue = 0.0f;
    EXPECT_TRUE(rig.mManager->LoadPreset(2, 0));
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.7f);

    layouttest::SignalLog log;
    log.Listen(*rig.mBrowser, "CustomItemClicked", false);
    rig.ChooseItem("More");
    EXPECT_EQ(log.mEvents, std::vector<std::string>{"CustomItemClicked"});
}

// A file that does not load (inconsistent, truncated, nested too deeply, not XML) keeps the shown
// preset and shows the error.
TEST(LocalPresetBrowser, AFailedLoadKeepsTheNameAndShowsTheError)
{
    std::string deep = "<rootnode>";
    for (int level = 0; level < 20000; ++level)
        deep += "<a>";
    // The first text announces two parameters and has none; the second stops after 70 characters.
    // The last needs its explicit length of 19, as it holds a zero byte that would end a plain C
    // string, and its literal is split because the E after \x7f would be read as one more hex
    // digit.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"counts differ", PresetText("", 2)},
        {"truncated", PresetText("\t<param id=\"0\" value=\"0.5\"/>\n", 1).substr(0, 70)},
        {"nested too deeply", deep},
        {"not XML", std::string("\x7f" "ELF\x02\x01<<>>&&\0binary", 19)},
    };
    for (const auto& [label, text] : cases)
    {
        SCOPED_TRACE(label);
        Rig rig;
        rig.AddPreset(rig.UserFolder() + "Good.eqp", 0.3f);
        WriteText(rig.UserFolder() + "Bad.eqp", text);
        rig.ChooseItem("Good");
        rig.ChooseItem("Bad");
        EXPECT_EQ(rig.mBrowser->GetShownText(), "Good");
        EXPECT_EQ(rig.mBrowser->GetCurrentIndex(), 1);
        EXPECT_TRUE(rig.PopupShown());
        EXPECT_EQ(popuptest::Shown(*rig.mPopup), "Error | Corrupted file.");
    }
}

TEST(LocalPresetBrowser, TheDeleteMarkAsksAndRemovesThatPresetOnly)
{
    Rig rig;
    rig.AddPreset(rig.UserFolder() + "Mine.eqp", 0.3f);
    rig.AddPreset(rig.UserFolder() + "Other.eqp", 0.4f);
    // Left of the mark: the preset loads.
    rig.Choose("Other", 0.84f);
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.4f);
    EXPECT_FALSE(rig.PopupShown());

    // x = 172 of 200 hits the mark while 168 above missed it, so the press area starts a little
    // before the glyph's box at 88 %. Mine's 0.3 must not be loaded: the press asks and does
    // nothing more.
    rig.Choose("Mine", 0.86f);
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.4f);
    ASSERT_TRUE(rig.PopupShown());
    EXPECT_EQ(popuptest::Shown(*rig.mPopup), "Delete Preset | Are you sure you want to remove this preset ?");
    // The list changes before the answer: the confirmation still removes "Mine".
    rig.AddPreset(rig.UserFolder() + "Aaa.eqp", 0.5f);
    popuptest::Answer(*rig.mPopup, 0);
    EXPECT_FALSE(fs::exists(rig.UserFolder() + "Mine.eqp"));
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Aaa.eqp"));
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Other.eqp"));

    // A press on a delete mark released on another entry asks to delete neither: that entry loads.
    rig.PressThenChoose("Other", 0.95f, "Aaa");
    EXPECT_FALSE(rig.PopupShown());
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.5f);
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Aaa.eqp"));
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Other.eqp"));

    // A refused deletion shows its error once the confirmation has closed.
    rig.AddPreset(rig.UserFolder() + "Locked.eqp", 0.5f, "Factory");
    rig.Choose("Locked", 0.95f);
    popuptest::Answer(*rig.mPopup, 0);
    // The error comes through the message loop, which runs in slices of 50 ms for up to 5 seconds
    // and stops as soon as the popup shows.
    for (int i = 0; i < 100 && !rig.PopupShown(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ASSERT_TRUE(rig.PopupShown());
    EXPECT_EQ(popuptest::Shown(*rig.mPopup), "Error | Removing factory presets is not allowed.");
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Locked.eqp"));
}

TEST(LocalPresetBrowser, SaveAsChecksTheName)
{
    struct Case
    {
        const char* mName;
        const char* mShown; // the error, or the preset name shown
    };
    // The cases share one rig and run in order. "../x" would land in the folder above the user's,
    // which the check for x.eqp after the loop rules out. New is saved last and sorts after Mine,
    // so the final index is 1.
    const Case cases[] = {
        {"Mine", "Error | Preset already existing. Please choose another name."},
        {"../x", "Error | Could not create file."},
        {"New", "New"},
    };
    Rig rig;
    rig.AddPreset(rig.UserFolder() + "Mine.eqp", 0.3f);
    for (const Case& c : cases)
    {
        rig.mPopup->setVisible(false);
        rig.ChooseItem("Save As");
        EXPECT_TRUE(rig.mSavePanel->isVisible()) << c.mName;
        rig.mEditor->SetTextAndCaret(c.mName);
        rig.mBrowser->onSmartComponentClicked(rig.mOk, uitest::EventAt(*rig.mOk, 1.0f, 1.0f));
        EXPECT_FALSE(rig.mSavePanel->isVisible()) << c.mName;
        // Without a popup the shown name is compared instead, so an error that fails to appear
        // still fails the test: the name is not the error text.
        if (rig.PopupShown())
            EXPECT_EQ(popuptest::Shown(*rig.mPopup), c.mShown) << c.mName;
        else
            EXPECT_EQ(rig.mBrowser->GetShownText(), c.mShown) << c.mName;
    }
    EXPECT_FALSE(fs::exists(rig.mTemp.Path() + "/x.eqp"));
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "New.eqp"));
    EXPECT_EQ(rig.mBrowser->GetCurrentIndex(), 1);

    // Cancel closes the panel and saves nothing.
    rig.ChooseItem("Save As");
    rig.mEditor->SetTextAndCaret("Never");
    rig.mBrowser->onSmartComponentClicked(rig.mCancel, uitest::EventAt(*rig.mCancel, 1.0f, 1.0f));
    EXPECT_FALSE(rig.mSavePanel->isVisible());
    EXPECT_FALSE(fs::exists(rig.UserFolder() + "Never.eqp"));
}

// In a window: "Save As" puts the keyboard focus in the name field, so the name is typed at once,
// and Return answers like Ok.
TEST(LocalPresetBrowserDisplay, SaveAsTakesTheTypedNameAndReturnSavesIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Rig rig;
    rig.mSavePanel->setBounds(0, 40, 300, 100);
    rig.mEditor->setBounds(10, 10, 200, 24);
    rig.mEditor->UpdateAfterChildrenLoading();
    uitest::ShowOnDesktop(rig.mRoot, 600, 400);
    rig.mRoot.toFront(true);
    // Focus changes arrive through the message loop, so the condition is polled for up to 200
    // slices of 50 ms, about 10 seconds. The result is the condition's last state.
    const auto runUntil = [](const std::function<bool()>& inCondition) {
        for (int wait = 0; wait < 200 && !inCondition(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return inCondition();
    };
    ASSERT_TRUE(runUntil([&] { return rig.mRoot.getPeer() && rig.mRoot.getPeer()->isFocused(); }))
        << "the window got no focus";

    rig.ChooseItem("Save As");
    ASSERT_TRUE(rig.mSavePanel->isVisible());
    EXPECT_TRUE(runUntil([&] { return rig.mEditor->GetEditor().hasKeyboardFocus(false); }))
        << "the name field needs a click first";
    // The keys enter at the window's peer, as from the system, and go to whatever has the focus.
    // The text character in each KeyPress is what a text field inserts.
    testsupport::PeerEvents events(rig.mRoot);
    juce::ComponentPeer* peer = events.Peer();
    for (const char c : std::string("Typed"))
        peer->handleKeyPress(juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    runUntil([&] { return !rig.mSavePanel->isVisible(); });
    EXPECT_FALSE(rig.mSavePanel->isVisible()) << "Return left the panel open";
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Typed.eqp"));
    EXPECT_EQ(rig.mBrowser->GetShownText(), "Typed");
    rig.mRoot.removeFromDesktop();
}

TEST(LocalPresetBrowser, DisabledBrowserOpensNothing)
{
    Rig rig;
    rig.mBrowser->setEnabled(false);
    // Click calls mouseDown itself, past JUCE's own filter for disabled components, so the browser
    // has to check its state. The second half shows that the same click opens a menu once enabled.
    rig.Click();
    EXPECT_EQ(rig.mMenus, 0);
    rig.mBrowser->setEnabled(true);
    rig.Click();
    EXPECT_EQ(rig.mMenus, 1);
}

TEST(LocalPresetBrowser, TheShownName)
{
    Rig rig;
    EXPECT_EQ(rig.mBrowser->GetShownText(), "None");
    const std::string longName = "An Extremely Long Preset Name For A Small Box";
    rig.AddPreset(rig.UserFolder() + longName + ".eqp", 0.3f);
    rig.ChooseItem(longName);
    const std::string shown = rig.mBrowser->GetShownText();
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // rfind with start 0 can match at the front alone, so this checks that what precedes the dots
    // is the beginning of the name.
    EXPECT_EQ(longName.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
    EXPECT_LE(rig.mBrowser->GetEffectiveFont().getStringWidthFloat(shown), 0.9f * 200.0f);

    // Another origin names the preset: the browser follows.
    rig.mBank.ChangeData(3, {'F', 'l', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(rig.mBrowser->GetShownText(), "Flat");
    EXPECT_EQ(rig.mBrowser->GetCurrentIndex(), -1);

    layouttest::CallSlot<void()>(*rig.mBrowser, "UnselectPreset");
    EXPECT_EQ(rig.mBrowser->GetShownText(), "None");
}

// The previous and next steps of the manager show the loaded preset's name in the browser, with or
// without a parameter that keeps the name.
TEST(LocalPresetBrowser, TheStepsShowTheLoadedName)
{
    for (const std::string block : {"preset-name-param='p3'", ""})
    {
        Rig rig("show-preset-name='1'", block);
        rig.AddPreset(rig.UserFolder() + "Bright.eqp", 0.2f);
        rig.AddPreset(rig.UserFolder() + "Warm.eqp", 0.3f);
        // No menu is opened here, so the new files are read by hand: first into the manager's
        // list, then into the browser's.
        rig.mManager->UpdatePresetList();
        rig.mBrowser->RefreshPresetList(false);
        // Bright is 0 and Warm is 1. The first LoadNext gives Warm, so with nothing loaded the
        // stepping counts from 0; the second wraps past the end to Bright, and LoadPrevious wraps
        // back to Warm.
        const struct
        {
            const char* mSlot;
            const char* mShown;
        } steps[] = {{"LoadNext", "Warm"}, {"LoadNext", "Bright"}, {"LoadPrevious", "Warm"}};
        for (const auto& step : steps)
        {
            layouttest::CallSlot<void()>(*rig.mManager, step.mSlot);
            EXPECT_EQ(rig.mBrowser->GetShownText(), step.mShown) << block << " " << step.mSlot;
        }
        EXPECT_EQ(rig.mBrowser->GetCurrentIndex(), 1) << block;
    }
}

TEST(LocalPresetBrowser, TheControlledBrowserFollowsItsParameter)
{
    presettest::Bank bank;
    bank.mParams[4].mItems = 4;
    DUI::UIBuilderContext context = wiringtest::MakeContext(bank);
    uitest::XmlFragment xml("<b param='p4' target-id-offset='1'/>");
    std::unique_ptr<ui::LocalPresetComboboxBrowserControlled> browser(
        ui::LocalPresetComboboxBrowserControlled::Create(xml.Node(), "b", context));
    // The target is the item less the offset, held at 0: item 3 gives 2, and items 0 and 1 both
    // give 0.
    for (const auto& [item, target] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 2}})
    {
        // Each value lies just above its item's lower edge: item 2 is 0.51, and 0.51 * 4 = 2.04
        // falls to 2. The 0.01 keeps rounding from slipping to the item below.
        bank.Change(4, static_cast<float>(item) / 4.0f + 0.01f);
        EXPECT_EQ(browser->GetTargetId(), target) << item;
    }
    uitest::XmlFragment continuous("<b param='p5'/>");
    EXPECT_EQ(wiringtest::BuildError([&] {
                  delete ui::LocalPresetComboboxBrowserControlled::Create(continuous.Node(), "c", context);
              }),
              "Local Preset Combo Browser Controlled: parameter must be discrete.");
}

// An entry keeps 50 pixels of the browser's scale beside its text; a user preset's delete mark is
// the icon font's close glyph (U+E905) at three quarters of the entry's height, centred in the
// tenth of the width that starts at 88 %.
TEST(LocalPresetBrowser, TheEntriesFollowTheScaleAndTheDeleteMarkIsTheIconGlyph)
{
    controltest::InstallIconFont();
    Rig rig;
    rig.AddPreset(rig.UserFolder() + "Mine.eqp", 0.3f);
    const auto idealWidth = [&](float inScale) {
        DUI::ViewRenderState state;
        state.mScale = inScale;
        rig.mBrowser->SetRenderState(&state);
        rig.Click();
        // The state is a local, so the browser lets go of it before the lambda returns. The width
        // is asked for after that and still follows the scale, so the entry took the scale when
        // the menu was built.
        rig.mBrowser->SetRenderState(nullptr);
        int width = 0;
        int height = 0;
        ui::LocalPresetPopupItem* item = rig.Item("Mine");
        if (item == nullptr)
            return -1;
        item->getIdealSize(width, height);
        return width;
    };
    const int plain = idealWidth(1.0f);
    ASSERT_GT(plain, 50);
    // Just the 50 pixel margin scales, not the text: 50 * 1.5 = 75 is 25 more than at scale 1, and
    // 50 * 2 = 100 is 50 more.
    EXPECT_EQ(idealWidth(1.5f), plain + 25);
    EXPECT_EQ(idealWidth(2.0f), plain + 50);

    rig.Click();
    ui::LocalPresetPopupItem* item = rig.Item("Mine");
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->IsCurrent());
    constexpr int kWidth = 200;
    constexpr int kHeight = 20;
    item->setSize(kWidth, kHeight);
    juce::Image painted(juce::Image::ARGB, kWidth, kHeight, true);
    {
        juce::Graphics g(painted);
        item->paint(g);
    }
    // The glyph as the icon font draws it in that box.
    juce::Image glyph(juce::Image::ARGB, kWidth, kHeight, true);
    {
        juce::Graphics g(glyph);
        g.setColour(juce::Colours::white);
        g.setFont(ui::NFont::GetInstance()->GetFont("Norvane.ttf").withHeight(0.75f * kHeight));
        g.drawText(juce::String::fromUTF8("\xee\xa4\x85"), kWidth * 88 / 100, 0, kWidth / 10, kHeight,
                   juce::Justification::centred, false);
    }
    int ink = 0;
    int differing = 0;
    // Starts at x = 170 to leave the entry's text out, and compares alpha alone, so the colour of
    // the mark does not matter.
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth * 85 / 100; x < kWidth; ++x)
        {
            const int expected = glyph.getPixelAt(x, y).getAlpha();
            ink += expected > 128 ? 1 : 0;
            differing += std::abs(painted.getPixelAt(x, y).getAlpha() - expected) > 64 ? 1 : 0;
        }
    // Two blank images would agree as well, so the reference has to hold more than 20 solid
    // pixels. A difference of up to 64 in alpha passes as edge smoothing, and two pixels may
    // exceed it.
    EXPECT_GT(ink, 20);
    EXPECT_LE(differing, 2) << "of " << ink << " inked pixels";
}

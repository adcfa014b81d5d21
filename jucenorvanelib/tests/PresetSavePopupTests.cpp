// The save popup built from GUI XML over a browser with a real database: filling it from a preset,
// the checks of Ok (missing fields, reserved and refused names, a case-only clash), the question
// before replacing a preset, and what the owner hears through its listener.
#include "BrowserTestSupport.h"
#include "FactoryTestSupport.h"
#include "LogCapture.h"
#include "MessagePopupTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "SavePopupTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "CException.h"
#include "Params/InstrumentIds.h"
#include "Preset/PresetFile.h"
#include "Preset/SavePopupListener.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "Resources.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;
using PresetManagerTests::TestManager;
using PresetTests::TemporaryFolder;

namespace {

// The ids built below carry this instrument, and the slot title and the folder of the case-clash
// test are derived from it as well.
constexpr int32_t kInstrument = 28;

// Stands in for the popup's owner. It copies the ids it is handed, so a test can read them after
// the popup has closed, and it counts the closings, so that a second report would show.
struct RecordingOwner : SavePopupListener
{
    void PopupSaveOk(const PresetDataId& inIdentity) override { mSaved.push_back(inIdentity); }
    void PopupClosed() override { ++mClosed; }
    std::vector<PresetDataId> mSaved;
    int mClosed = 0;
};

// The popup's components wrapped in a complete document. SetUp builds from it as it is, while
// EveryChildIsMandatory breaks a copy of it.
const std::string kGui = std::string("<rootnode><components>") + popuptest::kSavePopupComponents +
                        "</components></rootnode>";

// A user folder with its presets folder and database: a user preset "Piano One" in "My Bank" and a
// factory preset "Grand" in "Concert"; the GUI above built over it.
class SavePopupTest : public ::testing::Test
{
protected:
    // The presets go into the database before the GUI is built. When an ASSERT fails here,
    // GoogleTest skips the test body but still runs TearDown.
    void SetUp() override
    {
        mManager.SetPresetsFolder(GetPresetsFolder());
        // The release gives up the unique_ptr's ownership, and the manager takes the controller
        // over on the next line. The plain pointer kept here must therefore not be deleted.
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path()).release();
        mManager.SetPresetBrowserController(mBrowser);
        AddPreset(Id("Piano One", "My Bank", false));
        AddPreset(Id("Grand", "Concert", true));

        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setBounds(0, 0, 1000, 700);
        mBuilder = std::make_unique<factorytest::TestBuilder>(mRoot.get(), 0, &mManager);
        const std::string path = mFolder.Path() + "/save_gui.xml";
        // The stream is a temporary that is destroyed at the end of this statement, so the XML is
        // flushed and closed before BuildUI reads it.
        std::ofstream(path) << kGui;
        ASSERT_TRUE(mBuilder->BuildUI(path, "", false)) << mBuilder->GetLastError();
        // The cast gives null both when the name is not found and when the component is of another
        // class. The assertions below stop in either case, before a test can use the pointer.
        mPopup = dynamic_cast<PresetSavePopup*>(mBuilder->FindComponent("PresetSavePopup"));
        mMessage = dynamic_cast<MessagePopup*>(mBuilder->FindComponent("MessagePopup"));
        ASSERT_NE(mPopup, nullptr);
        ASSERT_NE(mMessage, nullptr);
    }
    void TearDown() override
    {
        // The root goes while the builder is still alive. Left to the members' destructors the
        // order would be the reverse, since mBuilder is declared after mRoot. Resetting a null
        // pointer does nothing, so this also holds after a SetUp that stopped early.
        mRoot.reset();
        mBuilder.reset();
    }

    static PresetDataId Id(const std::string& inName, const std::string& inBank, bool inFactory)
    {
        // The constructor takes the bank before the name, the other way round from this helper.
        // Type "Keys" and author "Ann" are fixed, and the tests expect to see them in the fields.
        PresetDataId id(inBank, inName, "Keys", "Ann");
        id.mInstrumentIndex = kInstrument;
        id.mIsFactory = inFactory;
        return id;
    }
    void AddPreset(const PresetDataId& inId)
    {
        // "Piano One" in "My Bank" gets a path ending in /presets/My Bank/Piano One. It has no
        // instrument folder, unlike the path the case-clash test builds.
        mBrowser->AddOrUpdatePreset(inId, mFolder.Path() + "/presets/" + inId.mPackName + "/" + inId.mName, 1000, true);
    }
    // Opening takes two calls: the first hands over preset, owner and slot, the second is the
    // overload that takes a string. With slot 0 the title stays plain "Save As".
    void OpenWith(const PresetDataId& inId, int32_t inSlot = 0)
    {
        mPopup->Open(inId, &mOwner, inSlot);
        mPopup->Open("");
    }
    void Type(TextBox* inBox, const std::string& inText) { inBox->SetText(inText); }
    // Calls the popup's click handler directly, with an event placed inside the component. No
    // mouse event travels through the component tree, so position and overlap do not matter.
    void Click(DUI::SmartComponent* inComponent)
    {
        mPopup->onSmartComponentClicked(inComponent, uitest::EventAt(*inComponent, 1.0f, 1.0f));
    }
    // For the overwrite questions button 0 agrees and button 1 declines. For a plain refusal,
    // button 0 just dismisses the message.
    void Answer(int inButton) { popuptest::Answer(*mMessage, inButton); }
    std::string Shown() const { return popuptest::Shown(*mMessage); }

    PresetTests::GuiUserFolder mFolder;
    TestManager mManager;
    PresetBrowserController* mBrowser = nullptr; // owned by the manager
    std::unique_ptr<DUI::SmartComponent> mRoot;
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    PresetSavePopup* mPopup = nullptr;
    MessagePopup* mMessage = nullptr;
    RecordingOwner mOwner;
};

} // namespace

TEST_F(SavePopupTest, OpeningFillsTheFieldsFromThePreset)
{
    PresetDataId id = Id("Piano One", "My Bank", false);
    id.mComment = "soft";
    // Given in reverse alphabetical order on purpose of the check below, which expects "Dark"
    // before "Soft".
    id.mStyles = {"Soft", "Dark"};
    OpenWith(id);
    EXPECT_EQ(mPopup->GetCharacteristics()->GetSelectedNames(), (std::vector<std::string>{"Dark", "Soft"}));
    // Counts the visible items that read " + ". There must be exactly one beside the chosen
    // styles, neither none nor one per opening or style.
    int addItems = 0;
    for (std::size_t i = 0; i < mPopup->GetCharacteristics()->GetVisibleCount(); ++i)
        addItems += mPopup->GetCharacteristics()->GetItem(i)->GetText() == " + " ? 1 : 0;
    EXPECT_EQ(addItems, 1);
    EXPECT_TRUE(mPopup->isVisible());
    EXPECT_EQ(mPopup->GetTitle()->GetText(), "Save As");
    EXPECT_EQ(mPopup->GetNameEditor()->GetText(), "Piano One");
    EXPECT_EQ(mPopup->GetAuthorEditor()->GetText(), "Ann");
    EXPECT_EQ(mPopup->GetPackSelector()->GetTextBox()->GetText(), "My Bank");
    EXPECT_EQ(mPopup->GetTypeSelector()->GetTextBox()->GetText(), "Keys");
    EXPECT_EQ(mPopup->GetCommentEditor()->GetText(), "soft");
    EXPECT_TRUE(mPopup->isTimerRunning());
    // The tick is called by hand, so the test neither waits nor needs a message loop. One tick is
    // enough to stop the timer.
    mPopup->timerCallback();
    EXPECT_FALSE(mPopup->isTimerRunning());

    // A bank that is not a user bank shows as "User"; a slot names its part in the title.
    OpenWith(Id("Grand", "Concert", true), 2);
    EXPECT_EQ(mPopup->GetPackSelector()->GetTextBox()->GetText(), "User");
    // The popup's slots count from 1, with 0 for no part, while the naming function counts from 0.
    // Slot 2 above is therefore looked up as 1 here.
    const std::string slot =
        Norvane::WrapperLib::InstrumentIds::GetSlotNaming(1, static_cast<uint32_t>(kInstrument)).second;
    EXPECT_EQ(mPopup->GetTitle()->GetText(), "Save As (" + slot + ")");
    // In sound design mode the "Factory" bank is shown under its own name instead of being turned
    // into "User".
    mManager.mSoundDesign = true;
    OpenWith(Id("Grand", "Factory", true));
    EXPECT_EQ(mPopup->GetPackSelector()->GetTextBox()->GetText(), "Factory");
}

TEST_F(SavePopupTest, OkRefusesMissingReservedAndForbiddenNamesAndKeepsThePopupOpen)
{
    struct Case
    {
        std::string mName, mAuthor, mBank, mType;
        const char* mShown;
    };
    // Each row spoils one field and leaves the other three valid, so the message can only come
    // from that field. Blanks count as missing, "Factory" is refused in both spellings and
    // repeated as typed, and CON, nul and COM1 are device names on Windows.
    const Case cases[] = {
        {"   ", "Ann", "My Bank", "Keys", "Missing information | Preset Name's name is mandatory."},
        {"New", "", "My Bank", "Keys", "Missing information | Author's name is mandatory."},
        {"New", "Ann", " ", "Keys", "Missing information | Bank's name is mandatory."},
        {"New", "Ann", "My Bank", "", "Missing information | Type's name is mandatory."},
        {"New", "Ann", "FACTORY", "Keys", "Reserved bank name | FACTORY is a reserved bank name"},
        {"New", "Ann", "Factory", "Keys", "Reserved bank name | Factory is a reserved bank name"},
        {"New", "Ann", "CON", "Keys", "Action canceled | This bank name is not allowed"},
        {"nul", "Ann", "My Bank", "Keys", "Action canceled | This preset name is not allowed"},
        {"COM1", "Ann", "My Bank", "Keys", "Action canceled | This preset name is not allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mShown);
        // The popup is still open from the refusal before. Opening it again puts valid values back
        // into the fields before the next row is typed.
        OpenWith(Id("Piano One", "My Bank", false));
        Type(mPopup->GetNameEditor(), c.mName);
        Type(mPopup->GetAuthorEditor(), c.mAuthor);
        Type(mPopup->GetPackSelector()->GetTextBox(), c.mBank);
        Type(mPopup->GetTypeSelector()->GetTextBox(), c.mType);
        Click(mPopup->GetOkButton());
        EXPECT_EQ(Shown(), c.mShown);
        EXPECT_TRUE(mMessage->isVisible());
        EXPECT_TRUE(mPopup->isVisible());
        // The refusal leaves the typed text alone, so even the three blanks of the first row are
        // still there.
        EXPECT_EQ(mPopup->GetNameEditor()->GetText(), c.mName);
        EXPECT_TRUE(mOwner.mSaved.empty());
        // Takes the message away, so that the next row has to bring up its own.
        Answer(0);
    }
}

TEST_F(SavePopupTest, ANewNameIsHandedToTheOwnerWithoutTrailingSpacesAndThePopupCloses)
{
    OpenWith(Id("Grand", "Concert", true));
    Type(mPopup->GetNameEditor(), "Grand Two  ");
    // The preset comes from a bank that is not the user's, so the field would read "User". Typing
    // a bank here also gives the trailing space to be cut off.
    Type(mPopup->GetPackSelector()->GetTextBox(), "My Bank ");
    // Return in the name field has to do the same as a click on Ok.
    mPopup->onSmartComponentReturnKey(mPopup->GetNameEditor());
    ASSERT_EQ(mOwner.mSaved.size(), 1u);
    const PresetDataId& saved = mOwner.mSaved[0];
    EXPECT_EQ(saved.mName, "Grand Two");
    EXPECT_EQ(saved.mPackName, "My Bank");
    // The id that was opened is a factory one. Outside sound design mode the saved copy becomes a
    // user preset.
    EXPECT_FALSE(saved.mIsFactory);
    // A factory preset saved as the user's keeps where it came from.
    EXPECT_EQ(saved.mOriginalPackName, "Concert");
    EXPECT_EQ(saved.mOriginalPresetName, "Grand");
    // The test does not fix the time of saving, so it asks for no more than a value above zero.
    EXPECT_GT(saved.mTimeLastSave, 0u);
    EXPECT_EQ(mOwner.mClosed, 1);
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_FALSE(mMessage->isVisible());
}

TEST_F(SavePopupTest, InSoundDesignModeTheFactoryBankIsAcceptedAndTheIdIsFactory)
{
    mManager.mSoundDesign = true;
    OpenWith(Id("Grand", "Factory", true));
    // The bank field already reads "Factory" from the opening. This is the bank that the refusal
    // test sees turned down when the mode is off.
    Type(mPopup->GetNameEditor(), "Grand Three");
    Click(mPopup->GetOkButton());
    ASSERT_EQ(mOwner.mSaved.size(), 1u);
    EXPECT_TRUE(mOwner.mSaved[0].mIsFactory);
    EXPECT_EQ(mOwner.mSaved[0].mPackName, "Factory");
}

TEST_F(SavePopupTest, AnExistingPresetIsReplacedOnlyAfterOk)
{
    // The capture has to be in place before the question is declined, because the line is logged
    // at that moment.
    LogCapture log("preset info\n");
    OpenWith(Id("Piano One", "My Bank", false));
    Type(mPopup->GetCommentEditor(), "changed");
    Click(mPopup->GetOkButton());
    EXPECT_EQ(Shown(), "Overwrite existing file ? | The preset you chose already exists. Are you sure you want to "
                       "overwrite it ? This operation can not be reverted.");
    // Declining saves nothing and leaves the popup open with the edited comment, so the user can
    // change the name or try again.
    Answer(1);
    EXPECT_TRUE(mOwner.mSaved.empty());
    EXPECT_TRUE(mPopup->isVisible());
    EXPECT_EQ(mPopup->GetCommentEditor()->GetText(), "changed");
    EXPECT_TRUE(HasMessage(log, "save action canceled by the user to not overwrite another preset Piano One"));

    // The first refusal is not remembered: Ok asks again, and this time the answer lets the save
    // through. The single closing counted below shows that declining reported none.
    Click(mPopup->GetOkButton());
    Answer(0);
    ASSERT_EQ(mOwner.mSaved.size(), 1u);
    EXPECT_EQ(mOwner.mSaved[0].mComment, "changed");
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_EQ(mOwner.mClosed, 1);
}

TEST_F(SavePopupTest, InSoundDesignModeAUserPresetOverAFactoryOneAsksTheStrongerQuestion)
{
    mManager.mSoundDesign = true;
    // The database holds "Grand" in "Concert" as a factory preset, while this id says user. That
    // difference brings up the stronger text.
    OpenWith(Id("Grand", "Concert", false));
    Click(mPopup->GetOkButton());
    EXPECT_EQ(Shown(), "Overwrite Factory file ? | You are trying to save a modified USER preset under a FACTORY preset "
                       "with the SAME PRESET and BANK name. This will erase the FACTORY preset. Are you sure you want "
                       "to overwrite it ? This operation can not be reverted.");
    Answer(0);
    ASSERT_EQ(mOwner.mSaved.size(), 1u);
    // The preset was opened as a user one, but it is saved as factory because it takes the factory
    // preset's place.
    EXPECT_TRUE(mOwner.mSaved[0].mIsFactory);

    // A factory preset saved over itself is asked with its kind.
    OpenWith(Id("Grand", "Concert", true));
    Click(mPopup->GetOkButton());
    EXPECT_EQ(Shown(), "Overwrite existing file ? | The preset you chose already exists (FACTORY). Are you sure you "
                       "want to overwrite it ? This operation can not be reverted.");
}

TEST_F(SavePopupTest, AFileTheDatabaseDoesNotListIsNeverReplaced)
{
    // A file at the new preset's place that no row of the database names (another letter case
    // elsewhere, or a file copied in by hand).
    const PresetDataId typed = Id("piano one", "My Bank", false);
    // The path is the one the typed preset gets below the instrument's folder. The check is about
    // the file system, so the file must lie exactly there.
    const std::string path = typed.GetFilePath(GetPresetsFolder() + "/" +
                                               Norvane::WrapperLib::InstrumentIds::GetInstrumentName(kInstrument));
    fs::create_directories(fs::path(path).parent_path());
    // The content does not matter here; the file's presence is what blocks the save.
    std::ofstream(path) << "x";
    OpenWith(Id("Piano One", "My Bank", false));
    Type(mPopup->GetNameEditor(), "piano one");
    Click(mPopup->GetOkButton());
    EXPECT_EQ(Shown(), "Overwriting (Case-Sensitive) | You are trying to update to an existing preset.\nOperation not "
                       "permitted.");
    // This answer just dismisses the message. Unlike the overwrite question, button 0 gives no way
    // to go on, so nothing is saved.
    Answer(0);
    EXPECT_TRUE(mOwner.mSaved.empty());
    EXPECT_TRUE(mPopup->isVisible());
}

TEST_F(SavePopupTest, CancelClosesAndAClickAroundThePopupDoesNot)
{
    OpenWith(Id("Piano One", "My Bank", false));
    Click(&mPopup->GetTransparentPanel());
    EXPECT_TRUE(mPopup->isVisible());
    Click(mPopup->GetCancelButton());
    EXPECT_FALSE(mPopup->isVisible());
    // Closing stops the timer that opening started, even though the test has not called its tick.
    EXPECT_FALSE(mPopup->isTimerRunning());
    // The owner hears of the closing without a save, so it must not take PopupClosed as a sign of
    // success.
    EXPECT_EQ(mOwner.mClosed, 1);
    EXPECT_TRUE(mOwner.mSaved.empty());
}

TEST_F(SavePopupTest, EveryChildIsMandatory)
{
    for (const char* name : {"Save Preset Name Editor", "Save Pack Selector", "Save Viewer Characteristics",
                             "Toolbar_Save_Title", "Save Buttons Ok"})
    {
        SCOPED_TRACE(name);
        std::string gui = kGui;
        const std::size_t at = gui.find(std::string("title=\"") + name + "\"");
        // Without this check a name missing from the XML would make the replace below throw, as
        // npos lies beyond the end of the string.
        ASSERT_NE(at, std::string::npos);
        // The length covers title=" with 7 characters, the name, and the closing quote. For "Save
        // Pack Selector" that is 7 + 18 + 1 = 26. The element itself stays, so just the lookup by
        // name can fail.
        gui.replace(at, 7 + std::string(name).size() + 1, "title=\"Renamed\"");
        // A root and a builder of their own for each name, so that the complete popup of the
        // fixture is not involved. The manager is shared.
        DUI::SmartComponent root("root");
        root.setBounds(0, 0, 1000, 700);
        factorytest::TestBuilder builder(&root, 0, &mManager);
        const std::string path = mFolder.Path() + "/broken_gui.xml";
        std::ofstream(path) << gui;
        // A missing child is reported through the return value and the last error. The wording
        // says "button" whichever kind of child is missing.
        EXPECT_FALSE(builder.BuildUI(path, "", false));
        EXPECT_NE(builder.GetLastError().find("Missing mandatory button in PresetSavePopup"), std::string::npos)
            << builder.GetLastError();
    }
}

// The MIDI-learn widgets of the editor over a manager of the test's own: the assignment dialog
// (what it shows, where it goes, the range it stores, handlers that throw) and the toolbar's MIDI
// config menu (its items, selecting, saving and deleting configs, the records it publishes).
#include "BindingTestSupport.h"
#include "FactoryTestSupport.h"
#include "GuardedAllocation.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include "MidiConfig/IMidiAssignmentManager.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/ParamMidiAssignDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

constexpr int32_t kLearnId = static_cast<int32_t>(0x80000001u);
constexpr int32_t kChangedId = static_cast<int32_t>(0x80000005u);
constexpr int32_t kBrightness = 12;
constexpr int32_t kVolume = 13;

// The configs of MidiConfigManager with the answers of an edit controller; records the ranges it
// is given and can be told to fail.
class TestManager : public IMidiAssignmentManager
{
public:
    TestManager()
    {
        MidiAssignmentConfig live;
        live.SetName("Live");
        SaveConfig("Live", live, false);
        SetCurrentConfig("Live");
    }
    bool IsAftertouchController(int32_t inMidiCC) override { return inMidiCC == 128; }
    bool IsPitchBendController(int32_t inMidiCC) override { return inMidiCC == 129; }
    bool MatchesConfigLayout(int32_t, int32_t) override { return true; }
    bool IsMidiLearnActive() override { return mLearn; }
    uint32_t GetMidiLearnParamId() override { return static_cast<uint32_t>(kLearnId); }
    uint32_t GetMidiAssignmentChangedParamId() override { return static_cast<uint32_t>(kChangedId); }
    std::string GetParamName(uint32_t inParamId) override { return "Param " + std::to_string(inParamId); }
    bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        if (mFail)
            throw std::runtime_error("the manager is gone");
        return MidiConfigManager::SetMIDICCAssigned(inParamId, inMidiCC, inChannel, inIsController);
    }
    void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        mRanges.emplace_back(inMinimum, inMaximum);
        // Stored as given, so that what the caller hands over is what the test sees.
        MidiAssignmentConfig config = GetCurrentConfig(inIsController);
        MidiAssignmentEntry& entry = config.mEntries[GetControllerIndex(inMidiCC, inChannel)];
        entry.mMinimum = MidiAssignmentConfig::NormalisedToByte(inMinimum);
        entry.mMaximum = MidiAssignmentConfig::NormalisedToByte(inMaximum);
        SaveConfig(config.GetName(), config, inIsController);
    }
    MidiAssignmentEntry Entry(int32_t inMidiCC, int32_t inChannel) const
    {
        return GetCurrentConfig(false).mEntries[GetControllerIndex(inMidiCC, inChannel)];
    }

    bool ExportCurrentMIDIConfigOnFile(const std::string& inPath, const std::string& inName) override
    {
        if (mFailExport)
        {
            std::ofstream(inPath) << "<half";
            return false;
        }
        return MidiConfigManager::ExportCurrentMIDIConfigOnFile(inPath, inName);
    }

    bool mLearn = true;
    bool mFail = false;
    bool mFailExport = false;
    std::vector<std::pair<float, float>> mRanges;
};

// A controller whose data writes are recorded as assignment records.
struct Record
{
    int32_t mParamId;
    int32_t mMidiCC;
    int32_t mChannel;
    bool operator==(const Record& inOther) const
    {
        return mParamId == inOther.mParamId && mMidiCC == inOther.mMidiCC && mChannel == inOther.mChannel;
    }
};

struct RecordingController : bindingtest::StubController
{
    RecordingController(int32_t inParamId, std::vector<Record>* ioRecords)
        : StubController(inParamId), mRecords(ioRecords)
    {
    }
    void SetData(ParamDataView inData, bool) override
    {
        ASSERT_EQ(24u, inData.mSize);
        Record record{};
        std::memcpy(&record.mParamId, inData.mData, 4);
        std::memcpy(&record.mMidiCC, static_cast<const uint8_t*>(inData.mData) + 4, 4);
        std::memcpy(&record.mChannel, static_cast<const uint8_t*>(inData.mData) + 8, 4);
        mRecords->push_back(record);
    }
    std::vector<Record>* mRecords;
};

struct RecordingGenerator : bindingtest::StubGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled*) override
    {
        return std::make_unique<RecordingController>(inParamId, &mRecords);
    }
    std::vector<Record> mRecords;
};

} // namespace

// ---- The assignment dialog ----

class MidiAssignDialog : public ::testing::Test
{
protected:
    MidiAssignDialog() : mDialog((uitest::EnsureJuceGui(), &mManager), &mGenerator, {kChangedId, kLearnId}) {}

    TestManager mManager;
    bindingtest::StubGenerator mGenerator;
    ParamMidiAssignDialog mDialog;
};

TEST_F(MidiAssignDialog, ShowsTheFirstAssignmentOfItsParameter)
{
    const struct
    {
        int32_t mMidiCC;
        int32_t mChannel;
        const char* mStatus;
        const char* mAssignment;
        bool mEnabled;
    } cases[] = {
        {-1, -1, "UNASSIGNED", "", false},
        {7, 0, "ASSIGNED TO:", "CC# 7, Ch 1", true},
        {74, 15, "ASSIGNED TO:", "CC# 74, Ch 16", true},
        {128, 2, "ASSIGNED TO:", "Aftertouch", true},
        {129, 0, "ASSIGNED TO:", "Pitch-bend", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mAssignment);
        mManager.SetMIDICCAssigned(kBrightness, -1, -1, false);
        if (c.mMidiCC != -1)
            mManager.SetMIDICCAssigned(kBrightness, c.mMidiCC, c.mChannel, false);
        mDialog.SetParamId(kBrightness);
        mDialog.UpdateAssignmentText();
        EXPECT_EQ("Param 12", mDialog.GetParamLabel().getText().toStdString());
        EXPECT_EQ(c.mStatus, mDialog.GetStatusLabel().getText().toStdString());
        EXPECT_EQ(c.mAssignment, mDialog.GetAssignmentLabel().getText().toStdString());
        EXPECT_EQ(c.mEnabled, mDialog.GetUnassignButton().isEnabled());
        EXPECT_EQ(c.mEnabled, mDialog.GetMinSlider().isEnabled());
        EXPECT_EQ(c.mEnabled, mDialog.GetMaxSlider().isEnabled());
        EXPECT_EQ(c.mEnabled, mDialog.GetRelativeToggle().isEnabled());
        EXPECT_EQ(c.mEnabled, mDialog.GetMinLabel().findColour(juce::Label::textColourId) != juce::Colour(0xff808080u));
        EXPECT_EQ(0.0, mDialog.GetMinSlider().getValue());
        EXPECT_EQ(1.0, mDialog.GetMaxSlider().getValue());
    }
    // A parameter on two controllers shows the lowest controller number.
    mManager.SetMIDICCAssigned(kBrightness, 90, 0, false);
    mManager.SetMIDICCAssigned(kBrightness, 20, 3, false);
    mDialog.UpdateAssignmentText();
    EXPECT_EQ("CC# 20, Ch 4", mDialog.GetAssignmentLabel().getText().toStdString());
}

// The range sliders store the range they cover, whatever their order; unassign empties the dialog.
TEST_F(MidiAssignDialog, TheRangeIsStoredInOrderAndUnassignClearsTheDialog)
{
    mManager.SetMIDICCAssigned(kBrightness, 10, 0, false);
    mDialog.SetParamId(kBrightness);
    mDialog.UpdateAssignmentText();

    mDialog.GetMinSlider().setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ("0.25", mDialog.GetBubbleText());
    EXPECT_EQ(32, mManager.Entry(10, 0).mMinimum);
    EXPECT_EQ(127, mManager.Entry(10, 0).mMaximum);

    // The maximum dragged below the minimum, then the minimum above the maximum.
    mDialog.GetMaxSlider().setValue(0.1, juce::sendNotificationSync);
    EXPECT_EQ("0.10", mDialog.GetBubbleText());
    mDialog.GetMinSlider().setValue(0.9, juce::sendNotificationSync);
    ASSERT_EQ(3u, mManager.mRanges.size());
    for (const auto& range : mManager.mRanges)
        EXPECT_LE(range.first, range.second);
    EXPECT_FLOAT_EQ(0.1f, mManager.mRanges.back().first);
    EXPECT_FLOAT_EQ(0.9f, mManager.mRanges.back().second);
    EXPECT_EQ(13, mManager.Entry(10, 0).mMinimum);
    EXPECT_EQ(114, mManager.Entry(10, 0).mMaximum);

    mDialog.GetRelativeToggle().setToggleState(true, juce::dontSendNotification);
    mDialog.buttonClicked(&mDialog.GetRelativeToggle());
    EXPECT_EQ(1, mManager.Entry(10, 0).mRelative);

    mDialog.buttonClicked(&mDialog.GetUnassignButton());
    EXPECT_FALSE(mManager.Entry(10, 0).mAssigned);
    EXPECT_EQ(-1, mDialog.GetController());
    EXPECT_EQ("UNASSIGNED", mDialog.GetStatusLabel().getText().toStdString());
    EXPECT_FALSE(mDialog.GetRelativeToggle().getToggleState());

    // Without an assignment the sliders store nothing.
    mDialog.GetMinSlider().setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(3u, mManager.mRanges.size());
}

// An exception from the manager inside a button or slider handler is logged, never passed on.
TEST_F(MidiAssignDialog, AnExceptionInAHandlerIsLogged)
{
    mManager.SetMIDICCAssigned(kBrightness, 10, 0, false);
    mDialog.SetParamId(kBrightness);
    mDialog.UpdateAssignmentText();
    mManager.mFail = true;
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(mDialog.buttonClicked(&mDialog.GetUnassignButton()));
    EXPECT_TRUE(HasMessage(log, "Exception in buttonClicked of component Midi_Assignment_Dialog: the manager is gone"));
}

// Learn switched off closes the open dialog; a record for another parameter leaves it alone.
TEST_F(MidiAssignDialog, FollowsTheLearnSwitchAndTheRecordsOfItsParameter)
{
    mDialog.SetParamId(kBrightness);
    mDialog.UpdateAssignmentText();
    mManager.SetMIDICCAssigned(kVolume, 5, 0, false);
    mManager.SetMIDICCAssigned(kBrightness, 6, 0, false);
    // The stub's record is empty: it reads as "every parameter" (-1).
    mDialog.UpdateViewFromModel(kChangedId);
    EXPECT_EQ("CC# 6, Ch 1", mDialog.GetAssignmentLabel().getText().toStdString());

    mDialog.setVisible(true);
    mDialog.GetParameterController(kLearnId)->SetValue(1.0f, false);
    mDialog.UpdateViewFromModel(kLearnId);
    EXPECT_TRUE(mDialog.isVisible());
    mDialog.GetParameterController(kLearnId)->SetValue(0.0f, false);
    mDialog.UpdateViewFromModel(kLearnId);
    EXPECT_FALSE(mDialog.isVisible());
}

// The dialog goes beside the widget, 20 pixels away, on a side with room, its pointer at the corner
// nearest the widget; with no room on a side it goes to that edge and says so.
TEST_F(MidiAssignDialog, IsPlacedBesideTheWidgetOnASideWithRoom)
{
    const struct
    {
        juce::Rectangle<int> mEditor;
        juce::Rectangle<int> mWidget;
        juce::Point<int> mPosition;
        bool mLeft;
        bool mAbove;
        bool mLogged;
    } cases[] = {
        {{0, 0, 1000, 700}, {100, 400, 60, 60}, {180, 260}, false, true, false},
        {{0, 0, 1000, 700}, {600, 50, 60, 60}, {270, 130}, true, false, false},
        {{0, 0, 1000, 700}, {600, 500, 60, 60}, {270, 360}, true, true, false},
        {{0, 0, 400, 200}, {150, 70, 60, 60}, {0, 0}, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWidget.toString());
        DUI::SmartComponent editor("editor");
        editor.setBounds(c.mEditor);
        DUI::SmartComponent panel("panel");
        panel.setBounds(0, 0, c.mEditor.getWidth(), c.mEditor.getHeight());
        editor.addAndMakeVisible(panel);
        juce::Component widget;
        widget.setBounds(c.mWidget);
        panel.addAndMakeVisible(widget);
        editor.addChildComponent(mDialog);
        LogCapture log("gui error\n");
        mDialog.PlaceNextToComponent(&widget);
        EXPECT_EQ(c.mPosition, mDialog.getPosition());
        EXPECT_EQ(juce::Point<int>(ParamMidiAssignDialog::kWidth, ParamMidiAssignDialog::kHeight),
                  juce::Point<int>(mDialog.getWidth(), mDialog.getHeight()));
        EXPECT_EQ(c.mLeft, mDialog.IsPlacedLeft());
        EXPECT_EQ(c.mAbove, mDialog.IsPlacedAbove());
        EXPECT_EQ(c.mLogged, HasMessage(log, "ParamMidiAssignDialog::PlaceNextToComponent"));
        editor.removeChildComponent(&mDialog);
    }
}

// The callout's pointer is drawn at the corner nearest the widget.
TEST_F(MidiAssignDialog, ThePointerIsDrawnAtTheCornerNearestTheWidget)
{
    const struct
    {
        juce::Point<int> mWidget;
        juce::Point<int> mPointerPixel;
    } cases[] = {
        {{100, 400}, {3, 117}},  // right of the widget and above: bottom-left
        {{600, 50}, {307, 3}},   // left and below: top-right
        {{600, 500}, {307, 117}}, // left and above: bottom-right
        {{100, 50}, {3, 3}},     // right and below: top-left
    };
    for (const auto& c : cases)
    {
        DUI::SmartComponent editor("editor");
        editor.setBounds(0, 0, 1000, 700);
        juce::Component widget;
        widget.setBounds(c.mWidget.x, c.mWidget.y, 60, 60);
        editor.addAndMakeVisible(widget);
        editor.addChildComponent(mDialog);
        mDialog.PlaceNextToComponent(&widget);
        const juce::Image image = mDialog.createComponentSnapshot(mDialog.getLocalBounds(), false);
        const juce::Point<int> corners[] = {{3, 3}, {307, 3}, {3, 117}, {307, 117}};
        for (const juce::Point<int>& corner : corners)
            EXPECT_EQ(corner == c.mPointerPixel, image.getPixelAt(corner.x, corner.y).getAlpha() > 0)
                << c.mWidget.toString() << " corner " << corner.toString();
        editor.removeChildComponent(&mDialog);
    }
}

// ---- The toolbar's MIDI config menu ----

namespace {

// The toolbar with its children, the save popup and the message popup under one root.
class ToolbarFixture : public ::testing::Test
{
protected:
    ToolbarFixture() : mRoot((uitest::EnsureJuceGui(), "root")), mBuilder(&mRoot, 0) { mRoot.setBounds(0, 0, 800, 500); }

    void Build(bool inSavePopup = true, bool inMessagePopup = true)
    {
        mToolbar = new NorvaneToolbarMidiConfig("Toolbar MIDI", &mManager, &mGenerator, "mid");
        mRoot.RegisterChild(mToolbar);
        mMenuButton = new Button("Toolbar_MidiConfig_MidiMenu", false);
        mToolbar->RegisterChild(mMenuButton);
        mNameDisplay = new DUI::SmartComponent("Toolbar_MidiConfig_ConfigName");
        mToolbar->RegisterChild(mNameDisplay);
        mToolbar->UpdateAfterChildrenLoading();
        if (inSavePopup)
        {
            mSavePopup = new DUI::SmartComponent("MidiSavePopup");
            mRoot.RegisterChild(mSavePopup);
            mNameEditor = new TextBox("Save MidiConfig Name Editor", TextBoxAttributes());
            mSavePopup->RegisterChild(mNameEditor);
            mOk = new Button("MidiConfig Save Buttons Ok", false);
            mSavePopup->RegisterChild(mOk);
            mSavePopup->RegisterChild(new Button("MidiConfig Save Buttons Cancel", false));
        }
        if (inMessagePopup)
        {
            mMessagePopup = new MessagePopup("MessagePopup", true);
            mMessagePopup->setBounds(100, 100, 300, 160);
            mRoot.RegisterChild(mMessagePopup);
            mMessagePopup->RegisterChild(new Button("MessagePopup Title", false));
            mMessagePopup->RegisterChild(new DUI::SmartComponent("MessagePopup Message"));
            for (const char* name : {"MessagePopup Buttons 1", "MessagePopup Buttons 2"})
                mMessagePopup->RegisterChild(new Button(name, false));
            mMessagePopup->UpdateAfterChildrenLoading();
        }
        mToolbar->InitAfterAllGUILoaded(&mBuilder);
    }
    // The menu's items: identifier, text, enabled, ticked.
    struct Item
    {
        int mId;
        std::string mText;
        bool mEnabled;
        bool mTicked;
        bool operator==(const Item& inOther) const
        {
            return mId == inOther.mId && mText == inOther.mText && mEnabled == inOther.mEnabled &&
                   mTicked == inOther.mTicked;
        }
    };
    std::vector<Item> MenuItems()
    {
        std::vector<Item> items;
        const juce::PopupMenu menu = mToolbar->BuildConfigMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.itemID != 0)
                items.push_back({item.itemID, item.text.toStdString(), item.isEnabled, item.isTicked});
        }
        return items;
    }
    // What the message popup says, and a click on one of its buttons.
    std::string Message() const { return mMessagePopup->GetMessage()->GetText(); }
    void Press(int inIndex)
    {
        Button& button = *mMessagePopup->GetButton(inIndex).button;
        mMessagePopup->onSmartComponentClicked(&button, uitest::EventAt(button, 1.0f, 1.0f));
    }
    void AddConfig(const std::string& inName, int32_t inParamId, int32_t inMidiCC)
    {
        MidiAssignmentConfig config;
        config.SetName(inName);
        if (inParamId != -1)
        {
            config.mEntries[inMidiCC].mAssigned = true;
            config.mEntries[inMidiCC].mParamId = inParamId;
        }
        mManager.SaveConfig(inName, config, false);
    }

    TestManager mManager;
    RecordingGenerator mGenerator;
    DUI::SmartComponent mRoot;
    factorytest::TestBuilder mBuilder;
    NorvaneToolbarMidiConfig* mToolbar = nullptr;
    Button* mMenuButton = nullptr;
    DUI::SmartComponent* mNameDisplay = nullptr;
    DUI::SmartComponent* mSavePopup = nullptr;
    TextBox* mNameEditor = nullptr;
    Button* mOk = nullptr;
    MessagePopup* mMessagePopup = nullptr;
};

} // namespace

TEST_F(ToolbarFixture, TheMenuOffersWhatTheConfigsAllow)
{
    mManager.DeleteConfig("Live");
    AddConfig("Default", -1, 0);
    AddConfig("Empty", -1, 0);
    mManager.SetCurrentConfig("Default");
    Build();
    EXPECT_EQ("Default", mNameDisplay->GetText());
    EXPECT_EQ((std::vector<Item>{{1, "Save Current Config... ", true, false},
                                 {2, "Delete Current Config", false, false},
                                 {3, "Import Config", true, false},
                                 {4, "Export Current Config", true, false},
                                 {5, "Default", true, true},
                                 {6, "Empty", true, false}}),
              MenuItems());
    AddConfig("Keys", -1, 0);
    mManager.SetCurrentConfig("Keys");
    EXPECT_TRUE(MenuItems()[1].mEnabled) << "a config of the user's own can be deleted";

    EXPECT_EQ("*.mid", mToolbar->GetFilePattern());
    uitest::XmlFragment plain("<toolbar_midiconfig/>");
    DUI::UIBuilderContext context;
    std::unique_ptr<NorvaneToolbarMidiConfig> bare(
        NorvaneToolbarMidiConfig::Create(plain.Node(), "bare", &mManager, context, &mGenerator));
    EXPECT_EQ("*", bare->GetFilePattern());
}

// Choosing a config unassigns every parameter of the old one, then publishes the new one's.
TEST_F(ToolbarFixture, ChoosingAConfigRepublishesTheAssignments)
{
    mManager.SetMIDICCAssigned(kBrightness, 74, 0, false);
    AddConfig("Keys", kVolume, 7);
    Build();
    EXPECT_EQ((std::vector<Record>{{kBrightness, 74, 0}}), mGenerator.mRecords) << "published once the GUI is loaded";
    mGenerator.mRecords.clear();

    mToolbar->HandleMenuChoice(6); // "Keys"
    EXPECT_EQ("Keys", mManager.GetCurrentConfigName());
    EXPECT_EQ("Keys", mNameDisplay->GetText());
    EXPECT_EQ((std::vector<Record>{{kBrightness, -1, -1}, {-1, -1, -1}, {kVolume, 7, 0}}), mGenerator.mRecords);

    // Deleting asks first; "Ok" unassigns everything and deletes the current config.
    mGenerator.mRecords.clear();
    mToolbar->HandleMenuChoice(2);
    EXPECT_EQ("Are you sure you want to delete this config?", Message());
    EXPECT_TRUE(mMessagePopup->isVisible());
    EXPECT_TRUE(mGenerator.mRecords.empty());
    Press(0);
    EXPECT_FALSE(mMessagePopup->isVisible());
    EXPECT_FALSE(mManager.ConfigExists("Keys"));
    EXPECT_EQ((std::vector<Record>{{kVolume, -1, -1}, {-1, -1, -1}}), mGenerator.mRecords);
    EXPECT_EQ("Keys", mNameDisplay->GetText()) << "the name stays until the next choice";
}

// Deleting the current config when another takes its place sends the assignments of that one.
TEST_F(ToolbarFixture, DeletingTheCurrentConfigSendsTheAssignmentsOfTheOneInItsPlace)
{
    AddConfig("Keys", kVolume, 7);
    AddConfig("Pads", kBrightness, 74);
    Build();
    mToolbar->HandleMenuChoice(6); // "Keys"
    ASSERT_EQ("Keys", mManager.GetCurrentConfigName());
    mGenerator.mRecords.clear();
    mToolbar->HandleMenuChoice(2);
    Press(0);
    ASSERT_FALSE(mManager.ConfigExists("Keys"));
    ASSERT_EQ("Pads", mManager.GetCurrentConfigName());
    EXPECT_EQ((std::vector<Record>{{kVolume, -1, -1}, {-1, -1, -1}, {kBrightness, 74, 0}}), mGenerator.mRecords);
}

// A reserved name is refused; a name in use asks before it replaces, in its place in the list.
// A name longer than a config holds (127 bytes; letters of other scripts take two or more) is checked
// as it will be stored, cut at a whole letter: one that comes down to an existing config's name asks
// before replacing it.
TEST_F(ToolbarFixture, ALongNameIsCheckedAsItIsStored)
{
    std::string letters;
    while (letters.size() < 126)
        letters += "\xD0\x96"; // a two-byte letter: 63 of them take 126 bytes
    AddConfig(letters + "a", kVolume, 7);
    Build();
    mToolbar->HandleMenuChoice(1);
    mNameEditor->SetText(letters + "a\xD0\x96\xD0\x96");
    mToolbar->ConfirmSave();
    EXPECT_EQ("This config name is already in use. Overwrite ?", Message());
    EXPECT_EQ(kVolume, mManager.GetConfig(letters + "a").mEntries[7].mParamId) << "nothing replaced before the answer";

    // A cut never leaves half a letter in the stored name.
    mMessagePopup->Close("");
    mToolbar->HandleMenuChoice(1);
    mNameEditor->SetText(letters + "\xD0\x96\xD0\x96");
    mToolbar->ConfirmSave();
    EXPECT_EQ(letters, mManager.GetCurrentConfigName());
}

TEST_F(ToolbarFixture, SavingRefusesReservedNamesAndAsksBeforeReplacing)
{
    AddConfig("Keys", kVolume, 7);
    Build();
    mToolbar->HandleMenuChoice(1);
    EXPECT_TRUE(mSavePopup->isVisible());
    EXPECT_EQ("Live", mNameEditor->GetText());

    mNameEditor->SetText("Empty");
    mToolbar->onSmartComponentClicked(mOk, uitest::EventAt(*mOk, 1.0f, 1.0f));
    EXPECT_FALSE(mSavePopup->isVisible());
    EXPECT_EQ("This config name is reserved", Message());
    EXPECT_FALSE(mMessagePopup->GetButton(1).button->isVisible()) << "a notice has no Cancel";
    EXPECT_EQ((std::vector<std::string>{"Live", "Keys"}), mManager.GetConfigNames());

    // Saving "Keys" as "Live" replaces "Live" in its place and selects it.
    mManager.SetCurrentConfig("Keys");
    mNameEditor->SetText("Live");
    mToolbar->ConfirmSave();
    EXPECT_EQ("This config name is already in use. Overwrite ?", Message());
    EXPECT_EQ("Overwrite", mMessagePopup->GetButton(0).button->GetText());
    EXPECT_EQ("Cancel", mMessagePopup->GetButton(1).button->GetText());
    EXPECT_TRUE(mMessagePopup->GetButton(1).button->isVisible());
    EXPECT_EQ("Live", mManager.GetConfig("Live").GetName());
    EXPECT_FALSE(mManager.GetConfig("Live").mEntries[7].mAssigned) << "nothing replaced before the answer";
    Press(0);
    EXPECT_FALSE(mMessagePopup->isVisible());
    EXPECT_EQ((std::vector<std::string>{"Live", "Keys"}), mManager.GetConfigNames());
    EXPECT_EQ("Live", mManager.GetCurrentConfigName());
    EXPECT_EQ(kVolume, mManager.GetConfig("Live").mEntries[7].mParamId);

    mNameEditor->SetText("Mine");
    mToolbar->ConfirmSave();
    EXPECT_EQ("Mine", mManager.GetCurrentConfigName());
    EXPECT_EQ("Mine", mNameDisplay->GetText());
}

TEST_F(ToolbarFixture, TheSavePopupAndTheMessagePopupAreRequired)
{
    const struct
    {
        bool mSavePopup;
        bool mMessagePopup;
        const char* mError;
    } cases[] = {
        {false, true, "Mandatory component midiconfig save popup not found"},
        {true, false, "Mandatory component MessagePopup not found"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Build(c.mSavePopup, c.mMessagePopup);
            ADD_FAILURE() << c.mError;
        }
        catch (const std::runtime_error& inError)
        {
            EXPECT_STREQ(c.mError, inError.what());
        }
        for (const char* name : {"Toolbar MIDI", "MidiSavePopup", "MessagePopup"})
            delete mRoot.UnregisterChild(name);
    }
}

// An export writes beside the chosen file and renames into place: a failed write leaves the file
// that was there, a good one replaces it, and nothing stays beside it either way.
TEST_F(ToolbarFixture, AnExportReplacesTheFileOnlyOnceTheNewOneIsWritten)
{
    Build();
    const juce::File folder = juce::File::createTempFile("midiexport");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Live.mid");
    ASSERT_TRUE(file.replaceWithText("the user's old export"));

    mManager.mFailExport = true;
    EXPECT_FALSE(mToolbar->ExportCurrentConfigTo(file));
    EXPECT_EQ("the user's old export", file.loadFileAsString().toStdString());

    mManager.mFailExport = false;
    EXPECT_TRUE(mToolbar->ExportCurrentConfigTo(file));
    EXPECT_TRUE(file.loadFileAsString().contains("Live"));
    EXPECT_EQ(1, folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories));
    folder.deleteRecursively();
}

namespace {

// A toolbar whose deletion makes its storage unreadable.
using GuardedToolbar = uitest::Guarded<NorvaneToolbarMidiConfig>;

// Serves JUCE's loop on this thread until the condition holds (10 s at most).
bool RunUntil(const std::function<bool()>& inCondition)
{
    for (int wait = 0; wait < 200 && !inCondition(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return inCondition();
}

bool IsMenuUp()
{
    juce::Component* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    return modal != nullptr && modal->isShowing();
}

// A toolbar with its menu button in a window of its own.
struct MenuWindow
{
    MenuWindow(IMidiAssignmentManager& ioManager, RecordingGenerator& ioGenerator)
    {
        uitest::ShowOnDesktop(mWindow, 300, 200);
        mToolbar = new GuardedToolbar("Toolbar MIDI", &ioManager, &ioGenerator, "mid");
        mToolbar->setBounds(0, 0, 200, 40);
        mWindow.RegisterChild(mToolbar);
        mToolbar->setVisible(true);
        auto* menuButton = new Button("Toolbar_MidiConfig_MidiMenu", false);
        menuButton->setBounds(0, 0, 40, 40);
        mToolbar->RegisterChild(menuButton);
        menuButton->setVisible(true);
        mToolbar->UpdateAfterChildrenLoading();
    }
    ~MenuWindow() { mWindow.removeFromDesktop(); }

    // JUCE's GUI starts before any component of the window (and the toolbar's pieces) exists.
    bool mGuiStarted = (uitest::EnsureJuceGui(), true);
    DUI::SmartComponent mWindow{"window"};
    GuardedToolbar* mToolbar = nullptr;
};

} // namespace

// Under a display: the menu holds its caller in no modal loop of its own, so it works on whichever
// loop serves JUCE (the host's run loop or the module's message thread); the choice made in it is
// handled once it closes.
TEST(MidiConfigMenuDisplay, TheMenuReturnsAtOnceAndItsChoiceIsHandledWhenItCloses)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    TestManager manager;
    manager.SaveConfig("Keys", MidiAssignmentConfig(), false);
    RecordingGenerator generator;
    MenuWindow window(manager, generator);
    const std::vector<std::string> names = manager.GetConfigNames();
    ASSERT_GE(names.size(), 2u);
    manager.SetCurrentConfig(names.front());

    // A menu that ran its own loop would still be up here: it is closed then, and the test fails.
    // (The watch may outlive the test: what it reads is its own.)
    struct Watch
    {
        bool mReturned = false;
        bool mHeldInModalLoop = false;
    };
    const auto watch = std::make_shared<Watch>();
    uitest::WhenModalShows([watch](juce::Component&) {
        if (watch->mReturned)
            return;
        watch->mHeldInModalLoop = true;
        juce::PopupMenu::dismissAllActiveMenus();
    });
    window.mToolbar->ShowConfigMenu();
    watch->mReturned = true;
    EXPECT_FALSE(watch->mHeldInModalLoop);
    ASSERT_TRUE(RunUntil(IsMenuUp)) << "the menu did not show";
    // The last entry (the last config) from the keyboard.
    juce::Component* menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    menu->keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(RunUntil([&] { return manager.GetCurrentConfigName() == names.back(); }));
    EXPECT_FALSE(IsMenuUp());
}

// Under a display: the editor closes while the configs' menu is up (the toolbar is deleted, the
// menu dismissed); what follows the menu touches nothing of the toolbar.
TEST(MidiConfigMenuDisplay, TheEditorClosingWhileTheMenuIsUpLeavesTheToolbarAlone)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    TestManager manager;
    RecordingGenerator generator;
    MenuWindow window(manager, generator);

    bool sawMenu = false;
    uitest::WhenModalShows([&](juce::Component&) {
        sawMenu = true;
        delete window.mWindow.UnregisterChild("Toolbar MIDI");
        juce::PopupMenu::dismissAllActiveMenus();
    });
    window.mToolbar->ShowConfigMenu();
    EXPECT_TRUE(RunUntil([&] { return sawMenu && !IsMenuUp(); }));
    // The dismissal's callback has run by now and found the toolbar gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(nullptr, window.mWindow.GetChildComponent("Toolbar MIDI"));
}

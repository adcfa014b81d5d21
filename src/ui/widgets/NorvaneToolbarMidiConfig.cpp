/*
 * Runs the toolbar's MIDI config menu: choosing, saving, deleting, importing and exporting the
 * configs that the IMidiAssignmentManager keeps. UpdateAfterChildrenLoading finds the toolbar's
 * own widgets, and InitAfterAllGUILoaded later finds the shared pop-ups elsewhere in the GUI. A
 * menu choice goes from ShowConfigMenu through an asynchronous callback to HandleMenuChoice, and a
 * save goes on through the save pop-up, ConfirmSave and ValidateConfigName. Assignments are sent
 * out as records, and those of the old config are withdrawn before the manager switches to or
 * deletes a config.
 */
#include "widgets/NorvaneToolbarMidiConfig.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "MidiConfig/MidiAssignmentRecord.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr std::size_t kMaxConfigNameLength = MidiAssignmentConfig::kNameSize - 1;

// The name as a config stores it: at most its 127 bytes, cut before a letter that would not fit
// whole (a UTF-8 sequence is never split).
std::string StoredConfigName(const std::string& inName)
{
    if (inName.size() <= kMaxConfigNameLength)
        return inName;
    std::size_t end = kMaxConfigNameLength;
    // Bytes of the form 10xxxxxx continue a letter. If a two-byte letter starts at index 126,
    // index 127 is such a byte, so the end moves back to 126 and the whole letter is left out. A
    // name made of nothing but such bytes ends up empty.
    while (end > 0 && (static_cast<unsigned char>(inName[end]) & 0xC0) == 0x80)
        --end;
    return inName.substr(0, end);
}

// The smart component of that name under a root, searched through its children at any depth.
DeclarativeUI::SmartComponent* FindDescendant(DeclarativeUI::SmartComponent* inRoot, const std::string& inName)
{
    return inRoot ? inRoot->GetChildComponent(inName, true) : nullptr;
}

} // namespace

// Without a manager the controlled parameter is -1. The widget pointers stay unset here, as the
// children do not exist yet.
NorvaneToolbarMidiConfig::NorvaneToolbarMidiConfig(const std::string& inName, IMidiAssignmentManager* inManager,
                                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                                   std::string inExtension)
    : SmartComponent(inName)
    , IViewControlled(inGenerator,
                      inManager ? static_cast<int32_t>(inManager->GetMidiAssignmentChangedParamId()) : -1, this)
    , ISmartComponentListener(inName + "_Listener")
    , mExtension(std::move(inExtension))
    , mManager(inManager)
{
}

// The widgets can outlive the toolbar, so each one still known must stop calling it. Those that
// went first were set to null by onSmartComponentDeleted and are skipped.
NorvaneToolbarMidiConfig::~NorvaneToolbarMidiConfig()
{
    stopTimer();
    ExpireSlotConnections();
    for (Button* button : {mMenuButton, mOkButton, mCancelButton})
        if (button)
            button->RemoveListener(this);
    if (juce::TextEditor* input = FindNameEditorInput())
        input->removeListener(this);
    if (mNameEditor)
        mNameEditor->RemoveListener(this);
}

NorvaneToolbarMidiConfig* NorvaneToolbarMidiConfig::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                           IMidiAssignmentManager* inManager,
                                                           DeclarativeUI::UIBuilderContext& ioContext,
                                                           DeclarativeUI::IParameterControllerGenerator* inGenerator)
{
    const std::string extension = DeclarativeUI::UIBuilderUtils::GetStringAttribute(
        "extension", inNode, nullptr, std::string(), ioContext.mStringConstants);
    // A generator passed in wins over the one in the builder's context.
    return new NorvaneToolbarMidiConfig(inName, inManager, inGenerator ? inGenerator : ioContext.mGenerator,
                                        extension);
}

// Takes null, so that callers can pass on the result of a failed lookup or cast.
void NorvaneToolbarMidiConfig::ListenToButton(Button* inButton)
{
    if (inButton)
        inButton->AddListener(this);
}

void NorvaneToolbarMidiConfig::UpdateAfterChildrenLoading()
{
    // Drops the earlier button first, so that a second call does not leave the toolbar listening
    // to a button it no longer uses.
    if (mMenuButton)
        mMenuButton->RemoveListener(this);
    mMenuButton = dynamic_cast<Button*>(FindDescendant(this, "Toolbar_MidiConfig_MidiMenu"));
    ListenToButton(mMenuButton);
    mNameDisplay = FindDescendant(this, "Toolbar_MidiConfig_ConfigName");
}

// Has to run when the whole GUI is there: the pop-ups are searched from the root, not below the
// toolbar. The save pop-up and the message pop-up are mandatory, and a null builder ends in the
// same exception as a missing save pop-up. The name editor and the two buttons may be missing.
void NorvaneToolbarMidiConfig::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    mSavePopup = FindDescendant(root, "MidiSavePopup");
    if (!mSavePopup)
        throw std::runtime_error("Mandatory component midiconfig save popup not found");
    mNameEditor = dynamic_cast<TextBox*>(FindDescendant(mSavePopup, "Save MidiConfig Name Editor"));
    if (mNameEditor)
        mNameEditor->AddListener(this); // to learn of its deletion
    if (juce::TextEditor* input = FindNameEditorInput())
        input->addListener(this);
    mOkButton = dynamic_cast<Button*>(FindDescendant(mSavePopup, "MidiConfig Save Buttons Ok"));
    mCancelButton = dynamic_cast<Button*>(FindDescendant(mSavePopup, "MidiConfig Save Buttons Cancel"));
    ListenToButton(mOkButton);
    ListenToButton(mCancelButton);
    mMessagePopup = dynamic_cast<MessagePopup*>(FindDescendant(root, "MessagePopup"));
    if (!mMessagePopup)
        throw std::runtime_error(std::string("Mandatory component ") + "MessagePopup" + " not found");
    // The display and the parameter listeners get the state in use at the start, without waiting
    // for a first change.
    UpdateConfigNameDisplay();
    PublishCurrentConfig();
}

std::string NorvaneToolbarMidiConfig::GetFilePattern() const
{
    // An extension "abc" gives "*.abc"; without one, all files are offered.
    return mExtension.empty() ? std::string("*") : "*." + mExtension;
}

// Asks the manager about each pair of controller and channel and calls the function for those that
// have a parameter. The manager's state at the time of the call is what counts, so callers that
// need the old assignments must run this before they change the config. Without a manager the
// function is never called.
template <typename Function>
void NorvaneToolbarMidiConfig::ForEachUserAssignment(Function&& inFunction) const
{
    if (!mManager)
        return;
    for (int32_t cc = 0; cc < MidiAssignmentConfig::kNbControllersPerChannel; ++cc)
        for (int32_t channel = 0; channel < MidiAssignmentConfig::kNbChannels; ++channel)
        {
            // Set afresh for each pair, so that nothing carries over from the one before; a
            // parameter that is still -1 after the call means no assignment.
            int32_t paramId = -1;
            float minimum = 0.0f;
            float maximum = 1.0f;
            bool relative = false;
            int32_t takeover = 0;
            mManager->GetAssignment(cc, channel, paramId, minimum, maximum, relative, takeover, false);
            if (paramId != -1)
                inFunction(paramId, cc, channel, minimum, maximum, relative);
        }
}

juce::PopupMenu NorvaneToolbarMidiConfig::BuildConfigMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader("MIDI Controller Configs");
    const std::vector<std::string> names = mManager ? mManager->GetConfigNames() : std::vector<std::string>();
    const std::string current = mManager ? mManager->GetCurrentConfigName() : std::string();
    menu.addItem(kSaveItem, "Save Current Config... ", true);
    // Greyed out when there are no configs or when the current one has a reserved name;
    // ValidateConfigName refuses the same two names for a save.
    menu.addItem(kDeleteItem, "Delete Current Config",
                 !names.empty() && current != kMidiConfigDefaultName && current != kMidiConfigEmptyName);
    menu.addItem(kImportItem, "Import Config", true);
    menu.addItem(kExportItem, "Export Current Config", !names.empty());
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        // Keeps the item number at or below 0x7ffffffe, so that the addition below cannot overflow
        // an int. A config beyond that is logged and left out of the menu.
        if (k > static_cast<std::size_t>(0x7ffffffe - kFirstConfigItem))
        {
            NLOG("midi", kLogError, "Could not add midi config to the popup");
            continue;
        }
        // The item number carries the config's index in the list, which HandleMenuChoice gets back
        // by subtracting kFirstConfigItem. The current config is ticked.
        menu.addItem(kFirstConfigItem + static_cast<int>(k), Norvane::ToJuceString(names[k]), true,
                     names[k] == current);
    }
    return menu;
}

void NorvaneToolbarMidiConfig::ShowConfigMenu()
{
    // mManager needs no test in here: without a manager the function is not called at all.
    ForEachUserAssignment([this](int32_t inParamId, int32_t inMidiCC, int32_t inChannel, float, float, bool) {
        NLOG("midi", kLogNotice, "[Current midi config] CC", inMidiCC, "-Ch", inChannel, ":",
             mManager->GetParamName(static_cast<uint32_t>(inParamId)));
    });
    juce::PopupMenu menu = BuildConfigMenu();
    juce::PopupMenu::Options options;
    if (mMenuButton)
        options = options.withTargetComponent(mMenuButton);
    // No modal loop: the menu runs on whichever loop serves JUCE (the host's or the module's own),
    // and its choice comes back as a callback. The editor may close while the menu is up: then
    // nothing of it is touched.
    const juce::Component::SafePointer<NorvaneToolbarMidiConfig> alive(this);
    menu.showMenuAsync(options, [alive](int inChoice) {
        if (inChoice == kMenuDismissed || alive == nullptr)
            return;
        // The callback is run by JUCE's message loop, so no exception may leave it; each is logged
        // instead.
        try
        {
            alive->HandleMenuChoice(inChoice);
        }
        catch (const std::exception& inError)
        {
            NLOG("midi", kLogError, "The MIDI config menu's choice failed: ", inError.what());
        }
        catch (...)
        {
            NLOG("midi", kLogError, "The MIDI config menu's choice failed");
        }
    });
}

// The fixed items return from inside the switch, and the other numbers fall through to the choice
// of a config below it.
void NorvaneToolbarMidiConfig::HandleMenuChoice(int inItem)
{
    if (inItem == kMenuDismissed || !mManager)
        return;
    switch (inItem)
    {
    case kSaveItem:
        // Without the name field there would be nothing to type into, so the pop-up is not opened
        // at all.
        if (mSavePopup && mNameEditor)
        {
            mSavePopup->Open("");
            SetEditedName(mManager->GetCurrentConfigName());
            // The name field gets the focus later, in timerCallback, once the pop-up has been
            // opened.
            startTimer(kFocusDelayMs);
        }
        return;
    case kDeleteItem:
        // Nothing is deleted yet: the action runs when the question is answered with Ok.
        Ask("Delete Current Config", "Are you sure you want to delete this config?", "Ok",
            [this] { return DeleteCurrentConfig(); }, true);
        return;
    case kImportItem:
    {
        // The dialog runs the message loop until it closes: the editor, and this toolbar with it,
        // may be gone by then.
        const juce::Component::SafePointer<NorvaneToolbarMidiConfig> alive(this);
        juce::FileChooser chooser("Import MIDI Configuration File ", juce::File(), GetFilePattern(), true);
        // The order of the tests matters: mManager is a member, so it may be read only once the
        // toolbar is known to be still there.
        if (chooser.browseForFileToOpen() && alive != nullptr && mManager)
            mManager->ImportMIDIConfigFromFile(chooser.getResult().getFullPathName().toStdString());
        return;
    }
    case kExportItem:
    {
        const juce::Component::SafePointer<NorvaneToolbarMidiConfig> alive(this);
        juce::FileChooser chooser("Export MIDI Configuration",
                                  juce::File::getSpecialLocation(juce::File::userHomeDirectory), GetFilePattern(),
                                  true);
        if (chooser.browseForFileToSave(true) && alive != nullptr)
            ExportCurrentConfigTo(chooser.getResult());
        return;
    }
    default:
        break;
    }
    // The list is read again, so the index is checked against its present size. Item
    // kFirstConfigItem + 2 is the third name; a number below kFirstConfigItem or past the end does
    // nothing.
    const std::vector<std::string> names = mManager->GetConfigNames();
    const std::size_t index = static_cast<std::size_t>(inItem - kFirstConfigItem);
    if (inItem < kFirstConfigItem || index >= names.size())
        return;
    // Must come before the switch: the withdrawals are built from what the manager holds now, and
    // after SetCurrentConfig the old assignments could no longer be listed. The new ones go out
    // last, so that no withdrawal cancels them.
    PublishUnassignAll();
    mManager->SetCurrentConfig(names[index]);
    UpdateConfigNameDisplay();
    PublishCurrentConfig();
}

bool NorvaneToolbarMidiConfig::ExportCurrentConfigTo(const juce::File& inFile)
{
    if (!mManager)
        return false;
    // Written beside the target first: the file that was there stays until its replacement is whole.
    const juce::File written = inFile.getSiblingFile(inFile.getFileName() + ".tmp").getNonexistentSibling(false);
    // For a target "Live.abc" the data goes to "Live.abc.tmp", or to a free name close to it if
    // that exists, while the config is still given the name "Live".
    const bool exported = mManager->ExportCurrentMIDIConfigOnFile(written.getFullPathName().toStdString(),
                                                                  inFile.getFileNameWithoutExtension().toStdString());
    // The export has to report success, leave a file and let it be moved over the target. If one
    // of these fails, the temporary file is removed and the target keeps its old content.
    if (exported && written.existsAsFile() && written.moveFileTo(inFile))
        return true;
    written.deleteFile();
    NLOG("midi", kLogError, "Could not export the MIDI config to ", inFile.getFullPathName().toStdString());
    return false;
}

// The save pop-up closes before the name is checked, because the check may open a question of its
// own. The text stays in the field: SaveCurrentConfigAs reads it again, perhaps much later, when
// Overwrite is pressed.
void NorvaneToolbarMidiConfig::ConfirmSave()
{
    if (mSavePopup)
        mSavePopup->Close("");
    ValidateConfigName();
}

void NorvaneToolbarMidiConfig::CancelSave()
{
    SetEditedName("");
    if (mSavePopup)
        mSavePopup->Close("");
}

// Three ways out: a reserved name is refused with a message, a name in use is saved after a
// confirmation, and a new name is saved at once.
void NorvaneToolbarMidiConfig::ValidateConfigName()
{
    if (!mManager)
        return;
    // Checked as it will be stored: a longer name that comes down to an existing one replaces it.
    const std::string name = StoredConfigName(GetEditedName());
    if (name == kMidiConfigDefaultName || name == kMidiConfigEmptyName)
        Ask("Save Current Config... ", "This config name is reserved", "Ok", [] { return true; }, false);
    else if (mManager->ConfigExists(name))
        Ask("Save Current Config... ", "This config name is already in use. Overwrite ?", "Overwrite",
            [this] { return SaveCurrentConfigAs(); }, true);
    else
        SaveCurrentConfigAs();
}

// All questions share one message pop-up. Without it the question is dropped and its action does
// not run, so nothing is deleted or overwritten unasked.
void NorvaneToolbarMidiConfig::Ask(const std::string& inTitle, const std::string& inMessage, const std::string& inOk,
                                   std::function<bool()> inOkAction, bool inWithCancel)
{
    if (!mMessagePopup)
        return;
    // Reset first, as a question without Cancel sets button 0 and leaves button 1 alone.
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inMessage);
    mMessagePopup->SetButton(0, inOk, std::move(inOkAction), true);
    if (inWithCancel)
        mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->Open("");
}

bool NorvaneToolbarMidiConfig::SaveCurrentConfigAs()
{
    if (!mManager)
        return true;
    // Cut in the same way as in ValidateConfigName, so that the name saved is the name that was
    // checked.
    const std::string name = StoredConfigName(GetEditedName());
    // A local copy takes the new name. It is saved before it is made current, so that the manager
    // already knows the name. No records are sent, as the assignments themselves stay the same.
    MidiAssignmentConfig config = mManager->GetCurrentConfig(false);
    config.SetName(name);
    mManager->SaveConfig(name, config, false);
    mManager->SetCurrentConfig(name);
    UpdateConfigNameDisplay();
    return true;
}

bool NorvaneToolbarMidiConfig::DeleteCurrentConfig()
{
    if (!mManager)
        return true;
    // Before the deletion, while the manager can still list the assignments to withdraw.
    PublishUnassignAll();
    mManager->DeleteConfig(mManager->GetCurrentConfigName());
    // The config that takes the deleted one's place is the one in use: its assignments go out as
    // a choice of it sends them.
    if (mManager->ConfigExists(mManager->GetCurrentConfigName()))
        PublishCurrentConfig();
    return true;
}

// The parameter's number is not needed, as the toolbar follows a single one, the manager's change
// parameter. The name is read from the manager again.
void NorvaneToolbarMidiConfig::UpdateViewFromModel(int32_t)
{
    Guard("UpdateViewFromModel", [this] { UpdateConfigNameDisplay(); });
}

void NorvaneToolbarMidiConfig::UpdateConfigNameDisplay()
{
    if (!mNameDisplay || !mManager)
        return;
    // With no user config chosen, the default config is the one in use: it is named, not left blank.
    const std::string name = mManager->GetCurrentConfigName();
    mNameDisplay->SetDisplayedText(name.empty() ? kMidiConfigDefaultName : name);
    mNameDisplay->repaint();
}

void NorvaneToolbarMidiConfig::PublishRecord(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, float inMinimum,
                                             float inMaximum, bool inRelative)
{
    // The view below points into this local record, which lives until the call returns.
    const MidiAssignmentRecord record =
        MakeMidiAssignmentRecord(inParamId, inMidiCC, inChannel, inMinimum, inMaximum, inRelative, false);
    SetDataOnNotifiedParams(ParamDataView{record.data(), static_cast<uint32_t>(record.size())}, true);
}

void NorvaneToolbarMidiConfig::PublishCurrentConfig()
{
    ForEachUserAssignment([this](int32_t inParamId, int32_t inMidiCC, int32_t inChannel, float inMinimum,
                                 float inMaximum, bool inRelative) {
        PublishRecord(inParamId, inMidiCC, inChannel, inMinimum, inMaximum, inRelative);
    });
}

// Withdraws the assignments one by one: a parameter 12 on CC 7 goes out as 12 with controller and
// channel -1 and the range 0 to 1. A last record with parameter -1 follows in every case, even
// when nothing was assigned.
void NorvaneToolbarMidiConfig::PublishUnassignAll()
{
    ForEachUserAssignment([this](int32_t inParamId, int32_t, int32_t, float, float, bool) {
        PublishRecord(inParamId, -1, -1, 0.0f, 1.0f, false);
    });
    PublishRecord(-1, -1, -1, 0.0f, 1.0f, false);
}

// Searched at each use rather than kept, so that no pointer is left behind when the text box
// replaces or deletes its input. Null when there is no name editor or it has no input at the
// moment.
juce::TextEditor* NorvaneToolbarMidiConfig::FindNameEditorInput() const
{
    if (!mNameEditor)
        return nullptr;
    for (juce::Component* child : mNameEditor->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            return editor;
    return nullptr;
}

// What is being typed is in the input, so that comes first; the text box's own text serves when
// there is no input, and an empty name when there is no text box.
std::string NorvaneToolbarMidiConfig::GetEditedName() const
{
    if (juce::TextEditor* input = FindNameEditorInput())
        return input->getText().toStdString();
    return mNameEditor ? mNameEditor->GetText() : std::string();
}

void NorvaneToolbarMidiConfig::SetEditedName(const std::string& inName)
{
    if (!mNameEditor)
        return;
    // Both texts are set, since GetEditedName may read either. The false below keeps the input
    // from reporting the change to its listeners.
    mNameEditor->SetText(inName);
    if (juce::TextEditor* input = FindNameEditorInput())
        input->setText(Norvane::ToJuceString(inName), false);
}

void NorvaneToolbarMidiConfig::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                       const juce::MouseEvent&)
{
    // The null tests matter: a button that was not found is null as well, and a null component
    // would otherwise match it.
    if (inComponent != nullptr && inComponent == mMenuButton)
        ShowConfigMenu();
    else if (inComponent != nullptr && inComponent == mCancelButton)
    {
        // A focus still waiting on the timer must not go to the name field of a pop-up that is
        // about to close.
        stopTimer();
        CancelSave();
    }
    else if (inComponent != nullptr && inComponent == mOkButton)
    {
        stopTimer();
        ConfirmSave();
    }
    else if (inComponent == nullptr || inComponent != mNameEditor)
        NLOG("gui", kLogError, "assert fail  => false\nNo widgets contains the event");
}

// Forgets a widget as it goes, so that the destructor and the handlers do not touch it afterwards.
// The pointer is just compared, never followed.
void NorvaneToolbarMidiConfig::onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent)
{
    if (inComponent == mMenuButton)
        mMenuButton = nullptr;
    if (inComponent == mOkButton)
        mOkButton = nullptr;
    if (inComponent == mCancelButton)
        mCancelButton = nullptr;
    if (inComponent == mNameEditor)
        mNameEditor = nullptr;
}

// Return in the name field does the same as the Ok button.
void NorvaneToolbarMidiConfig::textEditorReturnKeyPressed(juce::TextEditor&)
{
    Guard("textEditorReturnKeyPressed", [this] { ConfirmSave(); });
}

// Escape in the name field does the same as the Cancel button: the text is cleared and the pop-up
// closes.
void NorvaneToolbarMidiConfig::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Guard("textEditorEscapeKeyPressed", [this] { CancelSave(); });
}

void NorvaneToolbarMidiConfig::timerCallback()
{
    Guard("timerCallback", [this] {
        // A JUCE timer repeats until it is stopped; stopped here, it moves the focus once per
        // opening and does not pull it back while the user works elsewhere.
        stopTimer();
        if (mNameEditor)
            mNameEditor->Focus();
    });
}

} // namespace Norvane::JuceNorvaneLib

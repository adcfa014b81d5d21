/*
 * Turns clicks and menu choices on the preset toolbar into loads, saves, imports and exports, and
 * turns the preset manager's notifications back into button texts and signals. A toolbar of slot 0
 * has buttons, popups and menus; one of another slot relays signals and slots.
 * UpdateAfterChildrenLoading has to find the buttons, and InitAfterAllGUILoaded the popups, before
 * the user can work with them. Steps and menu picks first move the current preset of the browser
 * model and then load it through one restartable timer. Menus and file dialogs answer later, so
 * their callbacks hold a SafePointer and do nothing for a toolbar that is gone. The simple toolbar
 * at the end adds a menu that filters by one bank or one type.
 */
#include "PresetBrowser/BrowserToolbarPreset.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NFont.h"
#include "NLookAndFeel.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetImportExport.h"
#include "PresetBrowser/BrowserCallbacks.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetLoader.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "Project/ProjectManager.h"
#include "SoundDesignManager/ContentWindow.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "Preset/PresetLoaderComponent.h"
#include "widgets/PlaylistComponent.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = WrapperLib::InstrumentIds;

namespace {

constexpr const char* kCategory = "preset";
// The dot is part of the text: ImportFile compares it with getFileExtension, which returns the dot
// as well, and the chooser patterns put a bare "*" in front of it, which gives "*.tbplaylist".
constexpr const char* kPlaylistExtension = ".tbplaylist";

// The instrument index the browser's queries take for the current product: the layout host's
// index stands for every instrument.
int32_t CurrentBrowserInstrument()
{
    const auto index = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
    return index == static_cast<int32_t>(InstrumentIds::kTonebayIndex) ? kAnyInstrumentKey : index;
}

// A text made into one file name: separators and characters file systems refuse are dropped.
std::string LegalFileName(const std::string& inName)
{
    return juce::File::createLegalFileName(Norvane::ToJuceString(inName)).toStdString();
}

// Accepts null because the type button is optional and a slot's toolbar has no buttons at all, so
// callers such as SetStepButtonsOff need no test of their own.
void Toggle(Button* inButton, bool inOn)
{
    if (inButton)
        inButton->SetToggleState(inOn);
}

} // namespace

// ---- Construction ----

BrowserToolbarPreset::BrowserToolbarPreset(const std::string& inName, IPresetManager* inManager,
                                           const std::string& inExtension, bool inStandalone, uint32_t inSlotIndex)
    : DeclarativeUI::SmartComponent(inName),
      DeclarativeUI::ISmartComponentListener(inName + "_Listener"),
      mManager(inManager),
      mExtension(inExtension),
      mPresetFilePattern(inExtension.empty() ? "*" : "*." + inExtension),
      mStandalone(inStandalone),
      mSlotIndex(inSlotIndex),
      mLastFolder(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)),
      mPresetPopupMenu(inManager, 2, true)
{
    // The signals exist even without a manager, while the slots below need one. The extension
    // handed to the constructor comes without its dot: "abc" gives the file pattern "*.abc", and
    // an empty extension gives "*".
    RegisterSignals();
    if (mManager)
    {
        RegisterPresetToolbarSlots(*this, *this, *mManager, static_cast<int32_t>(mSlotIndex));
        RegisterSlot<void(const std::string&)>("LoadChosenPreset",
                                               [this](const std::string& inLoader) { LoadChosenPreset(inLoader); });
        // Comes last, so that a notification finds the signals and slots registered. The
        // destructor has to undo it, since the manager keeps a pointer to this toolbar.
        mManager->AddListener(this);
    }
}

// Takes the toolbar out of everything that could still call it before its members go: slot
// connections, the sound design window with its closing callback, the load timer, the buttons and
// at last the manager. A new registration made elsewhere in this class needs its counterpart here.
BrowserToolbarPreset::~BrowserToolbarPreset()
{
    ExpireSlotConnections();
    mSoundDesignWindow.reset();
    stopTimer(kDeferredLoadTimer);
    for (Button* button : {mTypeButton, mPresetButton, mSettingsButton, mNextButton, mPreviousButton})
        if (button)
            button->RemoveListener(this);
    if (mManager)
    {
        // The pending test runs first because asking for the controller can open the database. The
        // views are cleared only when the controller still holds this toolbar; a slot's toolbar,
        // or one replaced by a newer GUI, must leave the views of the other alone.
        mManager->RemoveListener(this);
        // The controller forgets the views of this GUI (a database not opened yet stays closed).
        if (!mManager->IsPresetBrowserControllerPending() && mManager->HasPresetBrowserController() &&
            Controller().GetToolbar() == this)
            Controller().ClearViews();
    }
}

// Publishes the signal members by name. Connections are made through these texts, as
// UpdateAfterChildrenLoading does with "ParameterValueChanged", so changing a text here breaks its
// connections at run time and not at compile time.
void BrowserToolbarPreset::RegisterSignals()
{
    RegisterSignal("LoadAnyPreset", &mLoadAnyPreset);
    RegisterSignal("LoadPresetFromPlaylist", &mLoadPresetFromPlaylist);
    RegisterSignal("LoadPreset", &mLoadPreset);
    RegisterSignal("LoadPresetMulti", &mLoadPresetMulti);
    RegisterSignal("ChangeCurrentPresetName", &mChangeCurrentPresetName);
    RegisterSignal("ChangeCurrentPresetMultiName", &mChangeCurrentPresetMultiName);
    RegisterSignal("StartLoadPresetMulti", &mStartLoadPresetMulti);
    RegisterSignal("StopLoadPresetMulti", &mStopLoadPresetMulti);
    RegisterSignal("StartLoadPreset", &mStartLoadPreset);
    RegisterSignal("StopLoadPreset", &mStopLoadPreset);
    RegisterSignal("OpenAudioSettings", &mOpenAudioSettings);
    RegisterSignal("OpenAbout", &mOpenAbout);
    RegisterSignal("ImportSuccessful", &mImportSuccessful);
    RegisterSignal("Save", &mSave);
    RegisterSignal("SaveDone", &mSaveDone);
    RegisterSignal("CustomItemClicked", &mCustomItemClicked);
    RegisterSignal("ZoomIn", &mZoomIn);
    RegisterSignal("ZoomOut", &mZoomOut);
}

// Copies the XML options into a toolbar just built; CreateToolbar calls it before the toolbar is
// handed out. inBuilder may be null, in which case InitAfterAllGUILoaded supplies the builder
// later. Unless the XML says otherwise, inline delete is off and the other three options are on.
void BrowserToolbarPreset::ReadAttributes(BrowserToolbarPreset& ioToolbar, rapidxml::xml_node<char>* inNode,
                                          DeclarativeUI::UIBuilderContext& ioContext, DeclarativeUI::UIBuilder* inBuilder)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                     ioContext.mPredefinedStyles,
                                                                     ioContext.mStringConstants);
    // "inline-delete" and "show-playlist-io" belong to the element alone; the others may come
    // from its style.
    ioToolbar.mInlineDelete = Utils::GetBoolAttribute("inline-delete", inNode, nullptr, false, ioContext);
    ioToolbar.mShowPlaylistIo = Utils::GetBoolAttribute("show-playlist-io", inNode, nullptr, true, ioContext);
    ioToolbar.mEnableSave = Utils::GetBoolAttribute("enable-save", inNode, style, true, ioContext);
    ioToolbar.mSelectAfterImport = Utils::GetBoolAttribute("select-after-import", inNode, style, true, ioContext);
    ioToolbar.mBuilder = inBuilder;
}

namespace {

// Shared by both Create functions, so that the two toolbar classes read the same attributes. A
// negative slot index in the context becomes 0, which makes the toolbar the main one with buttons
// and popups.
template <typename Toolbar>
Toolbar* CreateToolbar(rapidxml::xml_node<char>* inNode, const std::string& inName,
                       DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inManager,
                       DeclarativeUI::UIBuilder* inBuilder)
{
    const std::string extension = DeclarativeUI::UIBuilderUtils::GetStringAttribute(
        "extension", inNode, nullptr, std::string(), ioContext.mStringConstants);
    auto toolbar = std::make_unique<Toolbar>(inName, inManager, extension, ioContext.mStandalone,
                                             static_cast<uint32_t>(std::max(ioContext.mSlotIndex, 0)));
    BrowserToolbarPreset::ReadAttributes(*toolbar, inNode, ioContext, inBuilder);
    // The unique_ptr is given up only here, so an exception while the attributes are read still
    // frees the toolbar. From here on the caller owns the raw pointer.
    return toolbar.release();
}

} // namespace

BrowserToolbarPreset* BrowserToolbarPreset::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                   DeclarativeUI::UIBuilderContext& ioContext,
                                                   IPresetManager* inManager, DeclarativeUI::UIBuilder* inBuilder)
{
    return CreateToolbar<BrowserToolbarPreset>(inNode, inName, ioContext, inManager, inBuilder);
}

SimpleBrowserToolbarPreset* SimpleBrowserToolbarPreset::Create(rapidxml::xml_node<char>* inNode,
                                                               const std::string& inName,
                                                               DeclarativeUI::UIBuilderContext& ioContext,
                                                               IPresetManager* inManager,
                                                               DeclarativeUI::UIBuilder* inBuilder)
{
    return CreateToolbar<SimpleBrowserToolbarPreset>(inNode, inName, ioContext, inManager, inBuilder);
}

// The one way to the browser controller in this class. It throws without a manager, and asking the
// manager may create the controller, which is why the destructor checks for one before calling
// this.
PresetBrowserController& BrowserToolbarPreset::Controller() const
{
    if (!mManager)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return mManager->GetPresetBrowserController();
}

// ---- Children and popups ----

bool BrowserToolbarPreset::IsMandatoryButtonsDefined() const
{
    // The type button is left out on purpose: a toolbar may lack it, and ShowTypeMenu,
    // UpdateSongLabel and SetButtonText each cope with null.
    if (mPresetButton && mPreviousButton && mNextButton && mSettingsButton)
        return true;
    NLOG("internal", kLogError, NLOG_LOCATION, "Missing mandatory button in toolbar. ", NLOG_LOCATION);
    return false;
}

void BrowserToolbarPreset::UpdateAfterChildrenLoading()
{
    // A slot's toolbar has no children of its own: it only relays signals and slots.
    if (mSlotIndex != 0)
        return;
    Controller().SetToolbar(this);
    // A child goes by its own name, or by the toolbar's name, a blank and its name, so that two
    // toolbars can share one GUI, whose component names are unique.
    const auto child = [this](const char* inName) {
        // For a toolbar named "Main" the search for "Toolbar_Preset_Next" tries that name first
        // and then "Main Toolbar_Preset_Next". A component found under the name that is not a
        // Button yields null and so counts as missing.
        DeclarativeUI::SmartComponent* found = GetChildComponent(inName);
        if (!found)
            found = GetChildComponent(getName().toStdString() + " " + inName);
        return dynamic_cast<Button*>(found);
    };
    mTypeButton = child("Toolbar_Preset_Type");
    mPresetButton = child("Toolbar_Preset_Preset");
    mSettingsButton = child("Toolbar_Settings_Button");
    mPreviousButton = child("Toolbar_Preset_Previous");
    mNextButton = child("Toolbar_Preset_Next");
    if (!IsMandatoryButtonsDefined())
        NTHROW("Missing at least one mandatory button");

    // Both step buttons must be ButtonControlled for either to be connected; with only one of them
    // of that kind, stepping works through clicks alone. A connection that cannot be made stops
    // the loading of the GUI with an exception.
    if (dynamic_cast<ButtonControlled*>(mNextButton) && dynamic_cast<ButtonControlled*>(mPreviousButton))
    {
        const std::pair<Button*, const char*> links[] = {{mNextButton, "GetNext"}, {mPreviousButton, "GetPrevious"}};
        for (const auto& [button, slot] : links)
        {
            DeclarativeUI::SignalConnector connector(button, this);
            if (!connector.Connect("ParameterValueChanged", slot))
                NTHROW(std::string("Cannot connect signal ParameterValueChanged from ButtonControlled ") +
                       (button == mNextButton ? "Next" : "Previous") + " to slot " + slot + " from BrowserToolbarPreset");
        }
    }
    for (Button* button : {mTypeButton, mPresetButton, mSettingsButton, mNextButton, mPreviousButton})
        if (button)
            button->AddListener(this);
    SetButtonText(mTypeButton, "ALL TYPES");
    // Kept so that RestoreSettingsImages can put the image back later. The settings button is
    // known to exist here, because the check for mandatory buttons above has already thrown
    // otherwise.
    mSettingsImagePath = mSettingsButton->GetImagePath("bg-image");
    PrepareMenuIcons();
}

// Runs when the whole GUI exists, because the popups are not children of the toolbar but are
// looked up from the root component. For slot 0 it can throw; for other slots it only sets the
// builder and shows the current preset.
void BrowserToolbarPreset::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    if (!mBuilder)
        mBuilder = inBuilder;
    if (mSlotIndex == 0)
    {
        mBrowserView = Controller().GetPresetBrowser();
        DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
        // Without a save popup Save As saves in place; a component of that name must be the popup.
        if (DeclarativeUI::SmartComponent* found =
                root ? root->GetChildComponent(PresetSavePopup::kPresetSavePopupName, true) : nullptr)
        {
            mSavePopup = dynamic_cast<PresetSavePopup*>(found);
            if (!mSavePopup)
                throw std::runtime_error("Mandatory component preset save popup not found in BrowserToolbarPreset");
        }
        mMessagePopup = root ? dynamic_cast<MessagePopup*>(root->GetChildComponent(MessagePopup::kMessagePopupName, true))
                             : nullptr;
        // Unlike the save popup, the message popup is required, and one of another kind counts as
        // missing. A null builder has no root to search, so for slot 0 it ends in this exception
        // too.
        if (!mMessagePopup)
            throw std::runtime_error(std::string("Mandatory component ") + MessagePopup::kMessagePopupName +
                                     " not found  in BrowserToolbarPreset");
    }
    // Shows the preset that is already loaded: a manager that got its preset before this GUI was
    // opened sends no new notification for it. This also sends the load and name signals once.
    OnPresetListChanged();
    // Only slot 0 can get past the test of mMessagePopup, so a GUI with several slot toolbars
    // shows the error once.
    if (isVisible() && mMessagePopup && mManager && mManager->HasPresetBrowserController() &&
        !Controller().GetDatabase().IsUsable())
        ShowMessage("Error", "Some critical files are corrupted. Please reinstall your plugin.", true);
}

bool BrowserToolbarPreset::HasOpenPopup() const
{
    return (mSavePopup && mSavePopup->isShowing()) || (mMessagePopup && mMessagePopup->isShowing());
}

void BrowserToolbarPreset::SetButtonText(Button* inButton, const std::string& inText)
{
    if (!inButton)
        return;
    inButton->SetText(inText);
    inButton->repaint();
}

void BrowserToolbarPreset::SetStepButtonsOff()
{
    Toggle(mNextButton, false);
    Toggle(mPreviousButton, false);
}

// Sets the remembered path for the normal and the hover image alike. Until
// UpdateAfterChildrenLoading has stored a path, and for a slot's toolbar, it does nothing.
void BrowserToolbarPreset::RestoreSettingsImages()
{
    if (!mSettingsButton || mSettingsImagePath.empty())
        return;
    mSettingsButton->AddImage("bg-image", mSettingsImagePath, false);
    mSettingsButton->AddImage("bg-image-hover", mSettingsImagePath, false);
}

void BrowserToolbarPreset::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                   const juce::MouseEvent& /*inEvent*/)
{
    if (!inComponent)
        return;
    if (inComponent == mSettingsButton)
    {
        // Only a click that leaves the button switched on opens the menu. ShowMenuAttached
        // switches the button off again when the menu closes.
        if (mSettingsButton->GetToggleState())
            ShowMainMenu();
    }
    else if (inComponent == mNextButton)
        LoadNextPreset(1.0);
    else if (inComponent == mPreviousButton)
        LoadPreviousPreset(1.0);
    else if (inComponent == mTypeButton)
        ShowTypeMenu();
    else if (inComponent == mPresetButton)
        OnPresetButtonClicked();
}

// ---- Messages ----

void BrowserToolbarPreset::ShowMessage(const std::string& inTitle, const std::string& inMessage, bool inOkButton)
{
    if (!mMessagePopup)
        return;
    // The popup is one object shared by all messages, so it is reset before it is filled;
    // otherwise buttons of the message before could stay. With inOkButton false no button is set
    // at all.
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inMessage);
    if (inOkButton)
        mMessagePopup->SetButton(0, "Ok", [] { return true; }, true);
    mMessagePopup->Open("");
}

// Opens a message that stays until somebody ends it. Whoever calls this has to make sure that each
// outcome, a cancelled dialog included, reaches CloseMessage or replaces the text with another
// message, as ImportFile and ExportPresetToFile do.
void BrowserToolbarPreset::ShowPleaseWait(const std::string& inTitle, const std::string& inMessage)
{
    if (!mMessagePopup)
        return;
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inMessage);
    mMessagePopup->SetButton(0, "Please wait", [] { return true; }, false);
    mMessagePopup->Open("");
}

void BrowserToolbarPreset::CloseMessage()
{
    if (mMessagePopup)
        mMessagePopup->Close("");
}

// ---- The shown preset ----

PresetDataId BrowserToolbarPreset::GetShownPresetId() const
{
    if (!mManager)
        return PresetDataId();
    const PresetData& current = mManager->GetCurrentPreset();
    // Slots count from 1 and children from 0: with three children, slot 2 shows mChildIds[1]. Slot
    // 0, and a slot beyond the children such as slot 4 here, show the preset as a whole.
    if (mSlotIndex >= 1 && mSlotIndex <= current.mChildIds.size())
        return current.mChildIds[mSlotIndex - 1];
    return current.mId;
}

std::string BrowserToolbarPreset::GetShownPresetDisplayName() const
{
    // The modified mark is added for display only. Code that looks up a preset has to use
    // GetShownPresetId, whose name does not carry the mark.
    return mManager ? GetShownPresetId().mName + mManager->GetModifiedMark() : std::string();
}

void BrowserToolbarPreset::EmitPresetNameChanged()
{
    const PresetDataId shown = GetShownPresetId();
    // Mode 1 is the multi form of a preset, and its name goes out on a signal of its own. A slot's
    // toolbar decides by the child it shows, not by the preset around it.
    if (shown.mMode == 1)
        mChangeCurrentPresetMultiName(GetShownPresetDisplayName());
    else
        mChangeCurrentPresetName(GetShownPresetDisplayName());
}

// ---- Preset manager notifications ----

void BrowserToolbarPreset::OnPresetLoadResult(int32_t inStatus)
{
    // Status 0 reports that a load begins and is announced even by a hidden toolbar; 1 and 2 are
    // failures and are shown only by a visible one. Other values pass without effect.
    if (inStatus == 0)
    {
        SetStepButtonsOff();
        const PresetDataId& pending = mManager->GetPresetLoader().GetPresetToLoad().mId;
        // A load counts as multi only when a mode 1 preset goes into slot 0. OnPresetChanged
        // applies the same test before it sends the stop signal, so the two must change together
        // or a start would be left without its matching stop.
        if (pending.mMode == 1 && mManager->GetPresetLoader().GetSlotIndex() == 0)
            mStartLoadPresetMulti();
        else
            mStartLoadPreset();
        return;
    }
    if (!isVisible())
        return;
    if (inStatus == 1)
        ShowMessage("Error", "The preset can't be found.", true);
    else if (inStatus == 2)
        ShowMessage("Error",
                    std::string("This preset can't be opened in this version of ") + InstrumentIds::kProductFullName +
                        ".\nPlease update to the latest version.",
                    true);
}

void BrowserToolbarPreset::OnPresetListChanged()
{
    RestoreSettingsImages();
    if (mSlotIndex == 0)
        repaint();
    // A new list may also bring a new current preset, so the whole sequence of OnPresetChanged
    // follows, with its texts and signals.
    OnPresetChanged();
}

// Refreshes all that depends on the shown preset. The order is fixed: the button text first, then
// the end of the load, the load signals, the name signals and the AfterPresetChanged hook, and at
// last the components are enabled again. A receiver of the signals therefore finds the button
// already up to date.
void BrowserToolbarPreset::OnPresetChanged()
{
    if (!mManager)
        return;
    const PresetDataId shown = GetShownPresetId();
    SetButtonText(mPresetButton, GetShownPresetDisplayName());
    if (mSlotIndex == 0 && mBrowserView)
        mBrowserView->ClearSearch();
    const PresetLoader& loader = mManager->GetPresetLoader();
    // Asks what the loader was told to load, while the choice of the load signal further down asks
    // what this toolbar shows. The two can differ: when a mode 1 preset goes into slot 0, the
    // toolbar of slot 1 sends StopLoadPresetMulti, and then LoadPreset if its child has mode 0.
    const bool multiLoad = loader.GetPresetToLoad().mId.mMode == 1 && loader.GetSlotIndex() == 0;
    if (multiLoad)
        mStopLoadPresetMulti();
    else
        mStopLoadPreset();
    if (shown.mMode == 1)
        mLoadPresetMulti();
    else
        mLoadPreset();
    mLoadPresetFromPlaylist(shown.mPlaylistPreset);
    mLoadAnyPreset();
    EmitPresetNameChanged();
    AfterPresetChanged();
    // The casts give the three pointers one type, which the braced list needs. The step buttons
    // are null in a slot's toolbar, hence the test in the loop.
    for (juce::Component* component : {static_cast<juce::Component*>(mNextButton),
                                       static_cast<juce::Component*>(mPreviousButton), static_cast<juce::Component*>(this)})
        if (component)
            component->setEnabled(true);
}

void BrowserToolbarPreset::OnPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    const PresetDataId& pending = mManager->GetPresetLoader().GetPresetToLoad().mId;
    // While the loader holds a preset with both a name and a bank, edits leave the text and the
    // name signals alone.
    if (!pending.mName.empty() && !pending.mPackName.empty())
        return;
    if (mPresetButton)
    {
        // Slot 0 with part -1 stands for an edit of the whole preset, and then the name comes from
        // the edited id. For an edit in a slot or part, the name of the preset this toolbar shows
        // is used.
        const std::string name = inSlot == 0 && inPart == -1 ? inEditedId.mName + mManager->GetModifiedMark()
                                                             : GetShownPresetDisplayName();
        // Edits can arrive in quick succession, for example while a control is dragged; comparing
        // first saves a repaint when the mark is already shown.
        if (mPresetButton->GetText() != name)
            SetButtonText(mPresetButton, name);
    }
    EmitPresetNameChanged();
}

// ---- Navigation ----

void BrowserToolbarPreset::LoadNextPreset(double inValue)
{
    StepPreset(inValue, +1);
}

void BrowserToolbarPreset::LoadPreviousPreset(double inValue)
{
    StepPreset(inValue, -1);
}

// Moves one preset forward (+1) or back (-1) for both step buttons. It tries, in this order, the
// hooks of derived toolbars, the songs of an active playlist, the neighbouring result row, and row
// 0. Only the last two schedule a load here; hooks and playlists take care of their own.
void BrowserToolbarPreset::StepPreset(double inValue, int32_t inDirection)
{
    // Written as a negation so that a NaN is refused along with zero and negative values. Stepping
    // is also blocked while the save popup is visible, because the popup was opened for the preset
    // that is current now.
    if (!(inValue > 0.0) || (mSavePopup && mSavePopup->isVisible()))
        return;
    const bool next = inDirection > 0;
    NLOG(kCategory, kLogNotice, next ? "Load Next Preset - val:" : "Load Previous Preset - val:", inValue);
    if (next ? HandleNextRequest() : HandlePreviousRequest())
        return;
    PresetBrowserController& controller = Controller();
    PresetBrowserModel& model = controller.GetModel();
    // The first row with a file from a row on, in the step's direction.
    const auto select = [&controller, next](int32_t inFrom) {
        if (next)
            controller.LoadNextPreset(inFrom);
        else
            controller.LoadPreviousPreset(inFrom);
    };
    const auto rows = static_cast<int32_t>(model.mRows.size());
    // An empty result list enters this block even without a current preset, so that the songs of a
    // playlist can still be stepped through. With rows but no current preset, the block is skipped
    // and row 0 is taken.
    if (!model.mCurrentId.mName.empty() || rows == 0)
    {
        PlaylistController& playlists = controller.GetPlaylistController();
        if (playlists.GetCurrentIndex() != -1)
        {
            if (next)
                playlists.SelectNextSong();
            else
                playlists.SelectPreviousSong();
            return;
        }
        // The row is looked up by id because filtering may have moved the preset since it was
        // selected. When the current filter hides it, the answer is -1 and the step starts again
        // from row 0.
        const int32_t row = controller.FindPresetRow(model.mCurrentId, model.mCurrentRow);
        if (row != -1)
        {
            // No wrap-around: the last row (or the first) stays where it is.
            const int32_t to = row + inDirection;
            // With ten rows and the current preset in row 9, next gives 10, which is outside the
            // list, so nothing is selected or loaded. In row 4 it gives 5, and the search for a
            // row with a file starts there.
            if (to >= 0 && to < rows)
            {
                select(to);
                // The search may find no row with a file in that direction. A negative current row
                // is taken as such a result, and nothing is loaded.
                if (model.mCurrentRow >= 0)
                    ScheduleSelectedPresetLoad();
            }
            return;
        }
        if (rows == 0)
            return;
    }
    // Without a current preset among the rows: the first row with a file (previous takes only row 0).
    select(0);
    ScheduleSelectedPresetLoad();
}

// Shows the new name at once but leaves the load to the timer. Each call restarts the timer, so
// three quick steps give three name changes and one load, that of the last preset. The model's
// current preset must be set before this is called.
void BrowserToolbarPreset::ScheduleSelectedPresetLoad()
{
    PresetBrowserModel& model = Controller().GetModel();
    // The path is copied, so the timer loads the preset chosen now even if the model moves on
    // before it fires.
    mSelectedPath = model.mCurrentPresetPath;
    NLOG(kCategory, kLogNotice, "PreviousNextReloadTimer Selected : ", model.mCurrentId.mPackName, ",",
         model.mCurrentId.mName);
    SetButtonText(mPresetButton, model.mCurrentId.mName);
    stopTimer(kDeferredLoadTimer);
    startTimer(kDeferredLoadTimer, kDeferredLoadDelayMs);
}

void BrowserToolbarPreset::timerCallback(int inTimerId)
{
    if (inTimerId != kDeferredLoadTimer)
        return;
    try
    {
        // JUCE timers repeat until they are stopped, so without this the same preset would be
        // loaded again after every delay. It stands before the load, so that a load that throws
        // does not leave the timer running.
        stopTimer(kDeferredLoadTimer);
        Controller().LoadPreset(0, mSelectedPath, true);
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "The preset could not be loaded: ", e.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, "The preset could not be loaded");
    }
}

// ---- Menus ----

void BrowserToolbarPreset::ShowMenuAttached(juce::PopupMenu inMenu, Button* inButton,
                                            std::function<void(BrowserToolbarPreset&, int)> inDone,
                                            int inMaximumColumns)
{
    juce::PopupMenu::Options options;
    if (inButton)
        options = options.withTargetComponent(inButton).withMinimumWidth(inButton->getWidth());
    // A limit of 0 or less leaves the number of columns to the menu itself.
    if (inMaximumColumns > 0)
        options = options.withMaximumNumColumns(inMaximumColumns);
    Toggle(inButton, true);
    // The menu returns at once and answers later, when the toolbar or the button may have been
    // deleted; both pointers then read as null. The button is switched off before the toolbar is
    // tested, so it does not stay on when only the toolbar has gone. A dismissed menu answers 0,
    // and inDone has to cope with that.
    juce::Component::SafePointer<BrowserToolbarPreset> self(this);
    juce::Component::SafePointer<Button> button(inButton);
    inMenu.showMenuAsync(options, [self, button, done = std::move(inDone)](int inResult) {
        if (button)
            button->SetToggleState(false);
        if (!self)
            return;
        self->Guard("menu", [&] { done(*self, inResult); });
    });
}

juce::PopupMenu BrowserToolbarPreset::BuildPresetListMenu()
{
    PresetBrowserModel& model = Controller().GetModel();
    juce::PopupMenu menu;
    const auto rows = static_cast<int32_t>(model.mRows.size());
    // The paths of the rows are kept beside the menu because the results can change while it is
    // open. Rows without a name get a path too, so that the index stays the item id minus 1.
    mPresetListPaths.clear();
    for (const PresetRow& row : model.mRows)
        mPresetListPaths.push_back(row.mPath);
    // Item ids are the row plus 1, since 0 means that nothing was picked. With three rows whose
    // second has no name, the menu holds ids 1 and 3, and id 3 leads HandlePresetListChoice to
    // mPresetListPaths[2].
    for (int32_t row = 0; row < rows; ++row)
    {
        const std::string& name = model.mRows[static_cast<size_t>(row)].mId.mName;
        if (!name.empty())
            menu.addItem(row + 1, Norvane::ToJuceString(name), true, row == model.mCurrentRow);
    }
    if (rows > 0 && mInlineDelete)
    {
        menu.addSeparator();
        menu.addItem(kDeleteCurrentId, "Delete current");
    }
    return menu;
}

void BrowserToolbarPreset::ShowPresetListMenu()
{
    ShowMenuAttached(BuildPresetListMenu(), mPresetButton,
                     [](BrowserToolbarPreset& inToolbar, int inId) { inToolbar.HandlePresetListChoice(inId); });
}

void BrowserToolbarPreset::OnPresetButtonClicked()
{
    ShowPresetListMenu();
}

void BrowserToolbarPreset::HandlePresetListChoice(int inId)
{
    PresetBrowserModel& model = Controller().GetModel();
    if (inId >= 1 && static_cast<size_t>(inId - 1) < mPresetListPaths.size())
    {
        // The row of the file the menu showed, wherever the results put it since; none once it is gone.
        const std::string& path = mPresetListPaths[static_cast<size_t>(inId - 1)];
        const auto found = std::find_if(model.mRows.begin(), model.mRows.end(),
                                        [&](const PresetRow& inRow) { return inRow.mPath == path; });
        if (found == model.mRows.end())
            return;
        // No row is passed (-1); StepPreset finds the row from the id when it needs one.
        model.SetCurrentPreset(found->mId, found->mPath, -1);
        ScheduleSelectedPresetLoad();
    }
    else if (inId == kDeleteCurrentId)
        DeleteShownPreset();
}

void BrowserToolbarPreset::DeleteShownPreset()
{
    if (!mMessagePopup)
        return;
    const PresetDataId shown = GetShownPresetId();
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Delete Presets");
    // Factory presets can be deleted only in sound-design mode. Otherwise the popup just explains
    // this and offers no button that deletes.
    if (shown.mIsFactory && !mManager->IsSoundDesignMode())
    {
        mMessagePopup->SetMessage("You are not allowed to delete the selected preset");
        mMessagePopup->SetButton(0, "Ok", [] { return true; }, true);
    }
    else
    {
        mMessagePopup->SetMessage("Are you sure you want to delete preset " + shown.mName + "?");
        juce::Component::SafePointer<BrowserToolbarPreset> self(this);
        // The id is captured by value, so the preset deleted is the one named in the question,
        // even if another one has been loaded before the answer.
        mMessagePopup->SetButton(0, "Ok", [self, shown] {
            if (self)
            {
                PresetBrowserController& controller = self->Controller();
                const std::string path = controller.GetPresetFilePath(shown);
                // A preset without a file has nothing to delete; the list is refreshed in either
                // case, so that it matches the database.
                if (!path.empty())
                    controller.DeletePresetByPath(path);
                controller.filterResultList(true, true);
            }
            return true;
        }, true);
        mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    }
    mMessagePopup->Open("");
}

void BrowserToolbarPreset::ShowTypeMenu()
{
    if (!mTypeButton)
        return;
    // The menu is a member and not a local object, because HandleTypeMenuChoice reads the picked
    // preset, the entries and the menu's structure after it has closed.
    mPresetPopupMenu.SetTargetComponent(mTypeButton);
    mPresetPopupMenu.SetSelectedPreset(Controller().GetModel().mCurrentId);
    Toggle(mTypeButton, true);
    juce::Component::SafePointer<BrowserToolbarPreset> self(this);
    juce::Component::SafePointer<Button> button(mTypeButton);
    mPresetPopupMenu.ShowPopupMenu(PresetPopupMenu::kByTypes, true, [self, button](int32_t inResult) {
        if (button)
            button->SetToggleState(false);
        if (self)
            self->Guard("type menu", [&] { self->HandleTypeMenuChoice(inResult); });
    });
}

namespace {

// The smallest and largest item id below a menu (its submenus included); 0 and -1 when none.
void IdRange(const juce::PopupMenu& inMenu, int& ioLow, int& ioHigh)
{
    for (juce::PopupMenu::MenuItemIterator it(inMenu, true); it.next();)
    {
        const int id = it.getItem().itemID;
        // Separators and the headings of submenus have no id above 0. Because real ids start at 1,
        // a low end of 0 can stand for "not set yet": the ids 7, 3 and 5 give the ranges 7 to 7, 3
        // to 7 and 3 to 7.
        if (id <= 0)
            continue;
        ioLow = ioLow == 0 ? id : std::min(ioLow, id);
        ioHigh = std::max(ioHigh, id);
    }
}

} // namespace

// Finds out from which part of the menu the pick came, since that decides the filters: a "FILTER"
// row keeps them, an entry of "ALL TYPES" clears them, and an entry of a type selects that type
// alone. The picked preset is then made current and loaded.
void BrowserToolbarPreset::HandleTypeMenuChoice(int32_t inResult)
{
    if (inResult <= 0)
        return;
    const PresetDataId picked = mPresetPopupMenu.GetSelectedPreset();
    // The entries of the "ALL TYPES" submenu: those of the "FILTER" rows come first, then its own,
    // then the types'.
    const std::vector<PresetPopupMenu::Entry>& entries = mPresetPopupMenu.GetEntries();
    int first = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                               [](const PresetPopupMenu::Entry& inEntry) { return inEntry.mSlot == -1; }));
    // Until the menu says otherwise, the "ALL TYPES" range is empty. Without such a submenu, each
    // entry after the "FILTER" rows is therefore handled as one of a type.
    int end = first;
    bool afterAll = false;
    for (juce::PopupMenu::MenuItemIterator it(mPresetPopupMenu.GetMenu()); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (!item.subMenu)
            continue;
        int low = 0;
        int high = -1;
        IdRange(*item.subMenu, low, high);
        if (item.text == "ALL TYPES")
        {
            // Ids are positions plus 1, so low - 1 is the first position and high is one past the
            // last. Take ids 1 and 2 for "FILTER" rows, 3 to 8 for "ALL TYPES" and 9 to 12 for the
            // next submenu: the range is 2 up to but not including 8. Id 5 (position 4) clears the
            // filters, id 10 (position 9) selects its type.
            first = low > 0 ? low - 1 : first;
            end = high;
            afterAll = true;
        }
        else if (afterAll && low > 0)
        {
            // The first submenu with items after "ALL TYPES" settles where that range ends, so the
            // search can stop there.
            end = low - 1;
            break;
        }
    }
    const int position = inResult - 1;
    PresetBrowserController& controller = Controller();
    if (position >= first && position < end)
    {
        SetButtonText(mTypeButton, "ALL TYPES");
        controller.ClearAllFilters(true);
    }
    else if (position >= end)
    {
        // The filters are cleared and the type selected before the result list is asked for, so
        // the list is built from the final selection.
        controller.ClearAllFilters(false);
        controller.GetTypesController().SetSelectedNames({picked.mType}, false);
        controller.filterResultList(true, true);
        SetButtonText(mTypeButton, picked.mType);
    }
    const std::string path = controller.GetPresetFilePath(picked);
    // Without an instrument index or a file, the model keeps its current preset, and that one is
    // what the call below schedules.
    if (picked.mInstrumentIndex != 0 && !path.empty())
        controller.GetModel().SetCurrentPreset(picked, path, -1);
    ScheduleSelectedPresetLoad();
}

// Names what the results are narrowed by, and the first match wins: the playlist of the current
// song, then "FILTER" for active filters, then the type when exactly one is selected. With no type
// or with several, the text is "ALL TYPES".
void BrowserToolbarPreset::UpdateSongLabel()
{
    if (!mTypeButton)
        return;
    PresetBrowserController& controller = Controller();
    PlaylistController& playlists = controller.GetPlaylistController();
    const int32_t entry = playlists.GetCurrentIndex();
    std::string text;
    if (entry != -1)
        text = playlists.GetPlaylistName(playlists.GetPlaylistIndexOfEntry(entry));
    else if (controller.HasActiveFilters())
        text = "FILTER";
    else if (controller.GetTypesController().GetSelectedNames().size() == 1)
        text = *controller.GetTypesController().GetSelectedNames().begin();
    else
        text = "ALL TYPES";
    SetButtonText(mTypeButton, text);
}

// ---- Main menu ----

juce::PopupMenu BrowserToolbarPreset::BuildMainMenu(MainMenuLayout& outLayout)
{
    PresetBrowserController& controller = Controller();
    const bool soundDesign = mManager->IsSoundDesignMode();
    // The layout remembers the names in the order in which the items got their ids. Its lists are
    // filled before the ids of the later groups are asked of it, and HandleMainMenuChoice gets the
    // same lists, so an id leads back to the name that was shown.
    outLayout = MainMenuLayout();
    // Uses the same factory filter and instrument as the query in ExportBankToFile, so a bank
    // offered here is exported with the presets it was listed for.
    outLayout.mBanks = controller.GetPackNamesFor(soundDesign ? kAnyFactory : 1, kAnyMode, CurrentBrowserInstrument());
    if (mBuilder)
    {
        for (const DeclarativeUI::Resolution& resolution : mBuilder->GetResolutions())
            outLayout.mResolutions.push_back(resolution.mName);
        if (ShowTutorials())
            outLayout.mTutorials = mBuilder->GetTutorialNames();
    }

    juce::PopupMenu banks;
    for (size_t i = 0; i < outLayout.mBanks.size(); ++i)
        banks.addItem(kFirstBankId + static_cast<int>(i), Norvane::ToJuceString(outLayout.mBanks[i]));

    juce::PopupMenu resize;
    resize.addItem(kZoomOutId, "Zoom Out (Ctrl + Num-)");
    resize.addItem(kZoomInId, "Zoom In (Ctrl + Num+)");
    // The tick is on the resolution the editor shows at: the chosen one, or after the corner gave the
    // editor another size the one of that size (none between two resolutions).
    std::string current = mBuilder ? mBuilder->GetContext().mCurrentResolution : std::string();
    const DeclarativeUI::SmartComponent* root = mBuilder ? mBuilder->GetRootComponent() : nullptr;
    if (root && !root->getLocalBounds().isEmpty())
    {
        std::string shown;
        // Several resolutions can have the same size. The first match is taken, and only the
        // chosen resolution may replace it: if "A" and "B" are equally large and "B" is chosen,
        // "A" is found first and then gives way to "B". Before the root has a size, the chosen
        // name is ticked as it is.
        for (const auto& resolution : mBuilder->GetContext().mResolutions)
            if (resolution.mWidth == root->getWidth() && resolution.mHeight == root->getHeight() &&
                (shown.empty() || resolution.mName == current))
                shown = resolution.mName;
        current = shown;
    }
    for (size_t i = 0; i < outLayout.mResolutions.size(); ++i)
        resize.addItem(outLayout.FirstResolutionId() + static_cast<int>(i),
                       Norvane::ToJuceString(outLayout.mResolutions[i]), true, outLayout.mResolutions[i] == current);

    juce::PopupMenu exports;
    AddIconItem(exports, kExportPresetId, "Export Preset...", kExportGlyph);
    const auto product = InstrumentIds::GetCurrentInstrumentIndex();
    if (mShowPlaylistIo && product != InstrumentIds::kTonebayIndex && !InstrumentIds::IsCurrentInstrumentInBrowserGroup())
        AddIconItem(exports, kExportPlaylistsId, "Export Playlists", kExportGlyph);
    // Without banks the entry stays in the menu but is disabled.
    exports.addSubMenu("Export Bank", banks, !outLayout.mBanks.empty(), MenuIcon(kExportGlyph));

    juce::PopupMenu menu;
    if (mEnableSave)
    {
        const PresetDataId& id = mManager->GetCurrentPreset().mId;
        // Outside sound-design mode a factory preset cannot be saved in place, so the item is
        // greyed and "Save Preset As..." remains. For the layout host a playlist copy is excluded
        // as well.
        bool canSave = soundDesign || !id.mIsFactory;
        if (product == InstrumentIds::kTonebayIndex)
            canSave = canSave && id.mPlaylistPreset == 0;
        AddIconItem(menu, kSaveId, soundDesign ? "Save (SD)" : "Save Preset", kSaveGlyph, canSave);
        AddIconItem(menu, kSaveAsId, "Save Preset As...", kExportGlyph);
        AddIconItem(menu, kImportId, "Import...", kImportGlyph);
        menu.addSubMenu("Export", exports, true, MenuIcon(kExportGlyph));
        menu.addSeparator();
    }
    // HandleMainMenuChoice loads exactly this file for "New Preset...", so the item appears only
    // when the file exists.
    if (juce::File(Norvane::ToJuceString(controller.GetDefaultPresetPath())).existsAsFile())
    {
        AddIconItem(menu, kNewPresetId, "New Preset...", kImportGlyph);
        menu.addSeparator();
    }
    menu.addSubMenu("Resize Window", resize, true, MenuIcon(kResizeGlyph));
    if (mAudioSettingsEnabled)
        AddIconItem(menu, kAudioSettingsId, "Audio Midi Settings", kAudioSettingsGlyph);
    if (!outLayout.mTutorials.empty())
    {
        juce::PopupMenu tutorials;
        for (size_t i = 0; i < outLayout.mTutorials.size(); ++i)
            tutorials.addItem(outLayout.FirstTutorialId() + static_cast<int>(i),
                              Norvane::ToJuceString(outLayout.mTutorials[i]));
        menu.addSubMenu("Tutorials", tutorials, true, MenuIcon(kTutorialsGlyph));
    }
    juce::PopupMenu help;
    help.addItem(outLayout.UserManualId(), "User Manual");
    help.addItem(outLayout.FaqId(), "FAQ");
    menu.addSubMenu("Help", help, true, MenuIcon(kHelpGlyph));
    AddIconItem(menu, kAboutId, "About", kAboutGlyph);
    menu.addSeparator();
    AddCustomMenuItems(outLayout.FirstCustomId(), menu);
    // The switch for the mode depends on a file the manager looks for, while the window entry
    // below depends on the mode being on.
    if (mManager->HasSoundDesignModeFile())
    {
        menu.addSeparator();
        menu.addItem(kSoundDesignModeId, "Sound Designer Mode ", true, soundDesign);
    }
    if (soundDesign)
        menu.addItem(kSoundDesignWindowId, "Open Sound Design Window ");
    return menu;
}

void BrowserToolbarPreset::ShowMainMenu()
{
    MainMenuLayout layout;
    juce::PopupMenu menu = BuildMainMenu(layout);
    // The layout is captured by value because this function returns while the menu is still open.
    ShowMenuAttached(std::move(menu), mSettingsButton, [layout](BrowserToolbarPreset& inToolbar, int inId) {
        inToolbar.HandleMainMenuChoice(inId, layout);
    });
}

// Maps an id back to its action. The groups of variable length are tested first, each from its
// first id up to its count, so an empty group matches nothing; the fixed ids follow in the switch.
// With three banks, kFirstBankId + 2 is mBanks[2]. The fixed ids must stay outside these ranges,
// or the ranges would take them.
void BrowserToolbarPreset::HandleMainMenuChoice(int inId, const MainMenuLayout& inLayout)
{
    const int firstBank = kFirstBankId;
    const int banks = static_cast<int>(inLayout.mBanks.size());
    const int resolutions = static_cast<int>(inLayout.mResolutions.size());
    const int tutorials = static_cast<int>(inLayout.mTutorials.size());
    if (inId >= firstBank && inId < firstBank + banks)
        ExportBank(inLayout.mBanks[static_cast<size_t>(inId - firstBank)]);
    else if (inId >= inLayout.FirstResolutionId() && inId < inLayout.FirstResolutionId() + resolutions)
    {
        if (mBuilder)
            mBuilder->SetResolution(inLayout.mResolutions[static_cast<size_t>(inId - inLayout.FirstResolutionId())]);
    }
    else if (inId >= inLayout.FirstTutorialId() && inId < inLayout.FirstTutorialId() + tutorials)
        mCustomItemClicked(inId - inLayout.FirstTutorialId());
    else if (inId == inLayout.UserManualId())
        OpenUrl(InstrumentIds::GetProductResourcesUrl(InstrumentIds::GetCurrentInstrumentIndex()));
    else if (inId == inLayout.FaqId())
        OpenUrl(InstrumentIds::GetProductFaqUrl(InstrumentIds::GetCurrentInstrumentIndex()));
    else
        switch (inId)
        {
        case kSaveId: mSave(1); break;
        case kSaveAsId:
        {
            // A playlist copy is saved from the playlist view, as its selected song.
            PlaylistComponent* playlist = mManager->GetCurrentPreset().mId.mPlaylistPreset > 0
                                              ? FindPlaylistComponent(Controller().GetPlaylistController())
                                              : nullptr;
            if (playlist)
                playlist->SaveSelectedAsPreset();
            else
                Save(true);
            break;
        }
        case kNewPresetId:
            BeforeNewPreset();
            Controller().LoadPreset(0, Controller().GetDefaultPresetPath(), true);
            break;
        case kImportId: Import(mPresetFilePattern); break;
        case kExportPresetId: ExportPreset(); break;
        case kExportPlaylistsId: ExportPlaylists(); break;
        case kAudioSettingsId: mOpenAudioSettings(); break;
        case kAboutId: mOpenAbout(); break;
        case kSoundDesignModeId: ToggleSoundDesignMode(); break;
        case kSoundDesignWindowId: OpenSoundDesignWindow(mManager); break;
        case kZoomInId: mZoomIn(); break;
        case kZoomOutId: mZoomOut(); break;
        // Takes whatever was not matched above, including the 0 of a dismissed menu, so the hook
        // has to ignore ids that are not its own.
        default: HandleCustomMenuItem(inLayout.FirstCustomId(), inId); break;
        }
}

void BrowserToolbarPreset::OpenUrl(const std::string& inUrl)
{
    if (!inUrl.empty())
        juce::URL(Norvane::ToJuceString(inUrl)).launchInDefaultBrowser();
}

void BrowserToolbarPreset::ToggleSoundDesignMode()
{
    mManager->SetSoundDesignMode(!mManager->IsSoundDesignMode());
}

// Loads what the user chose in a preset loader component, found by its name. A missing component,
// one of another kind or a preset without a file is logged, and the loaded preset stays.
void BrowserToolbarPreset::LoadChosenPreset(const std::string& inLoaderName)
{
    auto* loader = mBuilder ? dynamic_cast<PresetLoaderComponent*>(mBuilder->FindComponent(inLoaderName)) : nullptr;
    if (!loader)
    {
        NLOG(kCategory, kLogError, "No preset loader named ", inLoaderName);
        return;
    }
    PresetBrowserController& controller = Controller();
    const std::string path = controller.GetPresetFilePath(loader->GetPresetMenu().GetSelectedPreset());
    if (path.empty())
    {
        NLOG(kCategory, kLogError, "The preset chosen in ", inLoaderName, " has no file");
        return;
    }
    // Loads into the slot of this toolbar, unlike the step buttons and the preset menus, which
    // load into slot 0.
    controller.LoadPreset(static_cast<int32_t>(mSlotIndex), path, true);
}

void BrowserToolbarPreset::OpenSoundDesignWindow(IPresetManager* inPresetManager)
{
    // The old window is destroyed before the new one is built, so two of them do not exist side by
    // side. Closing the window comes back through the callback, which drops it from the member.
    mSoundDesignWindow.reset();
    juce::Component::SafePointer<BrowserToolbarPreset> self(this);
    mSoundDesignWindow = std::make_unique<SoundDesignManager::SoundDesignerWindow>(inPresetManager, mStandalone, [self] {
        if (self)
            self->mSoundDesignWindow.reset();
    });
}

juce::DocumentWindow* BrowserToolbarPreset::GetSoundDesignWindow() const
{
    return mSoundDesignWindow.get();
}

// ---- Menu icons ----

std::unique_ptr<juce::DrawableText> BrowserToolbarPreset::MakeMenuIcon(juce::juce_wchar inGlyph, const juce::Font& inFont)
{
    auto icon = std::make_unique<juce::DrawableText>();
    icon->setText(juce::String::charToString(inGlyph));
    icon->setFont(inFont, true);
    icon->setJustification(juce::Justification(juce::Justification::centred));
    return icon;
}

void BrowserToolbarPreset::PrepareMenuIcons()
{
    // The font of the icons comes from the look and feel when that is the product's own, otherwise
    // from the font file; if that fails too, this default of 15 points stays.
    juce::Font font(15.0f);
    if (auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel()))
        font = look->GetBrandFont();
    else
        try
        {
            font = NFont::GetInstance()->GetFont("Norvane.ttf");
        }
        catch (const CException& e)
        {
            // The items keep their glyphs; without the font they show as the fallback draws them.
            NLOG("gui", kLogError, "menu icons: ", e.what());
        }
    for (juce::juce_wchar glyph : {kSaveGlyph, kExportGlyph, kImportGlyph, kAboutGlyph, kAudioSettingsGlyph,
                                   kResizeGlyph, kTutorialsGlyph, kHelpGlyph})
        mMenuIcons[glyph] = MakeMenuIcon(glyph, font);
}

std::unique_ptr<juce::Drawable> BrowserToolbarPreset::MenuIcon(juce::juce_wchar inGlyph) const
{
    const auto found = mMenuIcons.find(inGlyph);
    // A menu item owns its image, so it gets a copy, and the prepared icon serves the next menu as
    // well. An unknown glyph gives no image, and the item then shows its text alone.
    return found == mMenuIcons.end() || !found->second ? nullptr : found->second->createCopy();
}

void BrowserToolbarPreset::AddIconItem(juce::PopupMenu& ioMenu, int inId, const juce::String& inText,
                                       juce::juce_wchar inGlyph, bool inEnabled) const
{
    juce::PopupMenu::Item item(inText);
    item.itemID = inId;
    item.isEnabled = inEnabled;
    item.image = MenuIcon(inGlyph);
    ioMenu.addItem(std::move(item));
}

// ---- Saving ----

void BrowserToolbarPreset::Save(bool inSaveAs)
{
    PresetDataId id = mManager->GetCurrentPreset().mId;
    const PresetData& current = mManager->GetCurrentPreset();
    // Outlives this call: PopupSaveOk reads it, perhaps much later when the save popup answers. It
    // is therefore set anew on each save, 0 standing for the whole preset.
    mSaveFirstSlot = 0;
    // A single preset of the layout host is a shell around its first child. The identity to save
    // is then that of the child, and slot 1 is noted for PopupSaveOk.
    if (id.mInstrumentIndex == static_cast<int32_t>(InstrumentIds::kTonebayIndex) && id.mMode == 0)
    {
        mSaveFirstSlot = 1;
        if (!current.mChildIds.empty())
            id = current.mChildIds.front();
    }

    bool saveAsRequired = false;
    // A factory preset that was loaded as a playlist copy passes this test, because the save then
    // concerns the copy.
    if (id.mIsFactory && !mManager->IsSoundDesignMode() && current.mId.mPlaylistPreset == 0)
    {
        NLOG(kCategory, kLogNotice, "can t save factory preset, use save as instead");
        saveAsRequired = true;
    }
    if (id.mName.empty() || id.mPackName.empty())
    {
        NLOG(kCategory, kLogNotice, "can t save preset with no name or bank or type, use save as instead p b t ",
             id.ToDebugString());
        saveAsRequired = true;
    }
    // A playlist copy without a current playlist entry has no place left to be saved to. The popup
    // route below sets mPlaylistPreset to 0, which makes the result an ordinary preset.
    if (current.mId.mPlaylistPreset != 0 && Controller().GetPlaylistController().GetCurrentIndex() == -1)
    {
        NLOG(kCategory, kLogNotice,
             "Can t save preset if the file have already been deleted, use save as instead p b t ", id.ToDebugString());
        saveAsRequired = true;
    }

    if ((inSaveAs || saveAsRequired) && mSavePopup)
    {
        // The save popup asks for the new identity and answers through PopupSaveOk.
        id.mPlaylistPreset = 0;
        mSavePopup->Open(id, this, 0);
        mSavePopup->Open(std::string());
        return;
    }
    if (saveAsRequired)
    {
        // Saving in place would replace a factory file, or a file that is gone, under an identity
        // only the save popup may give: without it the save is refused.
        NLOG(kCategory, kLogError, NLOG_LOCATION, "no save popup for a preset that must be saved as another one ",
             id.ToDebugString());
        ShowMessage("Save Preset", kSaveAsUnavailableMessage, true);
        return;
    }
    // Seconds since the epoch of the system clock, set here only for a save in place. On the other
    // route the identity comes back from the popup.
    id.mTimeLastSave = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    PopupSaveOk(id);
}

// Builds the identity and the children to be written, without touching the current preset. With a
// slot of 1 or more the new identity goes to that child, otherwise to the whole preset. It works
// from its arguments alone.
PresetData BrowserToolbarPreset::MakePresetDataToSave(const PresetDataId& inId, const PresetData& inCurrent,
                                                      int32_t inSlot, int32_t inInstrumentIndex)
{
    PresetData data;
    data.mChildIds = inCurrent.mChildIds;
    data.mChildParts = inCurrent.mChildParts;
    data.mId = inCurrent.mId;
    if (inSlot >= 1)
    {
        // When the shell has mode 0 it takes the identity of its child: for slot 1, both data.mId
        // and mChildIds[0] become inId, but the shell gets the index of the layout host while the
        // child keeps its own. A shell of another mode keeps its name and only the child changes.
        if (inCurrent.mId.mMode == 0)
        {
            data.mId = inId;
            data.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::kTonebayIndex);
            data.mId.mMode = 0;
        }
        // PopupSaveOk has already refused this case; the exception guards other callers against
        // writing past the end of the children.
        if (data.mChildIds.size() < static_cast<size_t>(inSlot))
            throw std::out_of_range("The preset has no slot " + std::to_string(inSlot));
        data.mChildIds[static_cast<size_t>(inSlot - 1)] = inId;
    }
    else
    {
        data.mId = inId;
        data.mId.mInstrumentIndex = inInstrumentIndex;
        // The number of children stays as it is unless the instrument prescribes one. Instrument
        // 26 is also forced into mode 1, so its children are set up even when inId came with mode
        // 0.
        size_t children = data.mChildIds.size();
        switch (inInstrumentIndex)
        {
        case 1:
        case 7: children = 2; break;
        case 13: children = 12; break;
        case 26:
            data.mId.mMode = 1;
            children = 10;
            break;
        default: break;
        }
        if (data.mId.mMode != 0)
        {
            // Missing children are added as default ids and surplus ones are dropped: instrument
            // 13 with 3 children gets 9 empty ones, for 12 in all. Except for instrument 1, whose
            // children keep their own values, each child is then set to mode 0 and to the
            // instrument of the preset.
            data.mChildIds.resize(children);
            if (inInstrumentIndex != 1)
                for (PresetDataId& child : data.mChildIds)
                {
                    child.mMode = 0;
                    child.mInstrumentIndex = inInstrumentIndex;
                }
        }
    }
    data.mId.mConvertedFromSingle = false;
    data.mId.mLoadedSlot = 0;
    return data;
}

// Carries out the save, called by Save directly or by the save popup with the identity the user
// entered. SaveDone is sent only when the manager reports success, and after the lists are
// refreshed, so that its receivers see the new preset.
void BrowserToolbarPreset::PopupSaveOk(const PresetDataId& inId)
{
    const PresetData& current = mManager->GetCurrentPreset();
    if (mSaveFirstSlot >= 1 && current.mChildIds.size() < static_cast<size_t>(mSaveFirstSlot))
    {
        // The preset has no such child: nothing is saved rather than a slot made up.
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not save preset ... no slot ", mSaveFirstSlot, " in ",
             current.mId.ToDebugString());
        return;
    }
    const PresetData data = MakePresetDataToSave(inId, current, mSaveFirstSlot,
                                                 static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()));
    // An identity without a name or a bank is dropped without a message, because no file could be
    // named after it.
    if (data.mId.mName.empty() || data.mId.mPackName.empty())
        return;
    if (!mManager->SaveCurrentPresetAs(data, mSaveFirstSlot, nullptr))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not save preset ... ", data.mId.ToDebugString());
        return;
    }
    PresetBrowserController& controller = Controller();
    // The current preset is asked for again, since the save may have changed it. If it is no
    // longer a playlist copy, the playlist entry is deselected; otherwise StepPreset would go on
    // stepping through songs.
    if (mManager->GetCurrentPreset().mId.mPlaylistPreset == 0)
        controller.GetPlaylistController().SetCurrentIndex(-1, false, false);
    controller.UpdateSmartFilledControllers(false);
    controller.filterResultList(true, true);
    mSaveDone();
}

void BrowserToolbarPreset::PopupClosed()
{
    SetStepButtonsOff();
}

// ---- Import and export ----

std::string BrowserToolbarPreset::GetDateStamp(const juce::Time& inTime)
{
    // Holds no colon, which file names may not contain on Windows, and runs from year to minute,
    // so names sort by time. Two exports within one minute get the same stamp, and then the save
    // dialog warns about overwriting.
    return inTime.formatted("%Y%m%d_%Hh%M").toStdString();
}

std::string BrowserToolbarPreset::DefaultPresetExportName(const juce::Time& inTime) const
{
    const PresetData& current = mManager->GetCurrentPreset();
    const int32_t instrument = current.GetMainInstrumentIndex();
    // The range is tested before the cast, which would turn -1 into a huge index. For an index
    // outside 0 to 49 the short name is empty and the proposed file name begins with "_Preset_".
    const std::string shortName =
        instrument >= 0 && instrument < 50 ? InstrumentIds::GetInstrumentName(static_cast<uint32_t>(instrument)) : "";
    return LegalFileName(shortName + "_Preset_" + current.mId.mName + "_" + GetDateStamp(inTime));
}

std::string BrowserToolbarPreset::DefaultBankExportName(const std::string& inBank, const juce::Time& inTime)
{
    return LegalFileName(InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex()) + "_Bank_" +
                         inBank + "_" + GetDateStamp(inTime));
}

juce::File BrowserToolbarPreset::GetDialogFolder() const
{
    // The Documents folder of a fresh account, or a folder removed since, may not exist: the
    // dialogs then start in the home folder.
    if (mLastFolder.isDirectory())
        return mLastFolder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

void BrowserToolbarPreset::OpenChooser(const std::string& inTitle, const juce::File& inStart,
                                       const std::string& inPatterns, bool inSave,
                                       std::function<void(BrowserToolbarPreset&, const juce::File&)> inDone)
{
    // The chooser is a member because it has to live as long as its dialog is open; a local one
    // would be destroyed when this function returns. An empty pattern becomes "*", which shows all
    // files.
    mChooser = std::make_unique<juce::FileChooser>(Norvane::ToJuceString(inTitle), inStart,
                                                   Norvane::ToJuceString(inPatterns.empty() ? "*" : inPatterns), true);
    const int flags = inSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                   juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<BrowserToolbarPreset> self(this);
    mChooser->launchAsync(flags, [self, done = std::move(inDone)](const juce::FileChooser& inChooser) {
        if (!self)
            return;
        // A cancelled dialog gives an empty File. It is passed on and not swallowed here, so that
        // the caller's function can close the wait message.
        const juce::File file = inChooser.getResult();
        self->Guard("file chooser", [&] { done(*self, file); });
    });
}

void BrowserToolbarPreset::Import(const std::string& inPattern)
{
    // Called for its exception alone: without a manager the import stops here, before a wait
    // message is opened that nothing would close.
    Controller();
    ShowPleaseWait("Import", "Importing, please wait . . .");
    // For the pattern "*.abc" the dialog filters by "*.abc;*.tbplaylist".
    OpenChooser("Import", GetDialogFolder(), inPattern + ";*" + kPlaylistExtension, false,
                [](BrowserToolbarPreset& inToolbar, const juce::File& inFile) { inToolbar.ImportFile(inFile); });
}

// Chooses the reader by the extension: SysEx, concert (refused), playlist archive, or else a
// preset archive with a single preset file as the fallback. Each failure replaces the wait message
// with an error and returns, so the code at the end runs only for an import that worked.
void BrowserToolbarPreset::ImportFile(const juce::File& inFile)
{
    if (inFile == juce::File())
    {
        CloseMessage();
        return;
    }
    mLastFolder = inFile.getParentDirectory();
    PresetBrowserController& controller = Controller();
    const std::string path = inFile.getFullPathName().toStdString();
    // Lower case, so that a file ending in ".SYX" takes the same branch as one ending in ".syx".
    const std::string extension = inFile.getFileExtension().toLowerCase().toStdString();
    std::vector<PresetData> presets;
    // What the file held that did not go in, told in the result.
    std::vector<std::string> leftOut;
    if (extension == ".syx")
    {
        if (inFile.existsAsFile())
            mManager->ImportSysExPresets(path, presets, inFile.getParentDirectory().getFileName().toStdString());
        if (presets.empty())
        {
            ShowMessage("Error", "The Sysex file could not be converted.", true);
            return;
        }
    }
    else if (extension == ProjectManager::kExtension)
    {
        // A concert archive holds presets too, but unpacking it here would scatter its songs
        // into user banks; concerts come in through the concert panel.
        const std::string message = path + " is a concert, not a preset archive.";
        NLOG(kCategory, kLogError, NLOG_LOCATION, message);
        ShowMessage("Error", message, true);
        return;
    }
    else if (extension == kPlaylistExtension)
    {
        bool imported = false;
        std::string problem;
        try
        {
            imported = controller.GetPlaylistController().ImportPlaylistArchive(path, &problem);
        }
        catch (const std::exception& e)
        {
            // A damaged archive: reported like any failed import.
            NLOG("playlist", kLogError, "Playlist archive ", path, ": ", e.what());
        }
        // An exception leaves imported at false and so gets the same message as a plain failure; a
        // reason in problem is added on a second line when there is one.
        if (!imported)
        {
            const std::string message =
                "An error occured while importing " + path + (problem.empty() ? std::string() : "\n" + problem);
            NLOG("playlist", kLogError, NLOG_LOCATION, message);
            ShowMessage("Error", message, true);
            return;
        }
    }
    else
    {
        // Kept for the log only. Whether the archive reader gives up, finds nothing or throws, the
        // file is tried as a single preset next, and this reason matters only if that fails too.
        std::string archiveError = "no preset in the archive";
        SPlaylists playlists;
        try
        {
            // The full qualification is needed: inside the class, Import names the member that
            // opens the dialog and hides the free function.
            if (!Norvane::JuceNorvaneLib::Import(
                    ArchivePaths::Utf8ToWide(path), presets, playlists,
                    [this](PresetData& ioPreset, std::vector<FileToImport>& ioFiles) {
                        mManager->ImportPresetFiles(ioPreset, ioFiles);
                    },
                    ArchivePaths::Utf8ToWide(mManager->GetImportedFilesFolder())))
                archiveError = "not a file";
        }
        catch (const std::exception& e)
        {
            // A partly read archive counts as nothing: with the list empty, the single-file
            // attempt below runs, and presets read before the error are not saved.
            presets.clear();
            playlists = SPlaylists();
            archiveError = e.what();
        }
        if (presets.empty())
        {
            // Not an export archive: a single preset file.
            PresetData preset;
            if (!PresetData::ReadPresetFile(path, preset, false, false))
            {
                const std::string message = "An error occured while importing " + path;
                NLOG(kCategory, kLogError, NLOG_LOCATION, message, ": ", archiveError);
                ShowMessage("Error", message, true);
                return;
            }
            presets.push_back(std::move(preset));
        }
        PlaylistController& playlistController = controller.GetPlaylistController();
        // Comes before anything is added to the database, so a failure here can still turn the
        // whole import down.
        if (!playlists.mPlaylists.empty() && !playlistController.ImportPlaylists(presets, playlists.mPlaylists))
        {
            // No playlist number is free: neither the presets nor the playlists go in.
            const std::string message = "An error occured while importing " + path;
            NLOG(kCategory, kLogError, NLOG_LOCATION, message, ": no playlist number is free for its playlists");
            ShowMessage("Error", message, true);
            return;
        }
        // The songs name their presets by the paths the archive gives them; the save may give a
        // preset another bank or name.
        std::vector<std::string> archivePaths;
        // Entry i belongs to presets[i], and the song lookup below relies on that, so the list of
        // presets must keep its order and length while it is saved. A negative instrument index is
        // read as 0.
        for (const PresetData& preset : presets)
            archivePaths.push_back(preset.mId.GetFilePath(
                InstrumentIds::GetInstrumentName(static_cast<uint32_t>(std::max(preset.mId.mInstrumentIndex, 0))),
                '/'));
        mManager->AddPresetsToDataBase(presets, true);
        // Each preset saved is listed under the identity the import gave it; one that was refused
        // or could not be written is not.
        const bool allSaved = std::all_of(presets.begin(), presets.end(), [&](const PresetData& inPreset) {
            return !controller.GetPresetFilePath(inPreset.mId).empty();
        });
        if (!allSaved)
        {
            // Some presets may have gone in: the results show them, the message says not all did.
            const std::string message = "An error occured while importing " + path;
            NLOG(kCategory, kLogError, NLOG_LOCATION, message, ": a preset could not be saved");
            controller.filterResultList(true, true);
            ShowMessage("Error", message, true);
            return;
        }
        if (!playlists.mPlaylists.empty())
        {
            for (SPlaylistInfo& playlist : playlists.mPlaylists)
                for (SPresetInfo& song : playlist.mPresets)
                {
                    // A song's path is brought to forward slashes, so that "A\B\x" matches "A/B/x"
                    // among the archive's paths. A match points to the file the preset was really
                    // saved in; another path that IsSafeRelativePath accepts is taken below the
                    // presets folder, and one it refuses is emptied.
                    std::string songPath = song.mPath;
                    std::replace(songPath.begin(), songPath.end(), '\\', '/');
                    const auto imported = std::find(archivePaths.begin(), archivePaths.end(), songPath);
                    if (imported != archivePaths.end())
                        song.mPath = controller.GetPresetFilePath(
                            presets[static_cast<size_t>(imported - archivePaths.begin())].mId);
                    else if (ArchivePaths::IsSafeRelativePath(songPath))
                        song.mPath = mManager->GetPresetsFolder() + "/" + songPath; // a preset of the library
                    else
                        song.mPath.clear();
                }
            leftOut = playlistController.AddArchivePlaylists(playlists.mPlaylists);
        }
        if (!presets.empty() && mSelectAfterImport)
        {
            // One name per preset, so a bank with several presets appears several times. The bank
            // filter then narrows the results to the banks just imported.
            std::vector<std::string> banks;
            for (const PresetData& preset : presets)
                banks.push_back(preset.mId.mPackName);
            controller.GetPacksController().SetSelectedNames(banks, true);
        }
    }

    if (mMessagePopup)
    {
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Import");
        std::string message = "Presets imported successfully.";
        if (!leftOut.empty())
        {
            message = "Presets imported. Left out: ";
            for (size_t i = 0; i < leftOut.size(); ++i)
                message += (i == 0 ? "" : ", ") + leftOut[i];
            message += ".";
            NLOG(kCategory, kLogWarning, "Import of ", path, ": ", message);
        }
        mMessagePopup->SetMessage(message);
        juce::Component::SafePointer<BrowserToolbarPreset> self(this);
        mMessagePopup->SetButton(0, "Ok", [self] {
            // The signal waits for the Ok button and is not sent when the import ends. Without a
            // message popup it is not sent at all.
            if (self)
                self->mImportSuccessful();
            return true;
        }, true);
        mMessagePopup->Open("");
    }
    controller.filterResultList(true, true);
}

void BrowserToolbarPreset::ExportPreset()
{
    const PresetDataId& id = mManager->GetCurrentPreset().mId;
    const std::string described =
        std::string(id.mIsFactory ? "Factory" : "User") + "/" + id.mPackName + "/" + id.mName;
    // Opened before the dialog, so it already stands when the file is written. ExportPresetToFile
    // ends it, also when the dialog is cancelled.
    ShowPleaseWait("Export Preset", "Exporting , please wait . . .");
    OpenChooser("Export Preset " + described,
                GetDialogFolder().getChildFile(Norvane::ToJuceString(DefaultPresetExportName(juce::Time::getCurrentTime()))),
                mPresetFilePattern, true,
                [](BrowserToolbarPreset& inToolbar, const juce::File& inFile) { inToolbar.ExportPresetToFile(inFile); });
}

juce::File BrowserToolbarPreset::WithArchiveExtension(const juce::File& inFile) const
{
    // The save dialog takes a name as typed: without the archive's extension the import would
    // not offer the file again.
    if (mExtension.empty() || inFile.hasFileExtension(Norvane::ToJuceString(mExtension)))
        return inFile;
    // Appends to the full name and does not replace an ending, which would cut names that contain
    // a dot: with the extension "abc", "Bass" becomes "Bass.abc" and "Bass.v2" becomes
    // "Bass.v2.abc". "Bass.ABC" passed the test above, which ignores case, and stays as it is.
    return inFile.getSiblingFile(inFile.getFileName() + "." + Norvane::ToJuceString(mExtension));
}

void BrowserToolbarPreset::ExportPresetToFile(const juce::File& inChosen)
{
    if (inChosen == juce::File())
    {
        CloseMessage();
        return;
    }
    const juce::File archive = WithArchiveExtension(inChosen);
    std::vector<PresetData> presets{mManager->GetCurrentPreset()};
    mLastFolder = archive.getParentDirectory();
    if (mManager->ExportPresets(archive.getFullPathName().toStdString(), presets, SPlaylists()))
        CloseMessage();
    else
        ShowMessage("Error", "An error occured while exporting the preset(s).", true);
}

void BrowserToolbarPreset::ExportBank(const std::string& inBank)
{
    Controller();
    ShowPleaseWait("Export Bank", "Exporting, please wait . . .");
    const std::string described =
        std::string(mManager->GetCurrentPreset().mId.mIsFactory ? "Factory" : "User") + "/" + inBank;
    OpenChooser("Export Bank " + described,
                GetDialogFolder().getChildFile(Norvane::ToJuceString(DefaultBankExportName(inBank, juce::Time::getCurrentTime()))),
                mPresetFilePattern, true, [inBank](BrowserToolbarPreset& inToolbar, const juce::File& inFile) {
                    inToolbar.ExportBankToFile(inBank, inFile);
                });
}

void BrowserToolbarPreset::ExportBankToFile(const std::string& inBank, const juce::File& inChosen)
{
    if (inChosen == juce::File())
    {
        CloseMessage();
        return;
    }
    const juce::File archive = WithArchiveExtension(inChosen);
    PresetBrowserController& controller = Controller();
    const bool soundDesign = mManager->IsSoundDesignMode();
    std::vector<PresetData> presets;
    mLastFolder = archive.getParentDirectory();
    // Reads the bank's presets from their files into memory and writes the archive only when the
    // last one has been read, so a failure in between leaves no incomplete archive.
    for (const PresetDataId& id :
         controller.QueryPresets(kAnyMode, inBank, soundDesign ? kAnyFactory : 1, "", CurrentBrowserInstrument()))
    {
        // A bank whose preset cannot be read is not exported without it.
        PresetData preset;
        const std::string path = controller.GetPresetFilePath(id);
        if (path.empty() || !PresetData::ReadPresetFile(path, preset, false, false))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Export Bank: could not read ", id.ToDebugString(), " ", path);
            ShowMessage("Error", "An error occured while exporting the bank.", true);
            return;
        }
        presets.push_back(std::move(preset));
    }
    if (mManager->ExportPresets(archive.getFullPathName().toStdString(), presets, SPlaylists()))
        CloseMessage();
    else
        ShowMessage("Error", "An error occured while exporting the bank.", true);
}

void BrowserToolbarPreset::ExportPlaylists()
{
    Controller();
    OpenChooser("Export Playlists: ", GetDialogFolder(), std::string("*") + kPlaylistExtension, true,
                [](BrowserToolbarPreset& inToolbar, const juce::File& inFile) { inToolbar.ExportPlaylistsToFile(inFile); });
}

void BrowserToolbarPreset::ExportPlaylistsToFile(const juce::File& inFile)
{
    if (inFile == juce::File())
    {
        CloseMessage();
        return;
    }
    std::string path = inFile.getFullPathName().toStdString();
    // Gives the archive writer forward slashes on Windows too; the error message below shows the
    // path in the same form.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!Controller().GetPlaylistController().ExportPlaylistArchive(path))
        ShowMessage("Error", "An error occured while exporting the playlists to " + path, true);
}

// ---- The simple toolbar's menu of banks and types ----

SimpleBrowserToolbarPreset::PresetMenu SimpleBrowserToolbarPreset::BuildPresetMenu()
{
    PresetBrowserController& controller = Controller();
    PresetMenu result;
    result.mBanks = controller.GetPackNamesFor(kAnyFactory, kAnyMode,
                                               static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()));
    result.mTypes = controller.GetTypeNames(kAnyMode, "", kAnyFactory,
                                            static_cast<int32_t>(InstrumentIds::GetInstrumentIndexFromName(
                                                InstrumentIds::kProductFullName)));
    // The menu can tick one name per filter, so only the first selected one is compared. With
    // nothing selected the text is empty.
    const auto firstSelected = [](const SmartFilledController& inFilter) {
        const auto& names = inFilter.GetSelectedNames();
        return names.empty() ? std::string() : *names.begin();
    };
    const std::string bank = firstSelected(controller.GetPacksController());
    const std::string type = firstSelected(controller.GetTypesController());

    // "ALL" is also ticked when there is neither a bank nor a type to choose, whatever filter mode
    // was left from before.
    const bool all = mMenuFilterMode == kNoFilter || (result.mBanks.empty() && result.mTypes.empty());
    result.mMenu.addItem(kAllId, "ALL", true, all);
    result.mMenu.addSeparator();
    // Banks and types share one run of ids after kAllId: with 3 banks and 2 types, the banks get
    // kAllId + 1 to kAllId + 3 and the types kAllId + 4 and kAllId + 5. HandlePresetMenuChoice
    // repeats this arithmetic, so the order must be the same in both.
    int id = kAllId + 1;
    juce::PopupMenu banks;
    for (const std::string& name : result.mBanks)
        banks.addItem(id++, Norvane::ToJuceString(name), true, mMenuFilterMode == kBankFilter && name == bank);
    juce::PopupMenu types;
    for (const std::string& name : result.mTypes)
        types.addItem(id++, Norvane::ToJuceString(name), true, mMenuFilterMode == kTypeFilter && name == type);
    result.mMenu.addSubMenu("Banks", banks);
    result.mMenu.addSubMenu("Types", types);
    return result;
}

void SimpleBrowserToolbarPreset::ShowPresetMenu()
{
    PresetMenu menu = BuildPresetMenu();
    // The lists move into the callback, so the ids are read against the names that were shown,
    // even if the database changes while the menu is open. The cast inside is valid because
    // ShowMenuAttached hands back the same toolbar that opened the menu.
    ShowMenuAttached(std::move(menu.mMenu), GetPresetButton(),
                     [banks = std::move(menu.mBanks), types = std::move(menu.mTypes)](BrowserToolbarPreset& inToolbar,
                                                                                     int inId) {
                         static_cast<SimpleBrowserToolbarPreset&>(inToolbar).HandlePresetMenuChoice(inId, banks, types);
                     },
                     5);
}

// Applies one choice as the whole filter: picking a bank clears the type and the other way round,
// so this menu does not combine the two. The mode is remembered for the tick of the next menu.
void SimpleBrowserToolbarPreset::HandlePresetMenuChoice(int inId, const std::vector<std::string>& inBanks,
                                                        const std::vector<std::string>& inTypes)
{
    if (inId <= 0)
        return;
    PresetBrowserController& controller = Controller();
    SmartFilledController& packs = controller.GetPacksController();
    SmartFilledController& types = controller.GetTypesController();
    const auto bankCount = static_cast<int>(inBanks.size());
    const int firstBank = kAllId + 1;
    if (inId == kAllId)
    {
        packs.SetSelectedNames({}, false);
        types.SetSelectedNames({}, false);
        mMenuFilterMode = kNoFilter;
    }
    else if (inId < firstBank + bankCount)
    {
        packs.SetSelectedNames({inBanks[static_cast<size_t>(inId - firstBank)]}, false);
        types.SetSelectedNames({}, false);
        mMenuFilterMode = kBankFilter;
    }
    else if (inId < firstBank + bankCount + static_cast<int>(inTypes.size()))
    {
        // With 3 banks, the id kAllId + 5 gives index 5 - 1 - 3 = 1, the second type.
        packs.SetSelectedNames({}, false);
        types.SetSelectedNames({inTypes[static_cast<size_t>(inId - firstBank - bankCount)]}, false);
        mMenuFilterMode = kTypeFilter;
    }
    else
        return;
    // The selections above are only set; the result list is built once, here, when both filters
    // have their final values. An id beyond the lists has already returned and leaves the results
    // alone.
    controller.filterResultList(true, true);
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Runs the dialog in which the user chooses the name, author, bank, type, comment and
 * characteristics a preset is saved with. One Open fills the fields from a preset id and keeps
 * that id and a listener; the other Open puts the popup on screen. OnOk checks the fields, asks
 * before overwriting, and hands the listener an id built from the kept one plus the edited fields.
 * The popup writes no file itself: saving is left to the listener, which also hears of the
 * closing. The children have to be found by UpdateAfterChildrenLoading before a preset can be
 * filled in.
 */
#include "PresetBrowser/PresetSavePopup.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetNameCharacters.h"
#include "Preset/SavePopupListener.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace Ids = Norvane::WrapperLib::InstrumentIds;

constexpr const char* kLocation = "jucenorvanelib/src/PresetBrowser/PresetSavePopup";
// These limits take effect only through SetInputRestrictions on the text boxes; OnOk does not
// measure the texts again.
constexpr int32_t kSaveNameLength = 32;
constexpr int32_t kAuthorLength = 21;
constexpr int32_t kBankLength = 22;
constexpr int32_t kSaveTypeLength = 16;
constexpr int32_t kSaveCommentLength = 250;
// Open compares this spelling exactly, while OnOk compares a lower-case "factory" literal, so a
// change here has to be made there too.
constexpr const char* kFactoryBank = "Factory";

std::string WithoutTrailingSpaces(std::string inText)
{
    // For "Pad  " the last other character is at 2, so the text is cut from 3 and "Pad" remains.
    // An empty or all-space text gives npos and is cut from 0. Leading spaces stay.
    const std::size_t end = inText.find_last_not_of(' ');
    inText.erase(end == std::string::npos ? 0 : end + 1);
    return inText;
}

bool IsBlank(const std::string& inText)
{
    // An empty text counts as blank too, since the search finds nothing in it either.
    return inText.find_first_not_of(' ') == std::string::npos;
}

std::string LowerCase(std::string inText)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inText;
}

// The category column of the instrument's row; 0 beyond the table.
int32_t InstrumentCategory(int32_t inInstrumentIndex)
{
    if (inInstrumentIndex < 0 || static_cast<uint32_t>(inInstrumentIndex) >= Ids::kNbInstruments)
        return 0;
    return Ids::kInstrumentRows[inInstrumentIndex].mType;
}

} // namespace

PresetSavePopup::PresetSavePopup(const std::string& inName, IPresetManager* inPresetManager, bool inDarkeningParent)
    : NTopLevelComponent(inName, true, true, inDarkeningParent, true, true), mPresetManager(inPresetManager)
{
}

PresetSavePopup::~PresetSavePopup()
{
    // Stopped first, so that no focus callback can arrive while the popup is being taken apart.
    stopTimer();
    // The same eight children as are registered in UpdateAfterChildrenLoading; keep both lists in
    // step. Null entries are skipped because a lookup can have failed. The casts give the braced
    // list a single element type.
    for (DeclarativeUI::SmartComponent* field :
         {static_cast<DeclarativeUI::SmartComponent*>(mNameEditor), static_cast<DeclarativeUI::SmartComponent*>(mAuthorEditor),
          static_cast<DeclarativeUI::SmartComponent*>(mPackSelector), static_cast<DeclarativeUI::SmartComponent*>(mTypeSelector),
          static_cast<DeclarativeUI::SmartComponent*>(mCommentEditor), static_cast<DeclarativeUI::SmartComponent*>(mCharacteristics),
          static_cast<DeclarativeUI::SmartComponent*>(mCancelButton), static_cast<DeclarativeUI::SmartComponent*>(mOkButton)})
        if (field)
            field->RemoveListener(this);
}

PresetSavePopup* PresetSavePopup::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager)
{
    const bool darkening =
        DeclarativeUI::UIBuilderUtils::GetBoolAttribute("darkening-parent", inNode, nullptr, true, ioContext);
    // The caller receives a raw pointer to a new popup; nothing here keeps or frees it.
    return new PresetSavePopup(inName, inPresetManager, darkening);
}

void PresetSavePopup::UpdateAfterChildrenLoading()
{
    NTopLevelComponent::UpdateAfterChildrenLoading();
    const auto find = [this](const char* inName) { return GetChildComponent(inName, true); };
    // A child that is missing and one of another class both end as null in these casts, and so
    // meet the same exception below.
    mNameEditor = dynamic_cast<TextBox*>(find("Save Preset Name Editor"));
    mAuthorEditor = dynamic_cast<TextBox*>(find("Save Author Name Editor"));
    mPackSelector = dynamic_cast<BrowserCombobox*>(find("Save Pack Selector"));
    mTypeSelector = dynamic_cast<BrowserCombobox*>(find("Save Type Selector"));
    mCommentEditor = dynamic_cast<TextBox*>(find("Save Comment Name Editor"));
    mCharacteristics = dynamic_cast<EditableSmartFilledComponent*>(find("Save Viewer Characteristics"));
    mCancelButton = dynamic_cast<Button*>(find("Save Buttons Cancel"));
    mOkButton = dynamic_cast<Button*>(find("Save Buttons Ok"));
    mTitle = dynamic_cast<Button*>(find("Toolbar_Save_Title"));
    // The other methods use most of these pointers without testing them, so loading stops here
    // rather than failing at the first use.
    if (!mNameEditor || !mAuthorEditor || !mPackSelector || !mTypeSelector || !mCommentEditor || !mCharacteristics ||
        !mCancelButton || !mOkButton || !mTitle)
        throw CException("Missing mandatory button in PresetSavePopup", kLocation, 45);

    const std::string nameCharacters = PresetNameCharacters;
    mNameEditor->SetInputRestrictions(kSaveNameLength, nameCharacters);
    mAuthorEditor->SetInputRestrictions(kAuthorLength, nameCharacters);
    // A selector may come without a text box. It then gets no restriction, and SelectorText reads
    // it as empty, which OnOk refuses as missing.
    if (TextBox* bank = mPackSelector->GetTextBox())
        bank->SetInputRestrictions(kBankLength, nameCharacters);
    if (TextBox* type = mTypeSelector->GetTextBox())
        type->SetInputRestrictions(kSaveTypeLength, nameCharacters);
    mCommentEditor->SetInputRestrictions(kSaveCommentLength, nameCharacters + PresetTextExtraCharacters);
    mCharacteristics->SetNameInputRestrictions();

    // Done after the check above, so no entry is null. The title is left out because it takes no
    // input.
    for (DeclarativeUI::SmartComponent* component :
         {static_cast<DeclarativeUI::SmartComponent*>(mNameEditor), static_cast<DeclarativeUI::SmartComponent*>(mAuthorEditor),
          static_cast<DeclarativeUI::SmartComponent*>(mPackSelector), static_cast<DeclarativeUI::SmartComponent*>(mTypeSelector),
          static_cast<DeclarativeUI::SmartComponent*>(mCommentEditor), static_cast<DeclarativeUI::SmartComponent*>(mCharacteristics),
          static_cast<DeclarativeUI::SmartComponent*>(mCancelButton), static_cast<DeclarativeUI::SmartComponent*>(mOkButton)})
        component->AddListener(this);
}

void PresetSavePopup::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    OpenGLRenderedSmartComponent::InitAfterAllGUILoaded(inBuilder);
    // Looked up through the builder once the GUI is loaded, because the message popup is not among
    // the children searched above.
    mMessagePopup = MessagePopup::FindMandatory(inBuilder);
}

bool PresetSavePopup::IsSoundDesignMode() const
{
    // Without a preset manager the answer is false, so the rules for ordinary user saves apply.
    return mPresetManager && mPresetManager->IsSoundDesignMode();
}

std::string PresetSavePopup::SelectorText(const BrowserCombobox* inSelector) const
{
    const TextBox* box = inSelector ? inSelector->GetTextBox() : nullptr;
    return box ? box->GetText() : std::string();
}

// Fills the fields without showing the popup. The listener may be null; otherwise it has to stay
// valid until the last Close, which calls it. Throws std::runtime_error without a preset manager.
void PresetSavePopup::Open(const PresetDataId& inId, SavePopupListener* inListener, int32_t inSlotIndex)
{
    mListener = inListener;
    // Kept whole because BuildPresetDataId starts from it: what the popup does not edit, such as
    // the instrument index, is carried into the saved id.
    mOpenedId = inId;
    const int32_t category = InstrumentCategory(inId.mInstrumentIndex);
    mPackSelector->SetInstrumentCategory(category);
    mTypeSelector->SetInstrumentCategory(category);
    mAuthorEditor->SetTextAndCaret(inId.mSoundDesigner);

    if (!mPresetManager)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    PresetBrowserController& controller = mPresetManager->GetPresetBrowserController();
    const bool soundDesign = IsSoundDesignMode();
    const std::vector<std::string> banks = controller.GetPackNames(soundDesign ? 2 : 1);
    // "User" is the fallback. A "Factory" preset keeps its bank only in sound design mode, as OnOk
    // refuses that name otherwise. Another bank is kept if it is still in the list: "Strings"
    // stays when listed and becomes "User" when not.
    std::string bank = "User";
    if (inId.mPackName == kFactoryBank)
    {
        if (soundDesign)
            bank = kFactoryBank;
    }
    else if (std::find(banks.begin(), banks.end(), inId.mPackName) != banks.end())
        bank = inId.mPackName;
    mPackSelector->SetText(bank);

    std::string title = "Save As";
    if (inSlotIndex > 0)
    {
        // Under Tonebay the slot index is used as it is; otherwise it is lowered by one and looked
        // up for the preset's own instrument. Index 3 thus reads entry 3 in the first case and
        // entry 2 in the second. The max keeps a negative instrument index from turning into a
        // huge unsigned one.
        const bool host = Ids::GetCurrentInstrumentIndex() == Ids::kTonebayIndex;
        const std::string slotName =
            host ? Ids::GetSlotNaming(static_cast<uint32_t>(inSlotIndex), Ids::kTonebayIndex).second
                 : Ids::GetSlotNaming(static_cast<uint32_t>(inSlotIndex - 1),
                                      static_cast<uint32_t>(std::max(0, inId.mInstrumentIndex)))
                       .second;
        title = "Save As (" + slotName + ")";
    }
    else if (inId.mInstrumentIndex == static_cast<int32_t>(Ids::kTonebayIndex) && inId.mMode == 1)
        title = "Save As Tonebay Preset";
    mTitle->SetDisplayedText(title);

    mTypeSelector->SetText(inId.mType);
    mCommentEditor->SetTextAndCaret(inId.mComment);
    mNameEditor->SetTextAndCaret(inId.mName);

    // The grid adds its own " + " item after the names.
    mCharacteristics->SetNames(controller.GetCharacteristicsForCategory(category), false, true);
    // Comes after SetNames, so that the preset's styles are picked among the names offered for its
    // category.
    mCharacteristics->SelectNames(inId.mStyles, false);
    FocusName();
}

void PresetSavePopup::FocusName()
{
    // The colours are applied even while the popup is hidden; keyboard focus is taken only when
    // the editor is active and showing. That is why the timer repeats this call after opening.
    mNameEditor->ApplyFocusColours(true);
    if (mNameEditor->IsActive() && mNameEditor->isShowing())
        mNameEditor->Focus();
}

void PresetSavePopup::Open(const std::string& inName)
{
    NTopLevelComponent::Open(inName);
    // The focus is set a little later, from timerCallback, instead of during the opening itself.
    startTimer(kFocusDelayMs);
}

void PresetSavePopup::Close(const std::string& inName)
{
    // A focus still pending must not be carried out once the popup is closed.
    stopTimer();
    NTopLevelComponent::Close(inName);
    // Sent at every close, after a cancel as well as after a save. The listener is not cleared
    // here, so a further Close would call it again.
    if (mListener)
        mListener->PopupClosed();
}

bool PresetSavePopup::keyPressed(const juce::KeyPress& inKey)
{
    // Once the user types, the delayed focus is dropped; otherwise it would move the caret to the
    // end of the name in the middle of the typing.
    if (isVisible())
        stopTimer();
    return NTopLevelComponent::keyPressed(inKey);
}

void PresetSavePopup::timerCallback()
{
    // A JUCE timer repeats until stopped, so this makes it fire once per opening.
    stopTimer();
    Guard("timerCallback", [this] {
        if (!mNameEditor)
            return;
        FocusName();
        mNameEditor->MoveCaretToEnd();
    });
}

void PresetSavePopup::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    // A click around the popup leaves it open.
    if (inComponent == nullptr)
        return;
    if (inComponent == mCancelButton)
        Close("");
    else if (inComponent == mOkButton)
        OnOk();
}

void PresetSavePopup::onSmartComponentReturnKey(DeclarativeUI::SmartComponent* inComponent)
{
    // Return in a field acts like the Ok button. The two buttons are excluded, so that Return on
    // Cancel does not start a save.
    if (inComponent != nullptr && inComponent != mCancelButton && inComponent != mOkButton)
        OnOk();
}

// Only fills the message popup; the caller opens it. Buttons have to be set after this call, since
// it resets the popup first. Without a message popup the text goes to the log.
void PresetSavePopup::ShowMessage(const std::string& inTitle, const std::string& inMessage)
{
    if (!mMessagePopup)
    {
        NLOG("preset", kLogWarning, "[SAVE] ", inTitle, ": ", inMessage);
        return;
    }
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inMessage);
}

PresetDataId PresetSavePopup::BuildPresetDataId() const
{
    // The opened id is the base and only the edited parts are replaced. OnOk calls this for its
    // checks, and the overwrite question calls it again when confirmed.
    PresetDataId id = mOpenedId;
    id.mName = WithoutTrailingSpaces(mNameEditor->GetText());
    id.mSoundDesigner = WithoutTrailingSpaces(mAuthorEditor->GetText());
    id.mPackName = WithoutTrailingSpaces(SelectorText(mPackSelector));
    id.mType = WithoutTrailingSpaces(SelectorText(mTypeSelector));
    id.mComment = mCommentEditor->GetText();
    id.mStyles = mCharacteristics->GetSelectedNames();
    // Whole seconds since the epoch of system_clock, taken at each call.
    id.mTimeLastSave = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    if (IsSoundDesignMode())
    {
        NLOG("preset", kLogNotice, "Sound Design Mode : save into Factory");
        id.mIsFactory = true;
    }
    else
    {
        id.mIsFactory = false;
        // Saving a factory preset as a user one records where it came from: "Pad" of bank
        // "Strings" saved as "My Pad" keeps "Strings" and "Pad" as its origin. When a user preset
        // is opened, the origin it already carries is copied along unchanged.
        if (mOpenedId.mIsFactory)
        {
            id.mOriginalPackName = mOpenedId.mPackName;
            id.mOriginalPresetName = mOpenedId.mName;
        }
    }
    return id;
}

void PresetSavePopup::OnOk()
{
    const std::string name = mNameEditor->GetText();
    const std::string bank = SelectorText(mPackSelector);
    // Checked in this order, and only the first blank field is reported.
    const struct
    {
        const char* mField;
        std::string mText;
    } mandatory[] = {{"Preset Name", name},
                     {"Author", mAuthorEditor->GetText()},
                     {"Bank", bank},
                     {"Type", SelectorText(mTypeSelector)}};
    // A refusal leaves the popup open with what was typed.
    const auto refuse = [this](const std::string& inTitle, const std::string& inMessage) {
        ShowMessage(inTitle, inMessage);
        if (mMessagePopup)
            mMessagePopup->Open("");
    };
    for (const auto& field : mandatory)
        if (IsBlank(field.mText))
            return refuse("Missing information", std::string(field.mField) + "'s name is mandatory.");
    const bool soundDesign = IsSoundDesignMode();
    if (!soundDesign && LowerCase(bank) == "factory")
        return refuse("Reserved bank name", bank + " is a reserved bank name");
    // The names become a folder and a file: checked as they will be saved.
    if (!IsFileNameAllowed(WithoutTrailingSpaces(bank)))
        return refuse("Action canceled", "This bank name is not allowed");
    if (!IsFileNameAllowed(WithoutTrailingSpaces(name)))
        return refuse("Action canceled", "This preset name is not allowed");

    const PresetDataId id = BuildPresetDataId();
    PresetBrowserController* controller =
        mPresetManager && mPresetManager->HasPresetBrowserController() ? &mPresetManager->GetPresetBrowserController()
                                                                       : nullptr;
    // Stays empty when no browser controller exists; the test on the file below then decides
    // alone.
    const std::string existing = controller ? controller->GetPresetFilePath(id) : std::string();
    // The file exists although the controller gave no path for it, as can happen with names that
    // differ only in case. This is refused outright instead of offering to overwrite.
    if (existing.empty() && mPresetManager && mPresetManager->PresetFileExists(id))
        return refuse("Overwriting (Case-Sensitive)",
                      "You are trying to update to an existing preset.\nOperation not permitted.");

    if (!existing.empty())
    {
        std::string title = "Overwrite existing file ?";
        std::string message;
        // Replacing a factory preset with one opened from the user presets gets its own, stronger
        // question.
        if (soundDesign && !mOpenedId.mIsFactory)
        {
            title = "Overwrite Factory file ?";
            message = "You are trying to save a modified USER preset under a FACTORY preset with the SAME PRESET and "
                      "BANK name. This will erase the FACTORY preset. Are you sure you want to overwrite it ? This "
                      "operation can not be reverted.";
        }
        else
        {
            const std::string kind = soundDesign ? std::string(" (") + (id.mIsFactory ? "FACTORY" : "USER") + ")" : "";
            message = "The preset you chose already exists" + kind +
                      ". Are you sure you want to overwrite it ? This operation can not be reverted.";
        }
        ShowMessage(title, message);
        // Nobody can be asked without a message popup, so nothing is saved.
        if (!mMessagePopup)
            return;
        // The answer comes later, when this popup may already be destroyed; the SafePointer is
        // then null and the handlers do nothing.
        juce::Component::SafePointer<PresetSavePopup> self(this);
        mMessagePopup->SetButton(
            0, "Ok",
            [self] {
                if (self != nullptr)
                {
                    // Built anew, so it holds what the fields contain at the moment of the answer,
                    // with a fresh save time.
                    const PresetDataId confirmed = self->BuildPresetDataId();
                    if (self->mListener)
                        self->mListener->PopupSaveOk(confirmed);
                    self->Close("");
                }
                return true;
            },
            true);
        // Cancelling only logs: the listener is not called, and the save popup stays open with its
        // fields.
        mMessagePopup->SetButton(
            1, "Cancel",
            [self] {
                if (self != nullptr)
                    NLOG("preset", kLogInfo, "save action canceled by the user to not overwrite another preset ",
                         self->BuildPresetDataId().ToString());
                return true;
            },
            true);
        mMessagePopup->Open("");
        // The save now waits for the answer; going on would save at once, without it.
        return;
    }

    // The listener gets PopupSaveOk before Close sends it PopupClosed, the same order as after a
    // confirmed overwrite.
    if (mListener)
        mListener->PopupSaveOk(id);
    Close("");
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Shows the loaded preset, or the presets selected in the result list, in an editable panel and
 * writes the user's changes back. Data comes in through UpdateFromSelection, which fills the
 * model's mInfo and hands a copy to ShowInfo; UpdateButtons then enables the editors by what may
 * be edited. SaveInfo goes the other way: it reads the widgets into a second record, checks names
 * and collisions, and passes it to the browser controller. The child widgets must have been found
 * by UpdateAfterChildrenLoading, and the popup by InitAfterAllGUILoaded, before these paths run.
 * Slots and GUI callbacks go through Guard, because the controller lookup throws when there is no
 * controller.
 */
#include "PresetBrowser/PresetInfoViewer.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Params/InstrumentIds.h"
#include "Preset/PresetNameCharacters.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/ResultList.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

namespace Ids = Norvane::WrapperLib::InstrumentIds;
using Field = SelectedPresetInfo::Field;

// Length limits given to the editors through SetInputRestrictions, one for each text box or
// selector.
constexpr int32_t kNameLength = 32;
constexpr int32_t kSoundDesignerLength = 21;
constexpr int32_t kCommentLength = 250;
constexpr int32_t kTypeLength = 16;
constexpr int32_t kPackLength = 22;
// While the loaded preset's name shows its modified mark.
constexpr int32_t kMarkedNameLength = 33;
// A preset's instrument key beyond this names no row of the instrument table.
constexpr int32_t kInstrumentKeyLimit = 50;

// Text of the exception GetController throws, which Guard then writes to the log.
const char* const kNoController = "The preset Browser Controller hasn't been created yet";

std::string Missing(const std::string& inName)
{
    return "Mandatory component " + inName + " not found";
}

// Reads the text box, not the selected list item, so a name the user typed that is not in the list
// is returned too. Gives an empty string when the combobox or its text box is missing.
std::string SelectorText(const BrowserCombobox* inSelector)
{
    const TextBox* box = inSelector ? inSelector->GetTextBox() : nullptr;
    return box ? box->GetText() : std::string();
}

// The combobox as the info model's chooser of a bank or a type.
class ComboboxChooser : public IPresetInfoChooser
{
public:
    // Keeps a reference only, so the combobox must outlive the chooser; SaveInfo creates both
    // choosers on its stack for the length of one call.
    explicit ComboboxChooser(BrowserCombobox& ioCombobox) : mCombobox(ioCombobox) {}
    int32_t GetSelectedIndex() const override { return mCombobox.GetSelectedIndex(); }
    std::string GetSelectedItemText() const override
    {
        // The index may be negative, or beyond the list once it has become shorter; both give an
        // empty string. With 3 items, index 2 gives the last one and index 3 gives nothing.
        const int32_t index = mCombobox.GetSelectedIndex();
        const auto& items = mCombobox.GetItems();
        return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                            : std::string();
    }
    std::string GetCurrentText() const override { return SelectorText(&mCombobox); }
    void ReloadItems() override { mCombobox.RefreshItems(); }
    bool HasItem(const std::string& inText) const override
    {
        const auto& items = mCombobox.GetItems();
        // An exact, case-sensitive comparison: "bass" is not found when the list holds "Bass".
        return std::find(items.begin(), items.end(), inText) != items.end();
    }
    // The list is read from the database, where the model has just written the name.
    void AddItem(const std::string& /*inText*/) override {}

private:
    BrowserCombobox& mCombobox;
};

// Whether the component or one of its children holds the keyboard focus.
bool HoldsFocus(juce::Component* inComponent)
{
    // The argument true makes focus inside a child count as well, as when an inner editor of the
    // text box has it.
    return inComponent && inComponent->hasKeyboardFocus(true);
}

// A text box that holds the focus takes what the user typed and lets the focus go.
void CommitFocusedText(TextBox* inBox)
{
    if (!HoldsFocus(inBox))
        return;
    // The open editor's text is committed before the focus goes, because SaveInfo reads the box
    // with GetText right afterwards.
    inBox->CommitEditorText();
    inBox->giveAwayKeyboardFocus();
}

} // namespace

// Runs the function at once and logs whatever it throws under the given name, so no exception
// reaches the signal or GUI code that called. The steps after the throw are skipped, but what was
// changed before it stays changed. As a template defined here, it can only be instantiated by code
// that sees this definition.
template <typename F>
void PresetInfoViewer::Guard(const char* inWhat, F&& inFunction)
{
    try
    {
        inFunction();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "PresetInfoViewer::", inWhat, ": ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "PresetInfoViewer::", inWhat, ": unknown exception");
    }
}

PresetInfoViewer::PresetInfoViewer(const std::string& inName, IPresetManager* inPresetManager)
    : DUI::SmartComponent(inName), DUI::ISmartComponentListener(inName + "_Listener"), mPresetManager(inPresetManager)
{
    // Throws when there is no manager or no controller, so a constructed viewer has always had a
    // non-null mPresetManager.
    PresetBrowserController& controller = GetController();
    mModel = std::make_unique<PresetInfoModel>(&controller, mPresetManager);
    mModel->LoadCharacteristicKeys();

    RegisterSignal("Save", &mSignalSave);
    RegisterSignal("SaveAs", &mSignalSaveAs);
    RegisterSignal("DisableEdit", &mSignalDisableEdit);
    using StringInt = void(const std::string&, int);
    // In these four slots the name is the clicked item and a value above 0 means selected. A view
    // slot works on the view and reads the set; a set slot does the reverse. The last argument of
    // the view slots differs: false for characteristics and true for tags, and it ends up in
    // SetNames.
    RegisterSlot<StringInt>("AddOrRemoveCharacteristicsView", [this](const std::string& inName, int inValue) {
        Guard("AddOrRemoveCharacteristicsView",
              [&] { AddOrRemoveOnView(mCharacteristicsView, mCharacteristicsSet, inName, inValue, false); });
    });
    RegisterSlot<StringInt>("AddOrRemoveCharacteristicsSet", [this](const std::string& inName, int inValue) {
        Guard("AddOrRemoveCharacteristicsSet",
              [&] { AddOrRemoveOnSet(mCharacteristicsSet, mCharacteristicsView, inName, inValue); });
    });
    RegisterSlot<StringInt>("AddOrRemoveTagsView", [this](const std::string& inName, int inValue) {
        Guard("AddOrRemoveTagsView", [&] { AddOrRemoveOnView(mTagsView, mTagsSet, inName, inValue, true); });
    });
    RegisterSlot<StringInt>("AddOrRemoveTagsSet", [this](const std::string& inName, int inValue) {
        Guard("AddOrRemoveTagsSet", [&] { AddOrRemoveOnSet(mTagsSet, mTagsView, inName, inValue); });
    });
    // Shared by two slots. UpdateButtons runs here even when UpdateFromSelection returned early,
    // and a throw in the first call skips the second.
    const auto update = [this] {
        Guard("UpdateInfo", [this] {
            UpdateFromSelection();
            UpdateButtons();
        });
    };
    RegisterSlot<void()>("UpdateInfo", update);
    RegisterSlot<StringInt>("component-event", [update](const std::string&, int) { update(); });
    RegisterSlot<void(int)>("SavePreset", [this](int inValue) {
        Guard("SavePreset", [&] {
            if (inValue == 0)
                return;
            // In edit mode the info has to be saved first, and a refused or failed save also holds
            // back the Save signal. Outside edit mode the signal is sent without touching the
            // info.
            if (mEditMode && !SaveInfo())
                return;
            mSignalSave();
        });
    });
    RegisterSlot<void(int)>("delete-preset", [this](int inValue) { Guard("delete-preset", [&] { ConfirmDelete(inValue); }); });

    // Comes last in the constructor: if anything above throws, the destructor does not run, and no
    // listener entry is left pointing at a destroyed object.
    if (mPresetManager)
        mPresetManager->AddListener(this);
}

PresetInfoViewer::~PresetInfoViewer()
{
    // Undoes the registration made at the end of the constructor, so the manager does not call a
    // destroyed viewer.
    if (mPresetManager)
        mPresetManager->RemoveListener(this);
    // The same six children that UpdateAfterChildrenLoading registered with. A child that was not
    // found is null and is skipped. The casts give the differently typed pointers one common type
    // for the list.
    for (DUI::SmartComponent* child :
         {static_cast<DUI::SmartComponent*>(mNameEditor), static_cast<DUI::SmartComponent*>(mSoundDesignerEditor),
          static_cast<DUI::SmartComponent*>(mCommentsEditor), static_cast<DUI::SmartComponent*>(mTypeSelector),
          static_cast<DUI::SmartComponent*>(mPackSelector), static_cast<DUI::SmartComponent*>(mFavoriteButton)})
        if (child)
            child->RemoveListener(this);
}

// Looks the controller up anew on each call and throws instead of returning null, so callers can
// use the result without a check but need Guard, or a caller that handles the exception.
PresetBrowserController& PresetInfoViewer::GetController() const
{
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        throw std::runtime_error(kNoController);
    return mPresetManager->GetPresetBrowserController();
}

// False while the controller has no browser panel; without a controller it throws, like
// GetController.
bool PresetInfoViewer::IsBrowserPanelSetUp() const
{
    return GetController().GetPresetBrowser() != nullptr;
}

bool PresetInfoViewer::IsSoundDesignMode() const
{
    return mPresetManager && mPresetManager->IsSoundDesignMode();
}

const PresetDataId& PresetInfoViewer::GetCurrentId() const
{
    // Needs no null check on the manager, since the constructor throws for a null one.
    return mPresetManager->GetCurrentPreset().mId;
}

// Finds the child widgets by name and registers with those it listens to. A missing mandatory
// child throws and so ends the set-up; missing tag widgets only log a warning, and the delete
// button and playlist title may be absent without a message. Code that uses those optional ones
// must check for null.
void PresetInfoViewer::UpdateAfterChildrenLoading()
{
    DUI::SmartComponent::UpdateAfterChildrenLoading();
    const auto find = [this](const char* inName) { return GetChildComponent(inName, true); };

    mCharacteristicsView = dynamic_cast<SmartFilledComponentWidget*>(find("preset_viewer_characteristics"));
    if (!mCharacteristicsView)
        throw std::runtime_error("Mandatory component preset_viewer_characteristics for the characteristics not found");
    mCharacteristicsSet = dynamic_cast<SmartFilledComponentWidget*>(find("Characteristics Set"));
    if (!mCharacteristicsSet)
        throw std::runtime_error("Mandatory component Characteristics Set for the characteristics not found");
    mTagsView = dynamic_cast<SmartFilledComponentWidget*>(find("preset_viewer_tags"));
    if (!mTagsView)
        NLOG("gui", kLogWarning, "Component preset_viewer_tags not found. Tags will not be displayed.");
    mTagsSet = dynamic_cast<SmartFilledComponentWidget*>(find("Tags Set"));
    if (!mTagsSet)
        NLOG("gui", kLogWarning, "Component Tags Set not found. Tags will not be displayed.");

    const std::string nameCharacters = PresetNameCharacters;
    // Each entry pairs a child's name with the address of the member that receives it, so one loop
    // can find, check and configure all three boxes. Only the comments box accepts the extra text
    // characters.
    const struct
    {
        const char* mName;
        TextBox** mMember;
        int32_t mLength;
        std::string mCharacters;
    } boxes[] = {{"Preset Comments Editor", &mCommentsEditor, kCommentLength, nameCharacters + PresetTextExtraCharacters},
                 {"Preset Name Editor", &mNameEditor, kNameLength, nameCharacters},
                 {"Preset Sound Designer Editor", &mSoundDesignerEditor, kSoundDesignerLength, nameCharacters}};
    for (const auto& box : boxes)
    {
        *box.mMember = dynamic_cast<TextBox*>(find(box.mName));
        if (!*box.mMember)
            throw std::runtime_error(Missing(box.mName));
        (*box.mMember)->SetInputRestrictions(box.mLength, box.mCharacters);
        (*box.mMember)->SetEditMode(true);
        (*box.mMember)->AddListener(this);
    }

    // The same scheme for the two comboboxes. They start disabled, and UpdateButtons enables them
    // once it knows that the preset can be edited.
    const struct
    {
        const char* mName;
        BrowserCombobox** mMember;
        int32_t mLength;
    } selectors[] = {{"Preset Type Selector", &mTypeSelector, kTypeLength},
                     {"Preset Pack Selector", &mPackSelector, kPackLength}};
    for (const auto& selector : selectors)
    {
        *selector.mMember = dynamic_cast<BrowserCombobox*>(find(selector.mName));
        if (!*selector.mMember)
            throw std::runtime_error(Missing(selector.mName));
        (*selector.mMember)->AddListener(this);
        (*selector.mMember)->setEnabled(false);
        // Typed text may become a new bank or type name, so it is held to the characters allowed
        // in preset names.
        if (TextBox* text = (*selector.mMember)->GetTextBox())
            text->SetInputRestrictions(selector.mLength, nameCharacters);
    }

    mFavoriteButton = dynamic_cast<Button*>(find("Preset Favorite Selector"));
    if (!mFavoriteButton)
        throw std::runtime_error("Mandatory component Preset Favorite Selector for the favorite button not found");
    // Stays enabled even for presets that cannot be edited: UpdateButtons changes only its
    // visibility.
    mFavoriteButton->setEnabled(true);
    mFavoriteButton->AddListener(this);
    // The last mandatory child to be looked up. UpdateFromSelection tests this pointer before it
    // touches any widget, so a mandatory child added later should be found above it.
    mSaveButton = dynamic_cast<Button*>(find("edit save preset view button"));
    if (!mSaveButton)
        throw std::runtime_error(Missing("edit save preset view button"));
    mDeleteButton = dynamic_cast<Button*>(find("delete cancel preset button"));

    mCharacteristicsSet->SetNameInputRestrictions();
    if (mTagsSet)
        mTagsSet->SetNameInputRestrictions();
    mPlaylistTitle = find("Preset Playlist Title");
}

// The popup and the result list belong to the whole GUI, not to this panel, so they can be looked
// up only now. A missing result list is no error and leaves mResultList null.
void PresetInfoViewer::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    mMessagePopup = MessagePopup::FindMandatory(inBuilder);
    DUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    mResultList = root ? dynamic_cast<ResultList*>(root->GetChildComponent(kResultListName, true)) : nullptr;
    // The constructor has already loaded these keys; clearing them first keeps its entries from
    // staying beside the newly loaded ones.
    mModel->mCharacteristicKeys.clear();
    mModel->LoadCharacteristicKeys();
}

void PresetInfoViewer::InitAsynchronouslyAtTheEnd()
{
    DUI::SmartComponent::InitAsynchronouslyAtTheEnd();
    // First filling of the panel, at the end of the GUI set-up when the widgets and the result
    // list have been looked up.
    Guard("InitAsynchronouslyAtTheEnd", [this] {
        UpdateFromSelection();
        UpdateButtons();
    });
}

std::vector<int32_t> PresetInfoViewer::GetSelectedRows() const
{
    // The panel's own result list first; else the one the GUI holds.
    ResultList* list = mResultList;
    // The cast gives null for a missing panel, so the list found at start-up remains the fallback.
    // With neither list the selection is empty, which callers treat like a single preset.
    if (auto* panel = dynamic_cast<DUI::SmartComponent*>(GetController().GetPresetBrowser()))
        if (auto* own = dynamic_cast<ResultList*>(panel->GetChildComponent(kResultListName, true)))
            list = own;
    return list ? list->GetSelection() : std::vector<int32_t>();
}

// Counts rows selected in the list, not the keys in the model's mInfo. The two can differ until
// UpdateFromSelection has run after a new selection.
bool PresetInfoViewer::HasMultipleSelection() const
{
    GetController();
    return GetSelectedRows().size() > 1;
}

// Both conditions must hold, and sound design mode meets both. Otherwise several presets must not
// be marked factory, and the loaded preset must be a user preset or a playlist's copy. For
// example, one selected factory preset with mPlaylistPreset 0 is refused, while the same preset
// with mPlaylistPreset 3 is accepted.
bool PresetInfoViewer::IsEditable() const
{
    const PresetDataId& current = GetCurrentId();
    const bool soundDesign = IsSoundDesignMode();
    return (mModel->mInfo.mKeys.size() < 2 || !mModel->mInfo.mFactory || soundDesign) &&
           (soundDesign || !current.mIsFactory || current.mPlaylistPreset != 0);
}

// Stricter than IsEditable: a preset converted from a single is left out. UpdateButtons enables
// the editors by this test, while edit mode and deletion go by IsEditable.
bool PresetInfoViewer::IsFullyEditable() const
{
    return IsEditable() && !GetCurrentId().mConvertedFromSingle;
}

// The key is text holding a row index: "12" gives the type of row 12. An empty key is read as row
// 0, whereas a negative index, 50 or more, or one past the table gives category 0 without reading
// a row. The sign is tested before the cast to unsigned.
int32_t PresetInfoViewer::GetInstrumentCategory() const
{
    const std::string& key = mModel->mInfo.mFields[Field::kInstrumentKey];
    const int32_t index = key.empty() ? 0 : static_cast<int32_t>(ParseLeadingInteger(key.c_str()));
    if (index < 0 || index >= kInstrumentKeyLimit || static_cast<uint32_t>(index) >= Ids::kNbInstruments)
        return 0;
    return Ids::kInstrumentRows[index].mType;
}

// With two or more selected rows the panel shows the model's combined record; with one or none it
// shows the loaded preset, whichever row is selected. Does nothing until the child widgets are
// found and the browser panel exists.
void PresetInfoViewer::UpdateFromSelection()
{
    if (!mSaveButton)
        return;
    PresetBrowserController& controller = GetController();
    if (!controller.GetPresetBrowser())
        return;
    if (mEditMode)
        mSaveButton->SetToggleState(false);

    const std::vector<int32_t> rows = GetSelectedRows();
    if (rows.size() > 1)
    {
        mModel->LoadPackFactoryFlags(rows);
        // A copy, so the values being shown cannot change if a widget callback reaches the model's
        // mInfo while ShowInfo is running.
        const SelectedPresetInfo shown = mModel->mInfo;
        ShowInfo(shown);
        SetInfoEditMode(true);
        UpdateButtons();
        return;
    }

    // The record is built from the loaded preset itself and not from its database row, so it can
    // be shown even before a row for it exists.
    const PresetDataId& current = GetCurrentId();
    const bool soundDesign = IsSoundDesignMode();
    SelectedPresetInfo record;
    auto& fields = record.mFields;
    fields[Field::kName] = current.mName;
    fields[Field::kInstrumentKey] = std::to_string(current.mInstrumentIndex);
    PlaylistController& playlists = controller.GetPlaylistController();
    const SPresetInfo entry = playlists.GetCurrentPresetInfo();
    // The playlist's current entry counts as the loaded preset only when the names agree.
    // Otherwise no file path is set here, and the title keeps its earlier text.
    if (!entry.mPath.empty() && entry.mName == current.mName)
    {
        fields[Field::kFilePath] = entry.mPath;
        if (mPlaylistTitle)
        {
            const std::pair<std::string, std::string> label = playlists.GetCurrentSongLabel();
            mPlaylistTitle->SetText(label.first + ": " + label.second);
            mPlaylistTitle->repaint();
        }
    }
    fields[Field::kComment] = current.mComment;
    fields[Field::kTypeName] = current.mType;
    fields[Field::kTypeKey] = mModel->GetTypeKey(current.mType);
    fields[Field::kPackName] = current.mPackName;
    fields[Field::kPackKey] = mModel->GetPackKey(current.mPackName, soundDesign);
    fields[Field::kFavorite] = current.mIsFavorite ? "1" : "0";
    fields[Field::kSoundDesigner] = current.mSoundDesigner;
    record.mFactory = current.mIsFactory;
    // Must come before the copy below: the panel shows the model's mInfo, not this local record.
    mModel->FindPresetKey(record);
    const SelectedPresetInfo shown = mModel->mInfo;
    ShowInfo(shown);
    // Only a request, which switches edit mode off if the new preset is not editable. It updates
    // the buttons only when the mode changes, hence the call after it.
    SetInfoEditMode(true);
    UpdateButtons();
}

// Writes a record into the widgets without changing the model's fields. The names and the
// instrument category are read from the model and not from the argument, so callers pass a copy of
// the model's mInfo. The name, designer and comment boxes, both selectors and the favourite button
// must exist.
bool PresetInfoViewer::ShowInfo(const SelectedPresetInfo& inInfo)
{
    // For 0 or 1 keys the boxes have no placeholder. From 2 keys on, a box left empty shows the
    // multiple selection text instead.
    const std::string placeholder = inInfo.mKeys.size() < 2 ? std::string() : std::string(kMultipleSelection);
    for (TextBox* box : {mNameEditor, mSoundDesignerEditor, mCommentsEditor,
                         mTypeSelector ? mTypeSelector->GetTextBox() : nullptr,
                         mPackSelector ? mPackSelector->GetTextBox() : nullptr})
        if (box)
            box->SetEmptyText(placeholder);

    const auto& fields = inInfo.mFields;
    mNameEditor->SetTextAndCaret(fields[Field::kName]);
    mNameEditor->UpdateEditorBounds();
    mNameEditor->repaint();
    mSoundDesignerEditor->SetText(fields[Field::kSoundDesigner]);
    mSoundDesignerEditor->repaint();
    mCommentsEditor->SetText(fields[Field::kComment]);

    // Drawn as not editable at first; UpdateButtons sets the real state through RefreshLists.
    RefreshNamesView(mCharacteristicsView, false, false);

    const int32_t category = GetInstrumentCategory();
    mTypeSelector->SetInstrumentCategory(category);
    mPackSelector->SetInstrumentCategory(category);
    // A mixed type or bank is shown as empty text, which lets the placeholder appear. The test
    // goes by the key field, the text shown by the name field.
    mTypeSelector->SetText(inInfo.IsMixed(Field::kTypeKey) ? std::string() : fields[Field::kTypeName]);
    mPackSelector->SetText(inInfo.IsMixed(Field::kPackKey) ? std::string() : fields[Field::kPackName]);
    // Only "1" lights the star, so any other value, an empty one included, shows it off.
    mFavoriteButton->SetToggleState(fields[Field::kFavorite] == "1");
    return true;
}

// A view lists just the names the preset has, so the same names are both offered and selected. The
// set beside it offers the whole choice for the instrument category.
void PresetInfoViewer::RefreshNamesView(SmartFilledComponentWidget* inView, bool inEditable, bool inTags)
{
    if (!inView)
        return;
    inView->SetLastElementShown(inEditable);
    std::vector<std::string> names;
    if (inTags)
        mModel->GetTagNames(names, -1);
    else
        mModel->GetCharacteristicNames(names, -1);
    inView->SetNames(names, HasMultipleSelection(), true);
    inView->SelectNames(names, true);
}

// Offers the names known for the instrument category and selects those the preset has. The
// category comes from the model's mInfo, so that must be current before the call.
void PresetInfoViewer::RefreshNamesSet(SmartFilledComponentWidget* inSet, bool inTags)
{
    if (!inSet)
        return;
    PresetBrowserController& controller = GetController();
    const int32_t category = GetInstrumentCategory();
    std::vector<std::string> offered =
        inTags ? controller.GetTagsForCategory(category) : controller.GetCharacteristicsForCategory(category);
    // A set that appends its add item itself gets the list without it.
    if (!inSet->IsLastElementShown())
        offered.push_back(inSet->GetAddItemText());
    inSet->SetNames(offered, HasMultipleSelection(), true);
    std::vector<std::string> selected;
    if (inTags)
        mModel->GetTagNames(selected, -1);
    else
        mModel->GetCharacteristicNames(selected, -1);
    inSet->SelectNames(selected, true);
}

void PresetInfoViewer::RefreshLists(bool inEditable)
{
    RefreshNamesView(mCharacteristicsView, inEditable, false);
    RefreshNamesSet(mCharacteristicsSet, false);
    // Without a tag set the tag view is not refreshed either; a missing view alone is handled
    // inside RefreshNamesView.
    if (mTagsSet)
    {
        RefreshNamesView(mTagsView, inEditable, true);
        RefreshNamesSet(mTagsSet, true);
    }
}

// Marks the clicked item and then rebuilds the view from the set's selection, so the set has the
// last word. If the set has "Warm" and "Dark" selected, the view ends up listing just these two,
// whatever was clicked. Without a set only the clicked item changes.
void PresetInfoViewer::AddOrRemoveOnView(SmartFilledComponentWidget* inView, SmartFilledComponentWidget* inSet,
                                         const std::string& inName, int inValue, bool inClearPending)
{
    if (!inView)
        return;
    inView->SelectItem(inValue > 0, inName, false, false);
    if (!inSet)
        return;
    const std::vector<std::string> names = inSet->GetSelectedNames();
    inView->SetNames(names, HasMultipleSelection(), inClearPending);
    inView->SelectNames(names, false);
}

// The mirror of AddOrRemoveOnView: here the view's selection decides. The set's list of offered
// names is left alone, as it must go on showing the unselected ones.
void PresetInfoViewer::AddOrRemoveOnSet(SmartFilledComponentWidget* inSet, SmartFilledComponentWidget* inView,
                                        const std::string& inName, int inValue)
{
    if (!inSet)
        return;
    inSet->SelectItem(inValue > 0, inName, false, false);
    if (inView)
        inSet->SelectNames(inView->GetSelectedNames(), false);
}

// Switching on works only for an editable preset; if it is not editable, a request to switch on
// ends an edit mode already running. The flag governs saving, deleting and the save button's
// toggle state. Which editors are enabled is decided in UpdateButtons by IsFullyEditable, not by
// this flag.
void PresetInfoViewer::SetInfoEditMode(bool inOn)
{
    if (inOn && IsEditable())
    {
        if (!mEditMode)
        {
            mEditMode = true;
            UpdateButtons();
        }
    }
    else if (mEditMode)
    {
        mEditMode = false;
        UpdateButtons();
    }
}

// Brings the widgets into line with the loaded preset and the model's mInfo, so it has to be
// called after either changes. It also reloads the name lists.
void PresetInfoViewer::UpdateButtons()
{
    const bool fully = IsFullyEditable();
    for (juce::Component* editor : {static_cast<juce::Component*>(mCommentsEditor),
                                    static_cast<juce::Component*>(mTypeSelector),
                                    static_cast<juce::Component*>(mPackSelector),
                                    static_cast<juce::Component*>(mCharacteristicsView),
                                    static_cast<juce::Component*>(mTagsView),
                                    static_cast<juce::Component*>(mSoundDesignerEditor)})
        if (editor)
            editor->setEnabled(fully);
    // The name is one preset's: several selected presets keep theirs.
    mNameEditor->setEnabled(fully && mModel->mInfo.mKeys.size() == 1);
    // Takes back the 33-character limit and the "*" that OnPresetEdited allows while the modified
    // mark is shown.
    if (fully)
        mNameEditor->SetInputRestrictions(kNameLength, PresetNameCharacters);
    RefreshLists(fully);
    if (!fully)
        mSignalDisableEdit();

    if (mDeleteButton)
    {
        mDeleteButton->SetText("Delete");
        mDeleteButton->repaint();
        mDeleteButton->setEnabled(fully);
        mDeleteButton->setVisible(fully);
    }
    mSaveButton->SetText("Save");
    mSaveButton->repaint();
    // Shown (opened) only while the selection can be edited.
    mSaveButton->setEnabled(fully);
    mSaveButton->setVisible(fully);
    const PresetDataId& current = GetCurrentId();
    mFavoriteButton->setVisible(!current.mConvertedFromSingle);
    // The comment area disappears only when there is nothing to read and nothing can be typed: a
    // preset that is not editable but has a comment still shows it.
    if (juce::Component* commentsParent = mCommentsEditor->getParentComponent())
        commentsParent->setVisible(fully || !current.mComment.empty());
    // Has to follow the loop above, which would otherwise enable the bank selector again. A
    // playlist's copy cannot change its bank here.
    if (current.mPlaylistPreset != 0)
        mPackSelector->setEnabled(false);
}

void PresetInfoViewer::OnPresetEdited(const PresetDataId& /*inEditedId*/, int32_t /*inSlot*/, int32_t /*inPart*/)
{
    Guard("OnPresetEdited", [this] {
        if (!mNameEditor || HasMultipleSelection())
            return;
        // The limits are widened before the text is set: a name of 32 characters plus the mark
        // makes 33, and "*" is not among the normal characters. UpdateButtons restores the normal
        // limits for an editable preset.
        mNameEditor->SetInputRestrictions(kMarkedNameLength, std::string(PresetNameCharacters) + "*");
        mNameEditor->SetTextAndCaret(GetCurrentId().mName);
        mNameEditor->repaint();
    });
}

void PresetInfoViewer::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& /*inEvent*/)
{
    Guard("onSmartComponentClicked", [&] {
        // The null test matters because a favourite button that was not found would compare equal
        // to a null component.
        if (inComponent == nullptr || inComponent != mFavoriteButton)
            return;
        // The row may have been written after the panel showed the preset.
        if (!mModel->FindMissingKey())
            NLOG("gui", kLogError, "The shown preset has no row in the database: its favourite mark is not kept");
        // One state goes to all the keys, so a click on a mixed selection makes the presets alike.
        GetController().SetFavorites(mModel->mInfo.mKeys, mFavoriteButton->GetToggleState());
    });
}

void PresetInfoViewer::onSmartComponentTextEdited(DUI::SmartComponent* /*inComponent*/, bool inConfirmed)
{
    Guard("onSmartComponentTextEdited", [&] {
        if (inConfirmed)
        {
            SaveInfo();
            if (GetCurrentId().mPlaylistPreset != 0)
                mPresetManager->SetPresetModified(0);
            return;
        }
        // An edit that ended without confirmation saves nothing. The result list gets the focus
        // only if it is still inside this panel, so it is not taken from a component elsewhere
        // that the user has moved to.
        juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused && (focused == this || isParentOf(focused)) && IsBrowserPanelSetUp())
            FocusResultList();
    });
}

// Shortcuts for sound design mode only. In other cases the result is false, which lets JUCE offer
// the key to the parent components.
bool PresetInfoViewer::keyPressed(const juce::KeyPress& inKey)
{
    if (!IsSoundDesignMode() || !isVisible())
        return false;
    // Set after each action has finished, so an exception caught by Guard leaves it false and the
    // key counts as unused.
    bool used = false;
    Guard("keyPressed", [&] {
        // Compares the typed character, so these letters work in lower case only.
        switch (inKey.getTextCharacter())
        {
            case 'q':
                SetInfoEditMode(true);
                if (TextBox* text = mPackSelector ? mPackSelector->GetTextBox() : nullptr)
                    text->giveAwayKeyboardFocus();
                used = true;
                break;
            case 'z':
                SaveInfo();
                SetInfoEditMode(false);
                used = true;
                break;
            case 'd':
                GetController().SelectNeighbourPresetDelayed(1, false);
                used = true;
                break;
            default: break;
        }
    });
    return used;
}

// Tells the user why an action was turned down and puts the model's values back into the widgets,
// which drops what was typed. The popup is shared with ConfirmDelete, so it is reset before its
// texts and button are set.
void PresetInfoViewer::Refuse(const std::string& inTitle, const std::string& inMessage)
{
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inMessage);
    mMessagePopup->SetButton(0, "Ok", [] { return true; }, true);
    mMessagePopup->Open("");
    const SelectedPresetInfo shown = mModel->mInfo;
    ShowInfo(shown);
}

void PresetInfoViewer::FocusResultList()
{
    ResultList* list = mResultList;
    if (auto* panel = dynamic_cast<DUI::SmartComponent*>(GetController().GetPresetBrowser()))
        if (auto* own = dynamic_cast<ResultList*>(panel->GetChildComponent(kResultListName, true)))
            list = own;
    // A list that is not on screen is passed over, because JUCE expects a component to be showing
    // when it grabs the focus.
    if (list && list->isShowing())
        list->grabKeyboardFocus();
}

// Reads the widgets, checks that nothing would be overwritten, and only then writes. Returns false
// when there is no browser panel or no key, when a name or target is refused, or when not
// everything could be written; the refusals and the failed write also open the popup. The
// SavePreset slot relies on this result before it sends its signal.
bool PresetInfoViewer::SaveInfo()
{
    PresetBrowserController& controller = GetController();
    mModel->FindMissingKey();
    // Taken after FindMissingKey so that a key found there is included. It keeps the values from
    // before the edit, which the checks below compare with.
    const SelectedPresetInfo shown = mModel->mInfo;
    if (!controller.GetPresetBrowser() || shown.mKeys.empty())
        return false;

    // Text still being typed has to be taken over before any widget is read below.
    CommitFocusedText(mNameEditor);
    CommitFocusedText(mTypeSelector->GetTextBox());
    CommitFocusedText(mPackSelector->GetTextBox());
    CommitFocusedText(mSoundDesignerEditor);
    CommitFocusedText(mCommentsEditor);

    ComboboxChooser packs(*mPackSelector);
    ComboboxChooser types(*mTypeSelector);
    // New bank and type names are added first, so that the key lookups further down can find them.
    mModel->AddPackOrType(packs, "Packs");
    mModel->AddPackOrType(types, "Types");

    const bool soundDesign = IsSoundDesignMode();
    const bool multiple = HasMultipleSelection();
    const PresetDataId& current = GetCurrentId();

    // In mMixed each field has one bit, 1u << field, so field number 3 has the value 8. In this
    // record a set bit means that each preset keeps its own value.
    SelectedPresetInfo edits;
    auto& fields = edits.mFields;
    fields[Field::kName] = mNameEditor->GetText();
    // Removes one trailing modified mark: "Lead*" is saved as "Lead".
    if (!fields[Field::kName].empty() && fields[Field::kName].back() == '*')
        fields[Field::kName].pop_back();
    fields[Field::kComment] = mCommentsEditor->GetText();
    fields[Field::kTypeName] = SelectorText(mTypeSelector);
    fields[Field::kTypeKey] = mModel->GetTypeKey(fields[Field::kTypeName]);
    fields[Field::kPackName] = SelectorText(mPackSelector);
    fields[Field::kPackKey] = mModel->GetPackKey(fields[Field::kPackName], soundDesign);
    fields[Field::kFavorite] = mFavoriteButton->GetToggleState() ? "1" : "0";
    fields[Field::kSoundDesigner] = mSoundDesignerEditor->GetText();
    // The instrument, the keys and the factory flag have no editor here, so they are carried over
    // from the shown record.
    fields[Field::kInstrumentKey] = shown.mFields[Field::kInstrumentKey];
    edits.mKeys = shown.mKeys;
    edits.mFactory = shown.mFactory;
    // A field shown mixed and left empty stays as each preset has it.
    for (int field : {Field::kName, Field::kComment, Field::kTypeName, Field::kTypeKey, Field::kPackName,
                      Field::kPackKey, Field::kSoundDesigner})
        if (shown.IsMixed(field) && fields[static_cast<std::size_t>(field)].empty())
            edits.mMixed |= 1u << field;
    // The star of presets that are not all favourites shows off; a click on it sets them all at
    // once. A save keeps each one's own.
    if (shown.IsMixed(Field::kFavorite))
        edits.mMixed |= 1u << Field::kFavorite;

    // Describes where the preset would end up, and serves only for the checks below. In sound
    // design mode the target is a factory preset, otherwise a user preset.
    PresetDataId target;
    target.mName = fields[Field::kName];
    target.mPackName = fields[Field::kPackName];
    target.mInstrumentIndex = static_cast<int32_t>(ParseLeadingInteger(shown.mFields[Field::kInstrumentKey].c_str()));
    target.mIsFactory = soundDesign;

    // A bank left mixed stays each preset's own: there is no new bank name to check.
    const bool keepsBanks = edits.IsMixed(Field::kPackName);
    if (!keepsBanks && !IsFileNameAllowed(target.mPackName))
    {
        Refuse("Action canceled", "This bank name is not allowed.");
        return false;
    }
    // Several presets keep their own names, so the name box is checked only for a single one.
    if (!multiple && !IsFileNameAllowed(target.mName))
    {
        Refuse("Action canceled", "This preset name is not allowed.");
        return false;
    }
    if (multiple && keepsBanks)
    {
        // Each preset keeps its name and bank: nothing moves, and nothing can be overwritten.
    }
    else if (multiple && target.mPackName != kMultipleSelection && target.mPackName != current.mPackName)
    {
        // All the presets are tested before any is written, so one collision stops the whole move.
        // If "Lead" and "Pad" go to a bank that already has a "Pad", "Lead" stays where it is too.
        for (const std::string& key : shown.mKeys)
        {
            std::string path;
            controller.GetDatabase().QueryText("SELECT file_path FROM Preset_Id WHERE key_id = ?",
                                               {SqlValue(key)}, path);
            PresetDataId moved = controller.GetPresetInfoByPath(path);
            moved.mPackName = target.mPackName;
            if (soundDesign)
                moved.mIsFactory = true;
            // Asks both the database and the disk, since a file can exist without a row in the
            // database.
            if (!controller.GetPresetFilePath(moved).empty() || mPresetManager->PresetFileExists(moved))
            {
                Refuse("Overwriting", "You are trying to move a multiple selection, but one of the preset is already "
                                      "existing.\nOperation not permitted.");
                return false;
            }
        }
    }
    else
    {
        const bool listed = !controller.GetPresetFilePath(target).empty();
        // Catches a file that is on disk but not listed under exactly this name and bank. This can
        // happen when the file system ignores case and the typed bank differs from an existing one
        // only in its case.
        if (mPresetManager->PresetFileExists(target) && !listed && target.mPackName != current.mPackName)
        {
            Refuse("Overwriting (Case-Sensitive)", "You are trying to update to an existing preset.\nOperation not permitted.");
            return false;
        }
        // Needed besides the next check, which lets an unchanged name and bank through. Here a
        // user preset would replace the factory preset of the same name and bank.
        if (soundDesign && !shown.mFactory && listed)
        {
            Refuse("Overwriting (SD Mode)",
                   "You are trying to save a modified USER preset under a FACTORY preset with the SAME PRESET and BANK "
                   "name.\nOperation not permitted.");
            return false;
        }
        // A listed target is fine when it is the loaded preset itself, which is simply saved in
        // place. Renaming "Lead" to an existing "Pad" is refused.
        if (listed && !(target.mName == current.mName && target.mPackName == current.mPackName))
        {
            Refuse("Overwriting", "You are trying to update to an existing preset.\nOperation not permitted.");
            return false;
        }
    }

    // A new name for a song's copy renames the song in its playlist.
    PlaylistController& playlists = controller.GetPlaylistController();
    if (!multiple && current.mPlaylistPreset != 0 && fields[Field::kName] != current.mName &&
        playlists.GetCurrentIndex() != -1)
        playlists.RenameSong(playlists.GetPlaylistIndexOfEntry(playlists.GetCurrentIndex()),
                             playlists.GetCurrentSongIndex(), fields[Field::kName]);

    // An empty comment is applied to a single preset, where it clears the comment. With several
    // keys it is passed over, so their comments are not wiped.
    const bool applyComment = !fields[Field::kComment].empty() || shown.mKeys.size() == 1;
    std::vector<std::string> keys = shown.mKeys;
    // Sorts by number, not as text: "9" comes before "10", while a string comparison would reverse
    // them.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return ParseLeadingInteger(a.c_str()) < ParseLeadingInteger(b.c_str());
    });
    // Handed to EditPresets, and captures local variables by reference, so it must not be called
    // after this method returns. The pair tells which of the two lists was saved. With several
    // presets a list is saved only if it has pending changes, as otherwise the selected names
    // could replace what each preset has.
    const auto saveNames = [&] {
        bool characteristicsSaved = false;
        if (!multiple || !mCharacteristicsView->GetPendingChanges().empty())
            characteristicsSaved = mModel->SaveCharacteristics(mCharacteristicsView->GetSelectedNames(),
                                                               mCharacteristicsView->GetPendingChanges());
        if (characteristicsSaved)
        {
            RefreshNamesView(mCharacteristicsView, true, false);
            RefreshNamesSet(mCharacteristicsSet, false);
        }
        bool tagsSaved = false;
        if (mTagsView && mTagsSet && (!multiple || !mTagsView->GetPendingChanges().empty()))
            tagsSaved = mModel->SaveTags(mTagsView->GetSelectedNames(), mTagsView->GetPendingChanges());
        if (tagsSaved)
        {
            RefreshNamesView(mTagsView, true, true);
            RefreshNamesSet(mTagsSet, true);
        }
        return std::pair{characteristicsSaved, tagsSaved};
    };
    // A preset whose file or row could not be written keeps both as they were.
    const bool allSaved = controller.EditPresets(edits, keys, applyComment, saveNames);

    // The clean-up and the refresh run after a failed save as well; the failure is reported only
    // after them.
    controller.RemoveUnusedEntries(false);
    controller.UpdateSmartFilledControllers(true);
    controller.RemoveUnusedEntries(true);

    if (edits.IsMixed(Field::kName))
    {
        controller.RefreshResults();
    }
    else
    {
        // The flag is on only while the results are refreshed. It is cleared before
        // NotifyPresetChanged, so listeners are told with the edit already over.
        mPresetManager->SetPresetInfoEditInProgress(true);
        controller.RefreshResults();
        mPresetManager->SetPresetInfoEditInProgress(false);
        mPresetManager->NotifyPresetChanged();
    }
    if (!allSaved)
    {
        Refuse("Save failed", "The preset could not be saved: the preset database is busy or the file could not "
                              "be written.\nPlease try again.");
        return false;
    }
    FocusResultList();
    return true;
}

void PresetInfoViewer::ConfirmDelete(int inValue)
{
    if (inValue == 0 || !IsBrowserPanelSetUp())
        return;
    // Unsaved entries are dropped before the question is asked: the widgets go back to the model's
    // values and edit mode ends.
    if (mEditMode)
    {
        const SelectedPresetInfo shown = mModel->mInfo;
        ShowInfo(shown);
        SetInfoEditMode(false);
    }
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Delete Presets");
    if (!IsEditable())
    {
        mMessagePopup->SetMessage("You are not allowed to delete the selected presets");
        mMessagePopup->SetButton(0, "Ok", [] { return true; }, true);
        mMessagePopup->Open("");
        return;
    }
    // Counts the model's keys, which are also the ones deleted. With none the popup stays
    // unopened.
    const std::size_t count = mModel->mInfo.mKeys.size();
    if (count == 0)
        return;
    mMessagePopup->SetMessage("Are you sure you want to delete " + std::to_string(count) +
                              (count == 1 ? " preset ?" : " presets ?"));
    // The button may be pressed after the viewer is gone, and the safe pointer is null then. The
    // keys are copied into the callback, so what is deleted is what was counted in the question,
    // even if the selection changes in between.
    juce::Component::SafePointer<PresetInfoViewer> self(this);
    mMessagePopup->SetButton(
        0, "Ok",
        [self, keys = mModel->mInfo.mKeys] {
            if (self != nullptr)
                self->Guard("DeleteSelectedPresets", [&] { self->DeleteSelectedPresets(keys); });
            return true;
        },
        true);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->Open("");
}

// Runs once the user has agreed. When a playlist has a current entry, the song is removed from it
// and the given keys are not used.
void PresetInfoViewer::DeleteSelectedPresets(const std::vector<std::string>& inKeys)
{
    PresetBrowserController& controller = GetController();
    PlaylistController& playlists = controller.GetPlaylistController();
    if (const int32_t current = playlists.GetCurrentIndex(); current != -1)
    {
        // The current song's file is its playlist's copy, outside the presets folder: the song
        // leaves its playlist instead.
        const std::string path = playlists.GetCurrentPresetInfo().mPath;
        playlists.RemoveSong(path, playlists.GetPlaylistNumber(playlists.GetPlaylistIndexOfEntry(current)), true);
        controller.RemoveUnusedEntries(true);
        return;
    }
    // A delete that did not go through is told by the browser; when none did, the selection stays.
    if (!controller.DeletePresetsByKey(inKeys))
        return;
    // The results are refreshed before row 0 is selected, so that the row is the first of the new
    // list and not one of the deleted presets.
    controller.RemoveUnusedEntries(true);
    controller.UpdateSmartFilledControllers(true);
    controller.RefreshResults();
    controller.SelectRow(0);
}

} // namespace Norvane::JuceNorvaneLib

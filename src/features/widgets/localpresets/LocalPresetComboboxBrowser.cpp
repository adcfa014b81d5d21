/*
 * Shows a target's current preset and opens a popup menu to load, save, save under a new name or
 * delete presets held by a LocalPresetManager. A click refreshes the manager's lists and builds
 * the menu; the result goes through HandleMenuResult, which acts at once or opens the save panel
 * or the message popup and finishes when that is answered. Menu ids, mCurrentIndex and the
 * manager's indices share one order, factory presets before user presets, with id = index + 1.
 * InitAfterAllGUILoaded needs a linked manager. The controlled variant takes its target from a
 * discrete parameter.
 */
#include "widgets/localpresets/LocalPresetComboboxBrowser.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NFont.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace UBU = DeclarativeUI::UIBuilderUtils;

namespace {

constexpr const char* kLocation = "jucenorvanelib/src/widgets/localpresets/LocalPresetComboboxBrowser";

// Every id of a popup menu's highlight colours, as JUCE numbers them.
constexpr int kMenuHighlightedBackground = 0x1000900;
constexpr int kMenuText = 0x1000600;
constexpr int kMenuHighlightedText = 0x1000800;

// The close and delete mark of the product's icon font (U+E905).
constexpr const char* kDeleteGlyph = "\xee\xa4\x85";

// A sixth of the way to white, alpha kept: the background of the current entry.
juce::Colour Lightened(juce::Colour inColour)
{
    // A channel of 0 becomes 42 and 130 becomes 150; 255 stays put, so nothing overflows.
    const auto move = [](juce::uint8 inChannel) {
        return static_cast<juce::uint8>(255.0 - (255.0 - inChannel) * 0.8333333);
    };
    return juce::Colour(move(inColour.getRed()), move(inColour.getGreen()), move(inColour.getBlue()),
                        inColour.getAlpha());
}

} // namespace

// ---- The popup entries ---------------------------------------------------------------------------

LocalPresetPopupItem::LocalPresetPopupItem(int inId, const std::string& inText, bool inDeletable, bool inCurrent,
                                           LocalPresetPopup& ioHolder)
    : juce::PopupMenu::CustomComponent(true), mId(inId), mText(inText), mDeletable(inDeletable), mCurrent(inCurrent),
      mHolder(ioHolder)
{
    setName(inText);
}

// Room for the text, rounded up to whole pixels, plus 50 units at the browser's scale. At scale 1
// a text 80.3 wide asks for 131.
void LocalPresetPopupItem::getIdealSize(int& outWidth, int& outHeight)
{
    outWidth = static_cast<int>(50.0f * mHolder.mScale + std::ceil(mHolder.mFont.getStringWidthFloat(mText)));
    outHeight = mHolder.mEntryHeight;
}

void LocalPresetPopupItem::paint(juce::Graphics& g)
{
    const int w = std::max(getWidth() - 2, 0);
    const int h = std::max(getHeight() - 2, 0);
    if (isItemHighlighted())
        g.fillAll(mHolder.mHoverColour);
    else if (mCurrent)
        g.fillAll(Lightened(mHolder.mHoverColour));
    g.setColour(isItemHighlighted() || mCurrent ? mHolder.mHighlightTextColour : mHolder.mTextColour);
    g.setFont(mHolder.mFont);
    // The text starts after an indent of 1.25 times the height, limited to the width: an entry 22
    // high has h = 20 and an indent of 25.
    const int x0 = std::min(w, h * 5 / 4);
    // Space kept free on the right, wider when the delete mark is there: 27 pixels of a 200 wide
    // deletable entry, otherwise 3. The inner min in the next call caps it, so a very narrow entry
    // gets a text width of 0 and not a negative one.
    const int d = mDeletable ? static_cast<int>(getWidth() * 0.12) + 3 : 3;
    g.drawFittedText(mText, x0 + 1, 1, w - x0 - std::min(w - x0, d), h, juce::Justification::centredLeft, 1);
    if (mDeletable)
    {
        // The icon font's delete mark, centred on the right of the entry. Its box is widened
        // around the same centre when the glyph is wider: JUCE leaves out a glyph that does not fit.
        const juce::Font mark = mHolder.mMarkFont.withHeight(0.75f * static_cast<float>(getHeight()));
        const juce::String glyph = juce::String::fromUTF8(kDeleteGlyph);
        const juce::Rectangle<float> area(static_cast<float>(static_cast<int>(getWidth() * 0.88)), 0.0f,
                                          static_cast<float>(static_cast<int>(getWidth() * 0.1)),
                                          static_cast<float>(getHeight()));
        g.setFont(mark);
        g.drawText(glyph,
                   area.withSizeKeepingCentre(std::max(area.getWidth(), std::ceil(mark.getStringWidthFloat(glyph)) + 1.0f),
                                              area.getHeight()),
                   juce::Justification::centred, false);
    }
}

// Pressing the mark just records this entry's id. The callback in OpenMenu treats it as a deletion
// only if the menu then returns the same id.
void LocalPresetPopupItem::mouseDown(const juce::MouseEvent& inEvent)
{
    if (IsOnDeleteMark(inEvent.position.x))
        mHolder.mDeleteRequestedId = mId;
    juce::PopupMenu::CustomComponent::mouseDown(inEvent);
}

// ---- The browser ---------------------------------------------------------------------------------

LocalPresetComboboxBrowser::Attributes
LocalPresetComboboxBrowser::GetLocalPresetComboboxAttributes(rapidxml::xml_node<char>* inNode,
                                                             DUI::UIBuilderContext& ioContext)
{
    rapidxml::xml_node<char>* style = UBU::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    Attributes attributes;
    // The defaults already in Attributes apply when the XML gives no colour. A transparent colour
    // later tells BuildPopupMenu to use the look-and-feel's own.
    attributes.mTextColour =
        NColour::GetColourAttribute("browser-text-color", inNode, style, attributes.mTextColour, ioContext);
    attributes.mHoverColour =
        NColour::GetColourAttribute("browser-hover-color", inNode, style, attributes.mHoverColour, ioContext);
    // Copied with its explicit length, since rapidxml values are not zero-terminated under some
    // parse flags. Unlike none-text, the header is taken as written, without the string constants.
    if (const auto* header = UBU::GetAttribute("browser-header", inNode, style))
        attributes.mHeader.assign(header->value(), header->value_size());
    attributes.mNoneText =
        UBU::GetStringAttribute("none-text", inNode, style, attributes.mNoneText, ioContext.mStringConstants);
    attributes.mShowPresetName = UBU::GetBoolAttribute("show-preset-name", inNode, style, false, ioContext);
    attributes.mShowSave = UBU::GetBoolAttribute("show-save", inNode, style, false, ioContext);
    attributes.mCustomItem = UBU::GetStringAttribute("custom-item", inNode, style, std::string(), ioContext.mStringConstants);
    attributes.mTargetId = UBU::GetIntAttributeBounded("target-id", inNode, style, int32_t{0}, ioContext);
    // The id is cast to uint64_t wherever it goes to the manager, so -1 would turn into a huge
    // target number.
    if (attributes.mTargetId < 0)
        throw CException("Local Preset Combo Browser : target-id must not be negative.", kLocation, 130);
    return attributes;
}

LocalPresetComboboxBrowser* LocalPresetComboboxBrowser::Create(rapidxml::xml_node<char>* inNode,
                                                               const std::string& inName,
                                                               DUI::UIBuilderContext& ioContext)
{
    // Read before the browser exists, so a bad attribute throws with nothing to clean up.
    const Attributes attributes = GetLocalPresetComboboxAttributes(inNode, ioContext);
    auto browser = std::make_unique<LocalPresetComboboxBrowser>(inName);
    browser->SetAttributes(attributes);
    return browser.release();
}

// mSelf is a shared cell holding this pointer. Asynchronous callbacks keep a weak_ptr to it and so
// notice when the browser has been destroyed.
LocalPresetComboboxBrowser::LocalPresetComboboxBrowser(const std::string& inName)
    : SmartComponent(inName), ISmartComponentListener(inName), mLauncher(&LaunchPopupMenuAsync),
      mSelf(std::make_shared<LocalPresetComboboxBrowser*>(this))
{
    // The index is reset before the refresh: RefreshPresetList(false) would otherwise see the
    // empty name and fill it again from the old index.
    DUI::Slots::RegisterSlot<void()>("UnselectPreset", std::function<void()>([this] {
                                         mCurrentIndex = -1;
                                         if (LocalPresetManager* manager = GetManager())
                                             manager->SetStringParam(static_cast<uint64_t>(mAttributes.mTargetId), "");
                                         RefreshPresetList(false);
                                     }));
    DUI::Slots::RegisterSlot<void()>("CloseSavePopup", std::function<void()>([this] {
                                         if (mSavePanel != nullptr)
                                             mSavePanel->Close("");
                                     }));
}

LocalPresetComboboxBrowser::~LocalPresetComboboxBrowser()
{
    *mSelf = nullptr;
    // The slots capture this, so their connections end before the members go away. The cell in
    // mSelf is already null here, which stops menu and popup callbacks that are still pending.
    ExpireSlotConnections();
    ForgetButtons();
}

// Unregisters from the save panel's widgets and forgets them. Since the pointers end up null,
// calling it again does nothing, as happens when SetCompanions is followed by the destructor.
void LocalPresetComboboxBrowser::ForgetButtons()
{
    if (mOkButton != nullptr)
        mOkButton->RemoveListener(this);
    if (mCancelButton != nullptr)
        mCancelButton->RemoveListener(this);
    if (mNameEditor != nullptr)
        mNameEditor->RemoveListener(this);
    mOkButton = nullptr;
    mCancelButton = nullptr;
    mNameEditor = nullptr;
}

void LocalPresetComboboxBrowser::SetAttributes(const Attributes& inAttributes)
{
    mAttributes = inAttributes;
}

void LocalPresetComboboxBrowser::SetCompanions(MessagePopup* inPopup, DUI::SmartComponent* inSavePanel,
                                               TextBox* inNameEditor, DUI::SmartComponent* inOk,
                                               DUI::SmartComponent* inCancel)
{
    // Must come before the new pointers are stored, or the former widgets would keep this browser
    // as a listener.
    ForgetButtons();
    mMessagePopup = inPopup;
    mSavePanel = inSavePanel;
    mNameEditor = inNameEditor;
    mOkButton = inOk;
    mCancelButton = inCancel;
    if (mOkButton != nullptr)
        mOkButton->AddListener(this);
    if (mCancelButton != nullptr)
        mCancelButton->AddListener(this);
    if (mNameEditor != nullptr)
        mNameEditor->AddListener(this);
}

bool LocalPresetComboboxBrowser::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "CustomItemClicked")
        return CreateBuiltInSignal(mSignalCustomItemClicked, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// Gives the index in the joint order: with 10 factory presets, the third user preset is 12. A name
// found in both lists resolves to the factory one, and an unknown name or a missing manager gives
// -1.
int LocalPresetComboboxBrowser::IndexOfName(const std::string& inName) const
{
    const LocalPresetManager* manager = GetManager();
    if (manager == nullptr)
        return -1;
    const std::vector<std::string>& factory = manager->GetFactoryPresets();
    const std::vector<std::string>& user = manager->GetUserPresets();
    if (const auto found = std::find(factory.begin(), factory.end(), inName); found != factory.end())
        return static_cast<int>(found - factory.begin());
    if (const auto found = std::find(user.begin(), user.end(), inName); found != user.end())
        return static_cast<int>(factory.size() + static_cast<size_t>(found - user.begin()));
    return -1;
}

void LocalPresetComboboxBrowser::RefreshPresetList(bool inKeepEmpty)
{
    LocalPresetManager* manager = GetManager();
    if (manager == nullptr)
        return;
    std::string name = manager->GetPresetNameParamText(static_cast<uint64_t>(mAttributes.mTargetId));
    // An empty parameter text falls back to the preset at the current index. Callers pass true
    // when that index may belong to another target, so that the empty name stays empty.
    if (!inKeepEmpty && name.empty() && mCurrentIndex != -1)
        name = manager->GetPresetNameFromIdx(static_cast<uint64_t>(mCurrentIndex));
    mCurrentName = name;
    UpdateDisplayedName(name);
}

void LocalPresetComboboxBrowser::UpdateDisplayedName(const std::string& inName)
{
    // Without show-preset-name the text set elsewhere is left alone.
    if (!mAttributes.mShowPresetName)
        return;
    std::string shown = inName;
    const juce::Font font = GetEffectiveFont();
    // Names may use 90% of the width. Before layout the width is 0 and the name is kept whole.
    const float limit = 0.9f * static_cast<float>(getWidth());
    if (getWidth() > 0 && font.getStringWidthFloat(shown) > limit)
    {
        // Each pass drops at least four bytes and adds three dots, so the text gets shorter every
        // time and the loop ends: "Electric" becomes "Elec...", then "Ele...". It stops at four
        // bytes even if that is still too wide.
        while (shown.size() > 4 && font.getStringWidthFloat(shown) > limit)
        {
            // Back to the start of a UTF-8 character, then one byte shorter each step.
            size_t cut = shown.size() > 4 ? shown.size() - 4 : 0;
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                --cut;
            shown = shown.substr(0, cut) + "...";
        }
    }
    // The test is on the original name, so an empty one shows the none-text, which is not
    // shortened.
    SetText(inName.empty() ? mAttributes.mNoneText : shown);
    repaint();
}

void LocalPresetComboboxBrowser::OnPresetNameChanged(uint64_t inTarget, const std::string& inName)
{
    // The notification carries its target, and a change made for another one must not alter this
    // box.
    if (inTarget != static_cast<uint64_t>(mAttributes.mTargetId))
        return;
    mCurrentName = inName;
    // Searched by name because the notification has no index; a name in neither list gives -1, so
    // no menu entry is marked.
    mCurrentIndex = IndexOfName(inName);
    UpdateDisplayedName(inName);
}

void LocalPresetComboboxBrowser::AddPopupItem(LocalPresetPopup& ioHolder, int inId, const std::string& inText,
                                              bool inDeletable, bool inCurrent)
{
    auto item = std::make_unique<LocalPresetPopupItem>(inId, inText, inDeletable, inCurrent, ioHolder);
    // A plain pointer for looking at the entries; the menu takes ownership of the item below. The
    // item refers back to ioHolder, which therefore has to live as long as the menu does.
    ioHolder.mEntries.push_back(item.get());
    int width = 0;
    int height = 0;
    item->getIdealSize(width, height);
    ioHolder.mMenu.addCustomItem(inId, std::move(item), nullptr, inText);
}

void LocalPresetComboboxBrowser::AddPresetEntry(LocalPresetPopup& ioHolder, int inId, const std::string& inPath,
                                                bool inDeletable)
{
    // With no current preset the index is -1, which gives 0, an id no entry has.
    const bool current = inId == mCurrentIndex + 1;
    // Only the first slash splits the name: "Bass/Sub/Deep" goes under the header "Bass" as
    // "Sub/Deep".
    const size_t slash = inPath.find('/');
    if (slash == std::string::npos)
    {
        AddPopupItem(ioHolder, inId, inPath, inDeletable, current);
        return;
    }
    const std::string folder = inPath.substr(0, slash);
    // A header is added when the folder differs from the last one seen, so names of one folder
    // must be adjacent in the list; a folder that returns later gets a second header.
    if (folder != ioHolder.mRunningFolder)
    {
        ioHolder.mMenu.addSectionHeader(folder);
        ioHolder.mRunningFolder = folder;
    }
    AddPopupItem(ioHolder, inId, inPath.substr(slash + 1), inDeletable, current);
}

void LocalPresetComboboxBrowser::BuildPopupMenu(LocalPresetPopup& ioHolder)
{
    LocalPresetManager* manager = GetManager();
    ioHolder.mMenu.clear();
    ioHolder.mFont = getLookAndFeel().getPopupMenuFont();
    ioHolder.mScale = GetScale();
    try
    {
        ioHolder.mMarkFont = NFont::GetInstance()->GetFont("Norvane.ttf");
    }
    catch (const std::exception& e)
    {
        // The menu works without its marks' glyph.
        NLOG("gui", kLogWarning, "Local Preset Combo Browser ", getName(), " : ", e.what());
    }
    // An attribute colour wins unless it is fully transparent; the highlighted text colour below
    // follows the same rule.
    ioHolder.mHoverColour = mAttributes.mHoverColour.isTransparent() ? findColour(kMenuHighlightedBackground)
                                                                     : mAttributes.mHoverColour;
    ioHolder.mTextColour = findColour(kMenuText);
    ioHolder.mHighlightTextColour =
        mAttributes.mTextColour.isTransparent() ? findColour(kMenuHighlightedText) : mAttributes.mTextColour;
    // Entries are 1.4 times the font height: a font 15 high gives 21.
    ioHolder.mEntryHeight = juce::roundToInt(1.4f * ioHolder.mFont.getHeight());
    if (!mAttributes.mHeader.empty())
        ioHolder.mMenu.addSectionHeader(mAttributes.mHeader);
    if (manager == nullptr)
        return;
    // The lists may have changed since the index was set. If it now points at a different name it
    // is dropped, so that the wrong entry is not marked and "Save" is not offered for it.
    if (mCurrentIndex != -1 && manager->GetPresetNameFromIdx(static_cast<uint64_t>(mCurrentIndex)) != mCurrentName)
        mCurrentIndex = -1;
    // Ids run on without gaps, and separators and headers use none. With 3 factory and 2 user
    // presets these take 1 to 5, "Save" is 6, "Save As" 7 and the custom item 8; without the save
    // entries the custom item is 6.
    int id = 1;
    for (const std::string& name : manager->GetFactoryPresets())
        AddPresetEntry(ioHolder, id++, name, false);
    ioHolder.mMenu.addSeparator();
    // Makes the user presets start with their own folder header, even when the last factory preset
    // was in a folder of the same name.
    ioHolder.mRunningFolder.clear();
    for (const std::string& name : manager->GetUserPresets())
        AddPresetEntry(ioHolder, id++, name, true);
    if (mAttributes.mShowSave)
    {
        ioHolder.mMenu.addSeparator();
        ioHolder.mSaveId = id++;
        // "Save" is enabled for a current user preset only. A factory index lies below the factory
        // count, and -1 for no preset does too.
        const bool userCurrent = mCurrentIndex >= static_cast<int>(manager->GetFactoryPresets().size());
        ioHolder.mMenu.addItem(ioHolder.mSaveId, "Save", userCurrent);
        ioHolder.mSaveAsId = id++;
        ioHolder.mMenu.addItem(ioHolder.mSaveAsId, "Save As", true);
    }
    if (!mAttributes.mCustomItem.empty())
    {
        ioHolder.mMenu.addSeparator();
        ioHolder.mCustomId = id++;
        ioHolder.mMenu.addItem(ioHolder.mCustomId, mAttributes.mCustomItem, true);
    }
}

void LocalPresetComboboxBrowser::mouseDown(const juce::MouseEvent&)
{
    // A disabled browser does nothing.
    if (!isEnabled())
        return;
    // An exception from the manager or from building the menu is logged here and does not leave
    // the mouse handler.
    try
    {
        OpenMenu();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Local Preset Combo Browser ", getName(), " : ", e.what());
    }
}

void LocalPresetComboboxBrowser::OpenMenu()
{
    LocalPresetManager* manager = GetManager();
    if (manager == nullptr)
        return;
    // Shared because the menu outlasts this call: the callback's copy keeps the menu, its fonts
    // and the pressed mark alive until the result is handled.
    auto holder = std::make_shared<LocalPresetPopup>();
    // Has to precede BuildPopupMenu, since the ids are positions in the lists as they are at that
    // moment.
    manager->UpdatePresetList();
    BuildPopupMenu(*holder);
    const std::weak_ptr<LocalPresetComboboxBrowser*> self = mSelf;
    const int save = holder->mSaveId;
    const int saveAs = holder->mSaveAsId;
    const int custom = holder->mCustomId;
    mLauncher(holder->mMenu,
              juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(0),
              [self, holder, save, saveAs, custom](int inResult) {
                  // The cell is gone or holds null once the browser has been destroyed; the result
                  // is then ignored.
                  const auto browser = self.lock();
                  if (!browser || !*browser)
                      return;
                  // True only when the mark was pressed on the entry that the menu returned;
                  // pressing one mark and releasing on another entry loads that other entry.
                  const bool deleteRequested = holder->mDeleteRequestedId == inResult;
                  holder->mDeleteRequestedId = 0;
                  try
                  {
                      if (inResult == save || inResult == saveAs || inResult == custom)
                          (*browser)->HandleMenuResult(inResult, false);
                      else
                          (*browser)->HandleMenuResult(inResult, deleteRequested);
                  }
                  catch (const std::exception& e)
                  {
                      NLOG("gui", kLogError, "Local Preset Combo Browser : ", e.what());
                  }
              });
    // HandleMenuResult recognises the commands by these ids. They are stored after the launch, so
    // a launcher has to return before it delivers its result, as an asynchronous one does.
    mLastMenuIds[0] = save;
    mLastMenuIds[1] = saveAs;
    mLastMenuIds[2] = custom;
}

void LocalPresetComboboxBrowser::HandleMenuResult(int inResult, bool inDeleteRequested)
{
    LocalPresetManager* manager = GetManager();
    // Result 0 means that the menu was closed without a choice.
    if (manager == nullptr || inResult <= 0)
        return;
    if (inResult == mLastMenuIds[0])
    {
        // "Save" goes back to the name already current, so it passes false for the existing-name
        // check; "Save As" passes true.
        SavePreset(mCurrentName, false);
        return;
    }
    if (inResult == mLastMenuIds[1])
    {
        if (mSavePanel != nullptr)
        {
            // Nothing is saved yet. The flag makes AnswerSavePopup accept the next Ok, Cancel or
            // Return. Without a save panel the command does nothing.
            mSavePanel->Open("");
            mSaveAsPending = true;
            // The name can be typed at once.
            if (mNameEditor != nullptr)
                mNameEditor->Focus();
        }
        return;
    }
    if (inResult == mLastMenuIds[2])
    {
        Emit(mSignalCustomItemClicked);
        return;
    }
    // Past the three commands, the id is a preset's index plus one.
    const auto index = static_cast<uint64_t>(inResult - 1);
    if (inDeleteRequested)
    {
        const size_t factory = manager->GetFactoryPresets().size();
        // Only user presets can be deleted. With 3 factory and 2 user presets, indices 3 and 4
        // pass, and 4 is the user preset at position 1.
        if (index < factory || index >= manager->GetNbPresets())
            return;
        // Kept by name: the list may change before the answer.
        mPendingDelete = manager->GetUserPresets()[index - factory];
        if (mMessagePopup == nullptr)
            return;
        const std::weak_ptr<LocalPresetComboboxBrowser*> self = mSelf;
        // The same popup also shows errors, so earlier contents are reset before the question is
        // set up.
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Delete Preset");
        mMessagePopup->SetMessage("Are you sure you want to remove this preset ?");
        mMessagePopup->ResizeToMessage("Are you sure you want to remove this preset ?");
        // The popup can outlive this browser, so the button's callback goes through the weak
        // pointer and not through this.
        mMessagePopup->SetButton(0, "Ok",
                                 [self] {
                                     if (const auto browser = self.lock(); browser && *browser)
                                         (*browser)->ConfirmDelete();
                                     return true;
                                 },
                                 true);
        mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
        mMessagePopup->Open(mMessagePopup->getName().toStdString());
        return;
    }
    // The index moves only after a successful load; on failure the box keeps showing the preset it
    // had, and the manager's message is displayed.
    if (manager->LoadPreset(index, static_cast<uint64_t>(mAttributes.mTargetId)))
    {
        mCurrentIndex = static_cast<int>(index);
        RefreshPresetList(false);
    }
    else
        ShowError();
}

bool LocalPresetComboboxBrowser::ConfirmDelete()
{
    LocalPresetManager* manager = GetManager();
    if (manager == nullptr || mPendingDelete.empty())
        return false;
    // Taken out and cleared first, so a second confirmation finds no name and deletes nothing.
    const std::string name = mPendingDelete;
    mPendingDelete.clear();
    // The position is looked up again in a fresh list, because presets may have been added or
    // removed while the question was open.
    manager->UpdatePresetList();
    const std::vector<std::string>& user = manager->GetUserPresets();
    const auto found = std::find(user.begin(), user.end(), name);
    // Already gone: nothing else is ever removed in its place.
    if (found == user.end())
        return false;
    // DeletePreset takes the joint index, so the factory count is added to the position in the
    // user list.
    if (manager->DeletePreset(manager->GetFactoryPresets().size() + static_cast<size_t>(found - user.begin())))
    {
        // The box names what is current now: nothing when the deleted preset was shown, else the
        // shown one at its new place in the list.
        if (name == mCurrentName)
        {
            mCurrentIndex = -1;
            manager->SetStringParam(static_cast<uint64_t>(mAttributes.mTargetId), "");
        }
        else
            mCurrentIndex = IndexOfName(mCurrentName);
        RefreshPresetList(false);
        return true;
    }
    // Shown once the confirmation has closed, so that its closing does not hide the error.
    const std::weak_ptr<LocalPresetComboboxBrowser*> self = mSelf;
    juce::MessageManager::callAsync([self] {
        if (const auto browser = self.lock(); browser && *browser)
            (*browser)->ShowError();
    });
    return false;
}

void LocalPresetComboboxBrowser::ShowError()
{
    LocalPresetManager* manager = GetManager();
    // Without a popup the error is silently dropped, and callers rely only on their own return
    // values.
    if (mMessagePopup == nullptr || manager == nullptr)
        return;
    const std::string message = manager->GetLastErrorMessage();
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Error");
    mMessagePopup->SetMessage(message);
    mMessagePopup->ResizeToMessage(message);
    mMessagePopup->SetButton(0, "Ok", [] { return true; }, true);
    mMessagePopup->Open(mMessagePopup->getName().toStdString());
}

bool LocalPresetComboboxBrowser::SavePreset(const std::string& inName, bool inCheckExisting)
{
    LocalPresetManager* manager = GetManager();
    if (manager == nullptr)
        return false;
    // Emptied before saving, whether or not the save succeeds. The typed name survives because
    // AnswerSavePopup passes a string of its own.
    if (mNameEditor != nullptr)
        mNameEditor->SetTextAndCaret("");
    if (!manager->SavePreset(inName, static_cast<uint64_t>(mAttributes.mTargetId), inCheckExisting))
    {
        ShowError();
        return false;
    }
    // Points the current index at the saved preset, in the joint order. If the name is not in the
    // user list, the index stays as it was.
    const std::vector<std::string>& user = manager->GetUserPresets();
    if (const auto found = std::find(user.begin(), user.end(), inName); found != user.end())
        mCurrentIndex = static_cast<int>(manager->GetFactoryPresets().size() + static_cast<size_t>(found - user.begin()));
    // Has to come last: for "Save", inName refers to mCurrentName itself, which this call assigns.
    RefreshPresetList(false);
    return true;
}

void LocalPresetComboboxBrowser::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent == mCancelButton)
        AnswerSavePopup(false);
    else if (inComponent == mOkButton)
        AnswerSavePopup(true);
}

void LocalPresetComboboxBrowser::onSmartComponentReturnKey(DUI::SmartComponent* inComponent)
{
    // Return in the name field counts as Ok. The null test keeps a missing editor from matching a
    // null component.
    if (inComponent != nullptr && inComponent == mNameEditor)
        AnswerSavePopup(true);
}

void LocalPresetComboboxBrowser::AnswerSavePopup(bool inOk)
{
    // Each "Save As" is answered once. The flag is cleared before anything else happens, so a
    // later click or Return cannot save again.
    if (!mSaveAsPending)
        return;
    mSaveAsPending = false;
    if (mSavePanel != nullptr)
        mSavePanel->Close("");
    // The name was typed by the user and may already be taken, hence true for the existing-name
    // check. Cancel ends with the panel closed.
    if (inOk)
        SavePreset(mNameEditor != nullptr ? mNameEditor->GetText() : std::string(), true);
}

// Forgets a save widget that is being destroyed, so that ForgetButtons does not later call
// RemoveListener on a dead object.
void LocalPresetComboboxBrowser::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    if (inComponent == mOkButton)
        mOkButton = nullptr;
    if (inComponent == mCancelButton)
        mCancelButton = nullptr;
    if (inComponent == mNameEditor)
        mNameEditor = nullptr;
}

void LocalPresetComboboxBrowser::UpdateAfterChildrenLoading()
{
    mCurrentName.clear();
    mCurrentIndex = -1;
}

void LocalPresetComboboxBrowser::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    // The manager has to be linked before this step, since the refresh at the end reads the preset
    // name from it.
    if (GetManager() == nullptr)
        throw CException("Local Preset Combo Browser : no manager linked.", kLocation, 420);
    DUI::SmartComponent* root = inBuilder != nullptr ? inBuilder->GetRootComponent() : nullptr;
    DUI::SmartComponent* panel = root != nullptr ? root->GetChildComponent("LocalPresetSavePopup", true) : nullptr;
    // "Save As" needs the save panel; a browser without the save entries does not.
    if (panel == nullptr && mAttributes.mShowSave)
        throw std::runtime_error("Mandatory component local preset save popup not found");
    TextBox* editor = nullptr;
    DUI::SmartComponent* ok = nullptr;
    DUI::SmartComponent* cancel = nullptr;
    if (panel != nullptr)
    {
        // The casts give null for a widget of the wrong class as well, so both cases end in the
        // same exception. Once a panel is found all three widgets are required, even when the save
        // entries are not shown.
        editor = dynamic_cast<TextBox*>(panel->GetChildComponent("Save LocalPreset Name Editor", true));
        ok = dynamic_cast<Button*>(panel->GetChildComponent("LocalPreset Save Buttons Ok", true));
        cancel = dynamic_cast<Button*>(panel->GetChildComponent("LocalPreset Save Buttons Cancel", true));
        if (editor == nullptr || ok == nullptr || cancel == nullptr)
            throw std::runtime_error("Local Preset Combo Browser : the save popup needs its name editor and its "
                                     "Ok and Cancel buttons");
    }
    SetCompanions(MessagePopup::FindMandatory(inBuilder, "LocalPresetComboboxBrowser"), panel, editor, ok, cancel);
    // Shows the name stored for the target as soon as the companions are in place.
    RefreshPresetList(false);
}

// ---- Controlled ----------------------------------------------------------------------------------

LocalPresetComboboxBrowserControlled* LocalPresetComboboxBrowserControlled::Create(rapidxml::xml_node<char>* inNode,
                                                                                   const std::string& inName,
                                                                                   DUI::UIBuilderContext& ioContext)
{
    const DUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    rapidxml::xml_node<char>* style = UBU::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    int32_t offset = 0;
    // Copied into a string first to guarantee the terminating zero that atoi needs. Text that is
    // not a number gives an offset of 0.
    if (const auto* attribute = UBU::GetAttribute("target-id-offset", inNode, style))
        offset = std::atoi(std::string(attribute->value(), attribute->value_size()).c_str());
    auto browser = std::make_unique<LocalPresetComboboxBrowserControlled>(inName, ioContext.mGenerator,
                                                                          parameters.mId, offset);
    // UpdateViewFromModel reads a discrete index, so a missing or continuous parameter is refused
    // at creation.
    IParameterController* controller = browser->GetParameterController(parameters.mId);
    if (controller == nullptr || !controller->IsDiscrete())
        throw CException("Local Preset Combo Browser Controlled: parameter must be discrete.", kLocation, 470);
    browser->SetAttributes(GetLocalPresetComboboxAttributes(inNode, ioContext));
    return browser.release();
}

LocalPresetComboboxBrowserControlled::LocalPresetComboboxBrowserControlled(
    const std::string& inName, DUI::IParameterControllerGenerator* inGenerator, int32_t inParamId,
    int32_t inTargetOffset)
    : LocalPresetComboboxBrowser(inName), DUI::IViewControlled(inGenerator, inParamId, this),
      mTargetOffset(inTargetOffset)
{
}

void LocalPresetComboboxBrowserControlled::UpdateViewFromModel(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    if (controller == nullptr)
        return;
    const int32_t item = controller->GetDiscreteIndex();
    // Maps the parameter's item to a target id, with 0 for anything at or below the offset: with
    // offset 2, item 5 gives target 3, while items 1 and 2 give 0.
    const int32_t target = item - mTargetOffset >= 1 ? item - mTargetOffset : 0;
    // Compared before the new id is stored. After a change of target the old index belongs to the
    // previous one, so true is passed on and an empty name stays empty instead of being filled
    // from that index.
    const bool changed = target != GetTargetId();
    SetTargetId(target);
    RefreshPresetList(changed);
}

} // namespace Norvane::JuceNorvaneLib

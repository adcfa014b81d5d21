/*
 * An editable text box with a button that opens a menu of preset types or packs. Create reads the
 * item type from the XML, and UpdateAfterChildrenLoading finds the two child widgets by name;
 * until then both pointers are unset, which the other methods check for. A click on the button
 * refreshes mItems and opens the menu, and the pick comes back later as a position in mItems whose
 * name goes into the text box. Text edits are passed on to the combobox's own listeners. The
 * layout methods trade a strip as wide as the combobox is high between text box and button.
 */
#include "PresetBrowser/BrowserCombobox.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetNameCharacters.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"
#include "xml_tools.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

const char* const kLocation = "jucenorvanelib/src/PresetBrowser/BrowserCombobox";
const juce::Colour kItemTextColour(0xff000000u);

// Compares byte by byte, so "apple" comes before "Banana", which a plain comparison would reverse.
// The cast is needed because std::tolower is undefined for negative char values, such as the bytes
// of non-ASCII UTF-8 text.
bool LessIgnoringCase(const std::string& inA, const std::string& inB)
{
    return std::lexicographical_compare(inA.begin(), inA.end(), inB.begin(), inB.end(), [](char inX, char inY) {
        return std::tolower(static_cast<unsigned char>(inX)) < std::tolower(static_cast<unsigned char>(inY));
    });
}

} // namespace

BrowserCombobox* BrowserCombobox::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         DUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager)
{
    const rapidxml::xml_node<char>* style = DUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The attribute may stand on the node itself or come from its predefined style.
    const rapidxml::xml_attribute<char>* itemType = DUI::UIBuilderUtils::GetAttribute("item-type", inNode, style);
    // Has to come before itemType is dereferenced below.
    xml_tools::CheckRequiredAttribute(itemType, kLocation, __LINE__, "item-type");
    if (!inPresetManager || !inPresetManager->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // The size is passed because rapidxml values need not be zero-terminated.
    const std::string value(itemType->value(), itemType->value_size());
    // The match is exact and case-sensitive. Any other value gives kNoItems, for which
    // RefreshItems adds nothing and the menu opens empty.
    const int32_t type = value == "Types" ? kTypes : value == "Packs" ? kPacks : kNoItems;
    return new BrowserCombobox(inName, inPresetManager->GetPresetBrowserController(), inPresetManager, type);
}

BrowserCombobox::BrowserCombobox(const std::string& inName, PresetBrowserController& ioController,
                                 IPresetManager* inPresetManager, int32_t inItemType)
    : SmartComponent(inName), ISmartComponentListener(inName + "_Listener"), mController(&ioController),
      mPresetManager(inPresetManager), mItemType(inItemType), mLauncher(&LaunchPopupMenuAsync)
{
    RegisterSlot<void()>("SetEllipsis", [this] { SetEllipsis(); });
    RegisterSlot<void()>("SetNoEllipsis", [this] { SetNoEllipsis(); });
}

BrowserCombobox::~BrowserCombobox()
{
    // The slots capture this, so their connections are ended before the rest of the object is
    // taken down.
    ExpireSlotConnections();
    if (mTextBox)
        mTextBox->RemoveListener(this);
    if (mButton)
        mButton->RemoveListener(this);
}

// Children are recognised by a part of their name. "text" is tested first, so a name holding both
// words must belong to a TextBox. A matching name on a widget of another class throws.
void BrowserCombobox::UpdateAfterChildrenLoading()
{
    for (const ChildEntry& child : mChildren)
    {
        if (child.mName.find("text") != std::string::npos)
        {
            auto* box = dynamic_cast<TextBox*>(child.mChild.get());
            if (!box)
                throw std::runtime_error("TextBox is nullptr");
            mTextBox = box;
            mTextBox->SetInputRestrictions(0, PresetNameCharacters);
            if (!mTextBox->isEnabled())
                mTextBox->setEnabled(true);
            mTextBox->AddListener(this);
        }
        else if (child.mName.find("button") != std::string::npos)
        {
            auto* button = dynamic_cast<Button*>(child.mChild.get());
            if (!button)
                throw std::runtime_error("button is nullptr");
            mButton = button;
            mButton->AddListener(this);
        }
    }
}

// Types are sorted without regard to case, and names that differ only in case keep the
// controller's order. Packs stay in the order the controller gives. Without a preset manager the
// packs are those of the normal mode, argument 1.
void BrowserCombobox::RefreshItems()
{
    if (mItemType == kTypes)
    {
        mItems = mController->GetTypeNamesForCategory(mInstrumentCategory);
        std::stable_sort(mItems.begin(), mItems.end(), LessIgnoringCase);
    }
    else if (mItemType == kPacks)
    {
        const bool soundDesign = mPresetManager && mPresetManager->IsSoundDesignMode();
        mItems = mController->GetPackNames(soundDesign ? 2 : 1);
    }
}

void BrowserCombobox::SetText(const std::string& inText)
{
    RefreshItems();
    const auto found = std::find(mItems.begin(), mItems.end(), inText);
    // With the items "Bass" and "Lead", "Lead" sets index 1. A text that is not in the list is
    // still shown, and the index keeps its former value.
    if (found != mItems.end())
        mSelectedIndex = static_cast<int32_t>(found - mItems.begin());
    ShowInTextBox(inText);
}

void BrowserCombobox::ShowInTextBox(const std::string& inText)
{
    if (!mTextBox)
        return;
    mTextBox->SetText(inText);
    // The argument false moves the caret without selecting the text it passes.
    mTextBox->GetEditor().moveCaretToEnd(false);
    mTextBox->repaint();
}

void BrowserCombobox::ShowMenu()
{
    // RefreshItems leaves the list alone for kNoItems, so it is emptied here first.
    mItems.clear();
    RefreshItems();
    juce::PopupMenu menu;
    // Ids start at 1 because JUCE returns 0 for a dismissed menu. Item i gets id i + 1, which
    // TakeMenuResult undoes.
    for (size_t i = 0; i < mItems.size(); ++i)
        menu.addItem(juce::PopupMenu::Item(juce::String::fromUTF8(mItems[i].c_str()))
                         .setID(static_cast<int>(i) + 1)
                         .setColour(kItemTextColour)
                         .setEnabled(true)
                         .setTicked(static_cast<int32_t>(i) == mSelectedIndex));
    // getLookAndFeel() is the combobox's own, else its nearest parent's, else the default one.
    menu.setLookAndFeel(&getLookAndFeel());
    const auto options = juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth());
    // The combobox may be deleted while its menu is open. The pointer then becomes null and the
    // callback does nothing.
    juce::Component::SafePointer<BrowserCombobox> self(this);
    mLauncher(menu, options, [self](int inResult) {
        if (self)
            self->Guard("menu choice", [&] { self->TakeMenuResult(inResult); });
    });
}

void BrowserCombobox::TakeMenuResult(int inResult)
{
    // SetText can refresh mItems while the menu is open, so the id is checked against the present
    // size. A dismissed menu changes nothing.
    if (inResult <= 0 || static_cast<size_t>(inResult) > mItems.size())
        return;
    mSelectedIndex = inResult - 1;
    ShowInTextBox(mItems[static_cast<size_t>(mSelectedIndex)]);
    // Comes after the new text is in place, so whoever reads the box when the edition ends finds
    // the picked name.
    if (mTextBox)
        mTextBox->OnEditionEnded(true);
}

bool BrowserCombobox::HasEllipsizedTextBox() const
{
    return mTextBox && mTextBox->HasEllipsize();
}

// Makes room for a button as wide as the combobox is high. With height 20 a box of 200 shrinks to
// 180, and mEllipsisLayout stops a second call from shrinking it to 160.
void BrowserCombobox::SetEllipsis()
{
    if (mEllipsisLayout || !HasEllipsizedTextBox())
        return;
    mEllipsisLayout = true;
    mTextBox->SetWidth(mTextBox->getWidth() - getHeight());
    if (mButton)
        mButton->SetWidth(getHeight());
}

// Undoes SetEllipsis and works only after it, or after enablementChanged has found the text box
// ellipsized. In the same example the box goes from 180 back to 200.
void BrowserCombobox::SetNoEllipsis()
{
    if (!mEllipsisLayout || !HasEllipsizedTextBox())
        return;
    mEllipsisLayout = false;
    mTextBox->SetWidth(mTextBox->getWidth() + getHeight());
    if (mButton)
        mButton->SetWidth(getHeight());
}

void BrowserCombobox::enablementChanged()
{
    Guard("enablementChanged", [this] {
        const bool enabled = isEnabled();
        if (mTextBox)
        {
            mTextBox->setEnabled(enabled);
            mTextBox->SetEditMode(enabled);
            if (enabled)
                mTextBox->ApplyFocusColours(true);
        }
        if (mButton)
        {
            mButton->setEnabled(enabled);
            mButton->setVisible(enabled);
        }
        // The text box takes the button's room while the button is hidden; only a change of state
        // moves it, so that a repeated notice does not widen or shorten it again.
        if (HasEllipsizedTextBox() && enabled != mLaidOutEnabled)
        {
            // With height 20, disabling widens a box of 180 to 200, and enabling brings it back to
            // 180.
            mTextBox->SetWidth(mTextBox->getWidth() + (enabled ? -getHeight() : getHeight()));
            if (mButton)
                mButton->SetWidth(getHeight());
            // Taken from the text box after the resize, so that the next SetEllipsis or
            // SetNoEllipsis starts from the layout now in force.
            mEllipsisLayout = mTextBox->IsEllipsized();
        }
        // Recorded even when no width was changed, so the next notice is compared with the latest
        // state.
        mLaidOutEnabled = enabled;
    });
    SmartComponent::enablementChanged();
}

void BrowserCombobox::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    // The null test matters because mButton is null until the children are loaded, and a null
    // sender would otherwise match it. Clicks on the text box open no menu.
    if (inComponent != nullptr && inComponent == mButton)
        ShowMenu();
}

void BrowserCombobox::onSmartComponentDoubleClicked(DUI::SmartComponent* /*inComponent*/, const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDoubleClick(inEvent);
}

void BrowserCombobox::onSmartComponentTextEdited(DUI::SmartComponent* /*inComponent*/, bool inValidated)
{
    // Listeners get the combobox as the sender, not the inner text box.
    ForEachListener([&](DUI::ISmartComponentListener* inListener) {
        inListener->onSmartComponentTextEdited(this, inValidated);
    });
}

} // namespace Norvane::JuceNorvaneLib

#include "widgets/Combobox.h"

#include "widgets/BoundController.h"
#include "widgets/ControlUtils.h"
#include "widgets/sliders/ISlider.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NColour.h"
#include "NFont.h"
#include "StringTools.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using UIBuilderUtils::XmlAttribute;
using UIBuilderUtils::XmlNode;

namespace {

// Stops the build with the pieces of a message joined.
template <typename... Pieces>
[[noreturn]] void Fail(const Pieces&... inPieces)
{
    std::ostringstream text;
    (text << ... << inPieces);
    NTHROW(text.str());
}

// A decimal integer; anything else stops the build.
int ToInt(const std::string& inToken, const std::string& inComponent)
{
    try
    {
        std::size_t used = 0;
        const int value = std::stoi(inToken, &used);
        if (used == inToken.size())
            return value;
    }
    catch (const std::exception&)
    {
    }
    Fail("display-order attribute on component ", inComponent, ": '", inToken, "' is not a decimal integer");
}

// The U+E908 drop-down arrow of the icon font.
const char* const kDropDownGlyph = "\xee\xa4\x88";

} // namespace

ComboboxIconItem::~ComboboxIconItem() = default;

void ComboboxIconItem::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
}

Combobox::Combobox(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
    if (FindDefaultController(*this))
        CheckDiscrete(inParamId);
    mClickOnMouseDown = true;
    mDisabledItems.assign(static_cast<std::size_t>(ItemCount()), false);
    ResetDisplayOrder();
    mDisplayValue = 0;
    UpdateViewFromModel(-1);
    UpdateTextValue();
}

Combobox::~Combobox()
{
    ExpireSlotConnections();
}

int Combobox::ItemCount()
{
    IParameterController* controller = FindDefaultController(*this);
    return controller ? std::max(0, controller->GetNbDiscreteValues()) : 0;
}

float Combobox::ItemToValue(int inItemIndex)
{
    const int count = ItemCount();
    return count - 1 == 0 ? 0.0f : static_cast<float>(inItemIndex) / static_cast<float>(count - 1);
}

std::string Combobox::ItemText(int inItemIndex, const std::vector<std::string>& inTexts) const
{
    const auto renamed = mItemTexts.find(inItemIndex);
    if (renamed != mItemTexts.end())
        return renamed->second;
    return inItemIndex >= 0 && static_cast<std::size_t>(inItemIndex) < inTexts.size()
               ? inTexts[static_cast<std::size_t>(inItemIndex)]
               : std::string();
}

bool Combobox::IsItemDisabled(int inItemIndex) const
{
    return inItemIndex >= 0 && static_cast<std::size_t>(inItemIndex) < mDisabledItems.size() &&
           mDisabledItems[static_cast<std::size_t>(inItemIndex)];
}

void Combobox::SetItemDisabled(int inItemIndex, bool inDisabled)
{
    if (inItemIndex >= 0 && static_cast<std::size_t>(inItemIndex) < mDisabledItems.size())
        mDisabledItems[static_cast<std::size_t>(inItemIndex)] = inDisabled;
}

// ---- Attributes ------------------------------------------------------------------------------------

void Combobox::SetComboboxAttributes(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext,
                                     const ParametersAttributes& inParameters, IMidiAssignmentManager* inMidi)
{
    const std::string name = GetName();
    InitFromParametersAttributes(inNode, name, ioContext, inParameters, this, false);
    InitMidiAssignables(inMidi, this);

    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const auto text = [&](const char* inAttribute) {
        return UIBuilderUtils::GetStringAttribute(inAttribute, inNode, style, std::string(), ioContext.mStringConstants);
    };
    const auto flag = [&](const char* inAttribute, bool inDefault) {
        return UIBuilderUtils::GetBoolAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };

    if (XmlAttribute* chars = UIBuilderUtils::GetAttribute("nb-char-max", inNode, style))
        mMaxChars = ToInt(chars->value(), name);
    mItemHeight = static_cast<int>(UIBuilderUtils::GetBoundedDoubleAttribute("item-height", inNode, style, -1.0, ioContext));
    mShowHeader = flag("header", true);
    mDefaultText = text("default-text");
    mUsesIcon = flag("uses-icon", false);
    if (mUsesIcon)
        mActiveColour = NColour::GetColourAttribute("bg-active-color", inNode, style, mActiveColour, ioContext);
    mHeaderName = text("header-name");

    XmlAttribute* order = UIBuilderUtils::GetAttribute("display-order", inNode, style);
    XmlAttribute* excluded = UIBuilderUtils::GetAttribute("exclude-elements", inNode, style);
    if (order && excluded)
        Fail(name, ": display-order and exclude-elements are not compatible");
    if (order)
        SetDisplayOrder(::ApplyStringConstants(order->value(), ioContext.mStringConstants));
    if (excluded)
        SetExcludedElements(SplitAt(::ApplyStringConstants(excluded->value(), ioContext.mStringConstants), ','));
    if (XmlAttribute* disabled = UIBuilderUtils::GetAttribute("disable-elements", inNode, style))
        SetDisabledElements(SplitAt(::ApplyStringConstants(disabled->value(), ioContext.mStringConstants), ','));
    for (XmlNode* child = inNode->first_node("submenu"); child; child = child->next_sibling("submenu"))
    {
        XmlAttribute* title = child->first_attribute("title");
        XmlAttribute* positions = child->first_attribute("display-order");
        if (title && positions)
            AddSubMenu(title->value(), positions->value());
    }

    mShowPopup = flag("show-popup", true);
    if (UIBuilderUtils::GetAttribute("display-drop-down", inNode, style))
    {
        if (!UIBuilderUtils::GetAttribute("drop-down-color", inNode, style))
            Fail("Attribute (drop-down-color) required not defined");
        mShowDropDown = flag("display-drop-down", false);
        mDropDownFont = NFont::GetInstance()->GetFont("Norvane.ttf");
    }
    mDropDownColour = NColour::GetColourAttribute("drop-down-color", inNode, style, mDropDownColour, ioContext);
    mUpdateSelectedText = flag("update-selected-text", true);
    mForceNotify = flag("force-notify-param", false);
}

const AttributeRegistry& Combobox::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry r = SmartComponent::GetAttributes().Derive("combobox");
        r.AddIntAttribute<Combobox>("nb-char-max", &Combobox::mMaxChars, -1);
        r.AddBoolAttribute<Combobox>("header", &Combobox::mShowHeader, true);
        r.AddStringAttribute<Combobox>("header-name", &Combobox::mHeaderName);
        r.AddBoolAttribute<Combobox>("show-popup", &Combobox::mShowPopup, true);
        r.AddBoolAttribute<Combobox>("uses-icon", &Combobox::mUsesIcon, false);
        r.AddColourAttribute<Combobox>("bg-active-color", &Combobox::mActiveColour, juce::Colour(0x00ffffffu));
        r.AddStringAttribute<Combobox>("default-text", &Combobox::mDefaultText);
        r.AddIntAttribute<Combobox>("item-height", &Combobox::mItemHeight, -1);
        return r;
    }();
    return table;
}

// ---- Display order ---------------------------------------------------------------------------------

void Combobox::ResetDisplayOrder()
{
    const int count = ItemCount();
    mParamToDisplay.resize(static_cast<std::size_t>(count));
    mDisplayToParam.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        mParamToDisplay[static_cast<std::size_t>(i)] = mDisplayToParam[static_cast<std::size_t>(i)] = i;
    mDisplayedCount = count;
    mTopLevelCount = static_cast<uint64_t>(count);
}

void Combobox::SetDisplayOrder(const std::string& inText)
{
    const std::vector<std::string> tokens = SplitAt(inText, '_');
    if (tokens.size() > static_cast<std::size_t>(ItemCount()))
        Fail("display-order ", inText, " attribute on component ", GetName(),
               " not well formed (idxVstX_idxVstY_...)");
    std::vector<int> items;
    for (const std::string& token : tokens)
        items.push_back(ToInt(token, GetName()));
    SetDisplayOrder(items);
}

void Combobox::SetDisplayOrder(const std::vector<int>& inItems)
{
    const int count = ItemCount();
    std::fill(mParamToDisplay.begin(), mParamToDisplay.end(), -1);
    std::fill(mDisplayToParam.begin(), mDisplayToParam.end(), -1);
    for (std::size_t p = 0; p < inItems.size(); ++p)
    {
        const int item = inItems[p];
        if (item < 0 || item >= count)
            Fail("display-order attribute on component ", GetName(), " out of order for indexParam ", item);
        if (p >= static_cast<std::size_t>(count))
            Fail("display-order attribute on component ", GetName(), " out of order for indexDisplay ", p);
        mParamToDisplay[static_cast<std::size_t>(item)] = static_cast<int>(p);
        mDisplayToParam[p] = item;
    }
    mDisplayedCount = static_cast<int>(inItems.size());
    mTopLevelCount = inItems.size();
    UpdateViewFromModel(-1);
}

void Combobox::AddSubMenu(const std::string& inTitle, const std::string& inText)
{
    const int count = ItemCount();
    const std::vector<std::string> tokens = SplitAt(inText, '_');
    if (tokens.size() > static_cast<std::size_t>(count))
        Fail("display-order ", inText, " attribute on component ", GetName(),
               " not well formed (idxVstX_idxVstY_...)");
    ComboboxSubMenu menu{inTitle, {}, true};
    for (const std::string& token : tokens)
    {
        const int item = ToInt(token, GetName());
        if (item < 0 || item >= count)
            Fail("display-order attribute on component ", GetName(), " out of order for indexParam ", item);
        if (mDisplayedCount >= count)
            Fail("display-order ", inText, " attribute on component ", GetName(), " out of order for indexParam ",
                   mDisplayedCount);
        menu.mPositions.push_back(mDisplayedCount);
        mParamToDisplay[static_cast<std::size_t>(item)] = mDisplayedCount;
        mDisplayToParam[static_cast<std::size_t>(mDisplayedCount)] = item;
        ++mDisplayedCount;
    }
    mSubMenus.push_back(std::move(menu));
}

std::vector<int> Combobox::ItemsOfTexts(const std::vector<std::string>& inTexts, const char* inAttribute)
{
    IParameterController* controller = FindDefaultController(*this);
    const std::vector<std::string> items = controller ? controller->GetTextArray() : std::vector<std::string>();
    std::vector<int> found;
    for (const std::string& text : inTexts)
    {
        const auto at = std::find(items.begin(), items.end(), text);
        if (at == items.end())
            Fail(GetName(), ": ", inAttribute, ": '", text, "' not found in text array.");
        found.push_back(static_cast<int>(at - items.begin()));
    }
    return found;
}

void Combobox::SetExcludedElements(const std::vector<std::string>& inTexts)
{
    const std::vector<int> excluded = ItemsOfTexts(inTexts, "exclude-elements");
    std::vector<int> shown;
    for (int item = 0; item < ItemCount(); ++item)
        if (std::find(excluded.begin(), excluded.end(), item) == excluded.end())
            shown.push_back(item);
    SetDisplayOrder(shown);
}

void Combobox::SetDisabledElements(const std::vector<std::string>& inTexts)
{
    for (int item : ItemsOfTexts(inTexts, "disable-elements"))
        if (static_cast<std::size_t>(item) < mDisabledItems.size())
            mDisabledItems[static_cast<std::size_t>(item)] = true;
}

// ---- Model and text --------------------------------------------------------------------------------

void Combobox::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const int count = ItemCount();
    if (mParamToDisplay.size() != static_cast<std::size_t>(count))
    {
        ResetDisplayOrder();
        mDisabledItems.assign(static_cast<std::size_t>(count), false);
    }
    float value = controller->GetValue();
    if (!(value >= 0.0f))
    {
        NLOG("gui", kLogError, "Combobox updated to a negative value ", NLOG_WATCH(GetName()),
             NLOG_WATCH(value));
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        NLOG("gui", kLogError, "Combobox updated to a > 1 value ", NLOG_WATCH(GetName()), NLOG_WATCH(value));
        value = 1.0f;
    }
    const int index = NormalizedToIndex(value, count);
    if (mUpdateSelectedText)
    {
        mDisplayValue = count > 0 ? mParamToDisplay[static_cast<std::size_t>(index)] : -1;
        UpdateTextValue();
    }
    Emit(mSignalDiscreteParameterValueChanged, index);
}

void Combobox::UpdateTextValue()
{
    IParameterController* controller = FindDefaultController(*this);
    const int index = controller ? controller->GetDiscreteIndex() : -1;
    if (index != -1)
    {
        const std::vector<std::string> texts = controller->GetTextArray();
        if (index >= 0 && static_cast<std::size_t>(index) < texts.size())
        {
            std::string text = ItemText(index, texts);
            if (mMaxChars != -1 && text.size() > static_cast<std::size_t>(std::max(0, mMaxChars)))
                text.resize(static_cast<std::size_t>(std::max(0, mMaxChars)));
            SetDisplayedText(mDefaultText.empty() ? text : mDefaultText);
            Emit(mSignalTextChanged, text);
            Emit(mSignalSwitchIdx, index);
        }
        else
        {
            NLOG("parameters", kLogError, "Combobox::UpdateTextValue failed ", NLOG_WATCH(index),
                 NLOG_WATCH(GetName()), NLOG_WATCH(texts.size()));
        }
    }
    repaint();
}

// ---- Writing ---------------------------------------------------------------------------------------

void Combobox::SendSelectionToParam()
{
    if (mDisplayValue < 0 || static_cast<std::size_t>(mDisplayValue) >= mDisplayToParam.size())
        return;
    const int index = mDisplayToParam[static_cast<std::size_t>(mDisplayValue)];
    if (index == -1)
        return;
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    controller->BeginEdit();
    const float value = ItemToValue(index);
    if (mForceNotify || value != controller->GetValue())
        SetValueOnNotifiedParams(value, true);
    controller->EndEdit();
    Emit(mSignalParameterValueChangedWithParamId, static_cast<int>(controller->GetParamId()), value);
}

void Combobox::SetParamIdx(int inItemIndex)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    if (inItemIndex < 0 || inItemIndex >= ItemCount())
    {
        NLOG("parameters", kLogError, "Combobox ", getName().toStdString(), " : item ", inItemIndex, " outside 0 to ",
             ItemCount() - 1);
        return;
    }
    const float value = ItemToValue(inItemIndex);
    SetValueOnNotifiedParams(value, true);
    Emit(mSignalParameterValueChangedWithParamId, static_cast<int>(controller->GetParamId()), value);
}

int Combobox::GetParamIdxDisplayed()
{
    if (mDisplayValue == -1)
        return -1;
    if (mDisplayValue >= 0 && static_cast<std::size_t>(mDisplayValue) < mDisplayToParam.size())
        return mDisplayToParam[static_cast<std::size_t>(mDisplayValue)];
    NLOG("parameters", kLogError, "Combobox::UpdateTextValue failed - invalid mDisplayValue ",
         NLOG_WATCH(mDisplayValue), NLOG_WATCH(mDisplayToParam.size()));
    return -1;
}

void Combobox::SetPositionAndSend(int inPosition)
{
    mDisplayValue = inPosition;
    SendSelectionToParam();
}

void Combobox::SetNextItem()
{
    // With every item excluded there is no position to move to.
    if (mDisplayedCount <= 0)
        return;
    SetPositionAndSend((mDisplayValue + 1) % mDisplayedCount);
}

void Combobox::SetPreviousItem()
{
    if (mDisplayedCount <= 0)
        return;
    SetPositionAndSend(((mDisplayValue - 1) % mDisplayedCount + mDisplayedCount) % mDisplayedCount);
}

// ---- Slots and signals -----------------------------------------------------------------------------

bool Combobox::CreateSlotOnDemand(const std::string& inName)
{
    using VoidSlot = std::function<void()>;
    using IntSlot = std::function<void(int)>;
    if (inName == "SetNextItem")
        Slots::RegisterSlot(inName, VoidSlot([this] { SetNextItem(); }));
    else if (inName == "SetPreviousItem")
        Slots::RegisterSlot(inName, VoidSlot([this] { SetPreviousItem(); }));
    else if (inName == "SwitchToIdx")
        Slots::RegisterSlot(inName, IntSlot([this](int i) { SetParamIdx(i); }));
    else if (inName == "SetItemDisabled")
        Slots::RegisterSlot(inName, std::function<void(int, int)>([this](int i, int disabled) {
                         if (i >= 0 && static_cast<std::size_t>(i) < mDisabledItems.size())
                             mDisabledItems[static_cast<std::size_t>(i)] = disabled != 0;
                     }));
    else if (inName == "SetAllItemDisabled")
        Slots::RegisterSlot(inName, IntSlot([this](int disabled) {
                         std::fill(mDisabledItems.begin(), mDisabledItems.end(), disabled != 0);
                     }));
    else if (inName == "SetItemText")
        Slots::RegisterSlot(inName, std::function<void(const std::string&, int)>([this](const std::string& text, int i) {
                         mItemTexts[i] = text;
                         UpdateTextValue();
                     }));
    else if (inName == "OpenDropDown")
        Slots::RegisterSlot(inName, VoidSlot([this] { ShowPopup(); }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

bool Combobox::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "SwitchIdx")
        return CreateBuiltInSignal(mSignalSwitchIdx, inName);
    if (inName == "ClickOnItem")
        return CreateBuiltInSignal(mSignalClickOnItem, inName);
    if (inName == "ClickOnItemString")
        return CreateBuiltInSignal(mSignalClickOnItemString, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// ---- Mouse and popup -------------------------------------------------------------------------------

void Combobox::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        // The press may start MIDI learn on the parameter (a right click) or make it the target;
        // while learn or a mapping mode shows, the press was for that and opens no popup.
        IParameterController* controller = FindDefaultController(*this);
        if (controller)
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        const MidiAssignable& midi = GetEntries().front().mMidi;
        const bool consumed = midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
        if (isEnabled() && !consumed && controller && !controller->GetTextArray().empty())
        {
            SmartComponent::mouseDown(inEvent);
            if (mShowPopup)
                ShowPopup();
        }
        else if (!controller)
            NLOG("parameters", kLogError, "invalid controller for param ", GetEntries().front().mParamId);
    });
}

std::vector<Combobox::PopupEntry> Combobox::DescribePopup()
{
    std::vector<PopupEntry> entries;
    IParameterController* controller = FindDefaultController(*this);
    const std::vector<std::string> texts = controller ? controller->GetTextArray() : std::vector<std::string>();
    const auto entryAt = [&](int inPosition, int inSubMenu) {
        const int item = mDisplayToParam[static_cast<std::size_t>(inPosition)];
        const bool current = inPosition == mDisplayValue;
        entries.push_back({inPosition + 1, ItemText(item, texts), current, current || !IsItemDisabled(item), inSubMenu});
    };
    for (uint64_t p = 0; p < mTopLevelCount && p < mDisplayToParam.size(); ++p)
        entryAt(static_cast<int>(p), -1);
    for (std::size_t s = 0; s < mSubMenus.size(); ++s)
        for (int p : mSubMenus[s].mPositions)
            entryAt(p, static_cast<int>(s));
    return entries;
}

int Combobox::RunPopupMenu(juce::PopupMenu& ioMenu, const juce::PopupMenu::Options& inOptions)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    return ioMenu.showMenu(inOptions);
#else
    juce::ignoreUnused(ioMenu, inOptions);
    return 0;
#endif
}

void Combobox::ShowPopup()
{
    Guard("ShowPopup", [this] {
        IParameterController* controller = FindDefaultController(*this);
        if (!controller)
            return;
        UpdateViewFromModel(-1);
        juce::PopupMenu menu;
        menu.setLookAndFeel(&getLookAndFeel());
        if (mShowHeader)
            menu.addSectionHeader(
                Norvane::ToJuceString(mHeaderName.empty() ? controller->GetDisplayName() : mHeaderName));

        std::vector<std::unique_ptr<ComboboxIconItem>> icons;
        const std::vector<PopupEntry> entries = DescribePopup();
        std::vector<juce::PopupMenu> subMenus(mSubMenus.size());
        for (const PopupEntry& entry : entries)
        {
            const juce::String text = Norvane::ToJuceString(entry.mText);
            if (entry.mSubMenu >= 0)
            {
                subMenus[static_cast<std::size_t>(entry.mSubMenu)].addItem(entry.mId, text, entry.mEnabled,
                                                                           entry.mTicked);
                continue;
            }
            if (!mUsesIcon)
            {
                menu.addItem(entry.mId, text, entry.mEnabled, entry.mTicked);
                continue;
            }
            auto icon = std::make_unique<ComboboxIconItem>(entry.mText);
            icon->SetText(entry.mText);
            icon->SetFont(GetEffectiveFont());
            icon->SetTextColour(mTextColour);
            icon->mHoverColour = mHoverColour;
            if (entry.mId - 1 == mDisplayValue)
                icon->mBgColour = mActiveColour;
            const int height = mItemHeight > 0 ? static_cast<int>(static_cast<float>(getHeight()) * mItemHeightRatio)
                                               : getHeight();
            icon->setSize(getWidth(), height);
            menu.addCustomItem(entry.mId, *icon, getWidth(), height, true, nullptr);
            icons.push_back(std::move(icon));
        }
        for (std::size_t s = 0; s < mSubMenus.size(); ++s)
            menu.addSubMenu(Norvane::ToJuceString(mSubMenus[s].mTitle), subMenus[s], true);

        juce::PopupMenu::Options options = juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(0);
        if (mItemHeight > 0)
            options = options.withMaximumNumColumns(1).withStandardItemHeight(
                static_cast<int>(GetScale() * static_cast<float>(mItemHeight)));
        const int result = RunPopupMenu(menu, options);
        // The parameter may have changed during the modal loop: the choice applies to the state now.
        if (result > 0)
        {
            mDisplayValue = result - 1;
            SendSelectionToParam();
            Emit(mSignalClickOnItem, mDisplayValue);
            Emit(mSignalClickOnItemString, GetText());
        }
        menu.setLookAndFeel(nullptr);
        icons.clear();
    });
}

// ---- Painting and layout ---------------------------------------------------------------------------

void Combobox::PaintBackground(juce::Graphics& g)
{
    juce::Image* image = GetImageByKey("bg-image");
    SmartComponent::PaintBackground(g);
    if (mShowDropDown)
    {
        const juce::String glyph = juce::String::fromUTF8(kDropDownGlyph);
        const float side = static_cast<float>(getHeight());
        juce::Font font = mDropDownFont;
        const float factor = font.getTypefacePtr() ? font.getTypefacePtr()->getHeightToPointsFactor() : 1.0f;
        font.setHeight(side / (factor > 0.0f ? factor : 1.0f));
        // The glyph is drawn whole in its square: one wider than the square (the icon font's are
        // as wide as the font is high, more than the square at this size) would not be drawn at
        // all, so it is made to fit.
        const float glyphWidth = font.getStringWidthFloat(glyph);
        if (glyphWidth > side && side > 0.0f)
            font.setHeight(font.getHeight() * side / glyphWidth * 0.99f);
        g.setFont(font);
        g.setColour(mDropDownColour);
        g.drawText(glyph, getWidth() - getHeight(), 0, getHeight(), getHeight(), juce::Justification::centredLeft,
                   false);
    }
    // The learn tint in its own colour (PaintSliderHighlight sets it), over the background
    // image's shape when there is one.
    const juce::Graphics::ScopedSaveState saved(g);
    if (PaintSliderHighlight(GetEntries().front().mMidi, g))
    {
        if (image && image->isValid())
            g.drawImage(*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, true);
        else
            g.fillRect(getLocalBounds());
    }
    else if (!isEnabled())
    {
        g.setColour(mDisableColour);
        g.fillRect(getLocalBounds());
    }
}

void Combobox::UpdateAfterChildrenLoading()
{
    if (mItemHeight > 0 && getHeight() > 0)
        mItemHeightRatio = static_cast<float>(mItemHeight) / static_cast<float>(getHeight());
    if (mShowDropDown)
    {
        const float drawingWidth = static_cast<float>(GetDrawingWidth());
        if (drawingWidth > 0.0f)
        {
            const int offset = static_cast<int>(mTextX * drawingWidth);
            mTextW = (static_cast<float>(getWidth()) - static_cast<float>(getHeight() / 2) - static_cast<float>(offset)) /
                     drawingWidth;
        }
    }
}

} // namespace Norvane::JuceNorvaneLib

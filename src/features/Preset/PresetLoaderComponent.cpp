/*
 * Displays the chosen preset's name and lets the user choose another from a popup menu. The menu
 * object holds the selection; the widget reads it back for its text, its hover signal and its
 * notifications. A mouse press opens the menu, whose answer arrives later in OnMenuResult and goes
 * through SelectPreset, the one place that announces a change. Code that sets a preset itself can
 * call SelectPreset without that announcement.
 */
#include "Preset/PresetLoaderComponent.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"

#include <exception>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

// White with zero alpha, given to the foreground while the widget is enabled.
const juce::Colour kUnsetColour(0x00ffffffu);

} // namespace

int32_t PresetLoaderComponent::ModeFromName(const std::string& inName)
{
    if (inName == "single")
        return 0;
    if (inName == "multi")
        return 1;
    return 2;
}

// A missing mode reads as "all". The unique_ptr frees the loader if reading the last attribute
// throws; on return the caller owns it.
PresetLoaderComponent* PresetLoaderComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                     DUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager)
{
    const rapidxml::xml_attribute<char>* mode = inNode->first_attribute("mode");
    const bool showChildren = DUI::UIBuilderUtils::GetBoolAttribute("display-multi-child", inNode, nullptr, true, ioContext);
    auto loader = std::make_unique<PresetLoaderComponent>(
        inName, inPresetManager, ModeFromName(mode ? std::string(mode->value(), mode->value_size()) : "all"),
        showChildren);
    // Set just when the attribute exists, so the member's own default stands otherwise.
    if (inNode->first_attribute("display-preset-name"))
        loader->SetDisplayPresetName(
            DUI::UIBuilderUtils::GetBoolAttribute("display-preset-name", inNode, nullptr, true, ioContext));
    return loader.release();
}

PresetLoaderComponent::PresetLoaderComponent(const std::string& inName, IPresetManager* inPresetManager,
                                             int32_t inMode, bool inShowChildren)
    : SmartComponent(inName), mPresetManager(inPresetManager), mMenu(inPresetManager, inMode, inShowChildren)
{
    CreateBuiltInSignal(mSignalOpenPopup, "PresetLoader_OpenPopup");
    CreateBuiltInSignal(mSignalNameHovered, "CurrentPresetNameHovered");
    // A click reaches the listeners as the button goes down, as the menu opens.
    mClickOnMouseDown = true;
}

// Expires the connections before the menu and the signals are destroyed.
PresetLoaderComponent::~PresetLoaderComponent()
{
    ExpireSlotConnections();
}

// The signal goes last, because a receiver finds the loader by the name it carries and then reads
// the new selection from its menu. Callers that load the preset themselves pass false, or the load
// would run twice.
void PresetLoaderComponent::SelectPreset(const PresetDataId& inId, int32_t /*inSlot*/, bool inNotify)
{
    mMenu.SetSelectedPreset(inId);
    if (mDisplayPresetName)
        SetDisplayedText(inId.mName);
    repaint();
    if (inNotify)
        Emit(mSignalComponentChanged, getName().toStdString());
}

void PresetLoaderComponent::UpdateModifiedMark()
{
    if (mDisplayPresetName)
    {
        const std::string mark = mPresetManager ? mPresetManager->GetModifiedMark() : std::string();
        const std::string& text = GetText();
        // The empty text is handled first, as size() - 1 would wrap around on it. With a mark "*",
        // "Bass" becomes "Bass*", and a second call sees the mark and leaves the text alone.
        if (text.empty())
            SetDisplayedText(mMenu.GetSelectedPreset().mName + mark);
        else if (!mark.empty() && text.compare(text.size() - 1, 1, mark) != 0)
            SetDisplayedText(text + mark);
    }
    repaint();
}

void PresetLoaderComponent::mouseEnter(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseEnter(inEvent);
    Guard("mouseEnter", [this] {
        const PresetDataId& chosen = mMenu.GetSelectedPreset();
        std::string text = chosen.mName;
        // A part of a multi preset gets its slot's naming after the name, since the preset name
        // alone does not tell which part is chosen.
        if (chosen.mMode == 1)
            text += " " + InstrumentIds::GetSlotNaming(static_cast<uint32_t>(mMenu.GetSelectedSlot()),
                                                       static_cast<uint32_t>(chosen.mInstrumentIndex))
                              .second;
        Emit(mSignalNameHovered, text);
    });
}

void PresetLoaderComponent::mouseExit(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseExit(inEvent);
    // An empty text tells the receiver that nothing is hovered any more.
    Guard("mouseExit", [this] { Emit(mSignalNameHovered, std::string()); });
}

void PresetLoaderComponent::mouseDown(const juce::MouseEvent& inEvent)
{
    // isEnabled() is false while the widget or any parent is disabled.
    if (!isEnabled())
        return;
    // The order is fixed: the signal first, then the base class, which passes the click to the
    // listeners, and the menu last.
    Guard("mouseDown", [this] { Emit(mSignalOpenPopup, getName().toStdString()); });
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [this] {
        // The answer comes after this method has returned, when the widget may be gone; the
        // SafePointer is then null and the answer is dropped.
        juce::Component::SafePointer<PresetLoaderComponent> self(this);
        mMenu.ShowPopupMenu(PresetPopupMenu::kByBanks, true, [self](int32_t inResult) {
            if (self)
                self->OnMenuResult(inResult);
        });
    });
}

// Relies on the menu having stored the choice before it calls back: the selection is read from the
// menu, not from the result. Zero or less changes nothing.
void PresetLoaderComponent::OnMenuResult(int32_t inResult)
{
    if (inResult > 0)
        Guard("menu choice", [this] { SelectPreset(mMenu.GetSelectedPreset(), mMenu.GetSelectedSlot(), true); });
}

void PresetLoaderComponent::enablementChanged()
{
    // Set before the base class call, so that its handling already finds the new colour.
    mForegroundColour = isEnabled() ? kUnsetColour : mDisableColour;
    SmartComponent::enablementChanged();
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Routes clicks, painting and tooltips of a bound button either to its own parameter or to its
 * modulation routing. SetModulationMode picks the target: while it is on, the mouse handlers
 * bypass ButtonControlled and switch the routing parameter instead. Changes of the parameters come
 * back through UpdateViewFromModel, which emits the modulation signal, tracks the feedback state
 * or hands the id to the base class. The feedback state and the mode together decide whether the
 * button is enabled, which background it paints and what its tooltip says.
 */
#include "widgets/ModulableButton.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr const char* kLocation = "jucenorvanelib/src/widgets/ModulableButton";

// A missing controller or a continuous parameter counts as a mismatch, so the constructor rejects
// both with the same message as a wrong count.
bool HasItems(IParameterController* inController, int32_t inCount)
{
    return inController && inController->IsDiscrete() && inController->GetNbDiscreteValues() == inCount;
}

} // namespace

ModulableButton::ModulableButton(const std::string& inName, bool inToggle,
                                 DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds)
    : ButtonControlled(inName, inToggle, inGenerator, inParamIds)
{
    CreateBuiltInSignal(mSignalHasModulation, "HasModulation");
    // The size is checked first because ControllerAt uses a bounds-checked lookup, which would
    // otherwise throw its own, less helpful exception.
    if (GetEntries().size() < 2)
        throw CException("ModulableButton need a param for the on/off value and a param for the modulation.",
                         kLocation, __LINE__);
    if (!HasItems(ControllerAt(kModAmountIndex), 2))
        throw CException("ModulableButton: Mod Amount must be a On/Off parameter.", kLocation, __LINE__);
    // With just two parameters the feedback state stays 0, which leaves the button enabled and
    // painted as usual.
    if (GetEntries().size() > static_cast<std::size_t>(kFeedbackIndex))
    {
        if (!HasItems(ControllerAt(kFeedbackIndex), 4))
            throw CException("ModulableButton: Feedback param must have 4 discrete values: Off, Not Assigned Off, "
                             "Note Assigned On, and On.",
                             kLocation, __LINE__);
        mHasFeedback = true;
    }
}

ModulableButton::~ModulableButton() = default;

ModulableButton* ModulableButton::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                         IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const ButtonToggleAttributes toggle = GetToggleAttribute(inNode, ioContext);
    // "param" names the button's own parameter; the "multiple_params" children the rest.
    std::vector<int32_t> ids = parameters.mIds;
    // The button's own parameter must be at index 0. With "param" 5, a list of {7, 8} becomes {5,
    // 7, 8}, while {5, 7, 8} stays as it is. A filled list without a "param" attribute is used
    // unchanged.
    if (ids.empty() || (inNode->first_attribute("param") && ids.front() != parameters.mId))
        ids.insert(ids.begin(), parameters.mId);
    // The constructor throws on unsuitable parameters, and the smart pointer frees the button if a
    // later step throws.
    auto button = std::make_unique<ModulableButton>(inName, toggle.mToggle, inGenerator, ids);
    button->SetToggleAttributes(toggle);
    DeclarativeUI::InitFromParametersAttributes(inNode, inName, ioContext, parameters, button.get(), false);
    button->InitMidiAssignables(inMidi, button.get());
    button->SetButtonControlledAttributes(inNode, inName, ioContext);

    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    button->mModColour = NColour::GetColourAttribute("mod-color", inNode, style, button->mModColour, ioContext);
    // The attribute name doubles as the image key under which PaintBackground looks the picture
    // up.
    for (const char* key : {"img-assigned-on", "img-assigned-off"})
    {
        // A file that does not resolve leaves the state without an image.
        const std::string path = Utils::GetStringAttribute(key, inNode, style, std::string(), ioContext.mStringConstants);
        if (!path.empty())
            button->AddImage(key, path, true);
    }
    // Reads the present feedback once, so a button that is already driven by an assign source
    // starts out disabled instead of waiting for a change.
    if (button->mHasFeedback)
        button->UpdateViewFromModel(button->GetEntries()[kFeedbackIndex].mParamId);
    RegisterParamTooltip(button.get(), button.get(), ioContext.mParamTooltipManager, parameters);
    return button.release();
}

IParameterController* ModulableButton::ControllerAt(int inIndex)
{
    // The entry keeps ownership of the controller; an index outside the list throws.
    return GetEntries().at(static_cast<std::size_t>(inIndex)).mController.get();
}

float ModulableButton::ModAmount()
{
    IParameterController* controller = ControllerAt(kModAmountIndex);
    return controller ? controller->GetValue() : 0.0f;
}

void ModulableButton::SetModulationMode(bool inOn)
{
    if (inOn == mModulationMode)
        return;
    // The flag has to change before the update below, which emits and repaints only while the mode
    // is on. Entering the mode thus reports the current routing, and leaving it reports nothing
    // there.
    mModulationMode = inOn;
    UpdateViewFromModel(GetEntries()[kModAmountIndex].mParamId);
    // States 1 and 2 disable the button outside the mode; inside it the button stays enabled so
    // that the routing can still be clicked.
    setEnabled(mModulationMode || mFeedbackState == 0 || mFeedbackState == 3);
    repaint();
    // The update above is silent once the mode is off, so listeners are told here that no
    // modulation is shown any more.
    if (!mModulationMode)
        Emit(mSignalHasModulation, 0);
}

void ModulableButton::ToggleModAmount()
{
    IParameterController* controller = ControllerAt(kModAmountIndex);
    if (!controller)
        return;
    controller->BeginEdit();
    // Any amount above 0 counts as on and goes to 0; otherwise the routing goes to 1.
    SetParamValue(GetEntries()[kModAmountIndex].mParamId, controller->GetValue() > 0.0f ? 0.0f : 1.0f, true);
    controller->EndEdit();
}

void ModulableButton::UpdateViewFromModel(int32_t inParamId)
{
    const auto& entries = GetEntries();
    // An id of -1 matches neither special parameter and falls through to the base class.
    if (inParamId != -1 && inParamId == entries[kModAmountIndex].mParamId)
    {
        // Outside the mode the routing is not visible, and a change made then is picked up when
        // SetModulationMode turns the mode on.
        if (mModulationMode)
        {
            Emit(mSignalHasModulation, ModAmount() > 0.0f ? 1 : 0);
            repaint();
        }
        return;
    }
    if (mHasFeedback && inParamId != -1 && inParamId == entries[kFeedbackIndex].mParamId)
    {
        IParameterController* controller = ControllerAt(kFeedbackIndex);
        const float value = std::clamp(controller->GetValue(), 0.0f, 1.0f);
        // Splits the range 0 to 1 into four equal steps: 0.34 gives 1, 0.67 gives 2, and 1.0 gives
        // 4, which the clamp brings back to 3.
        const int state = std::clamp(static_cast<int>(4.0f * value), 0, 3);
        if (state == mFeedbackState)
            return;
        mFeedbackState = state;
        setEnabled(mModulationMode || state == 0 || state == 3);
        repaint();
        return;
    }
    ButtonControlled::UpdateViewFromModel(inParamId);
}

void ModulableButton::mouseDown(const juce::MouseEvent& inEvent)
{
    if (!mModulationMode)
    {
        ButtonControlled::mouseDown(inEvent);
        return;
    }
    // ButtonControlled is skipped on purpose, since its handler works on the button's own
    // parameter; SmartComponent still gets the event.
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        // Told before the highlight check, so the controller hears of the press even when the
        // click goes no further.
        if (IParameterController* controller = GetParameterController(-1))
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        if (IsAssignmentHighlighted(*this))
            return;
        // mouseUp tests the opposite condition, so one press and release switches the routing
        // once, on whichever edge mClickOnMouseDown selects.
        if (mClickOnMouseDown)
            ToggleModAmount();
        SmartComponent::mouseDown(inEvent);
    });
}

void ModulableButton::mouseUp(const juce::MouseEvent& inEvent)
{
    if (!mModulationMode)
    {
        ButtonControlled::mouseUp(inEvent);
        return;
    }
    Guard("mouseUp", [&] {
        if (!isEnabled() || IsAssignmentHighlighted(*this))
            return;
        if (!mClickOnMouseDown)
            ToggleModAmount();
        SmartComponent::mouseUp(inEvent);
    });
}

void ModulableButton::PaintBackground(juce::Graphics& g)
{
    // State 2 takes the "on" picture and state 1 the "off" one; without a picture only the plain
    // component background is painted.
    if (mFeedbackState == 1 || mFeedbackState == 2)
    {
        // Driven by an assign source: the assigned image of the state, when there is one.
        if (juce::Image* image = GetImageByKey(mFeedbackState == 2 ? "img-assigned-on" : "img-assigned-off"))
            g.drawImage(*image, getLocalBounds().toFloat());
        SmartComponent::PaintBackground(g);
    }
    else
        Button::PaintBackground(g);
    // The modulation colour goes over whichever background was painted above, and the border is
    // drawn afterwards so that the fill does not cover it.
    if (mModulationMode && ModAmount() > 0.0f)
    {
        DrawBackground(g, isMouseButtonDown(), IsHovered(), mModColour, false);
        DrawBorderIfAny(g);
    }
    // The tint comes last, on top of everything else, and follows the MIDI data of the first
    // entry, the button's own parameter.
    if (!GetEntries().empty())
        PaintAssignmentTint(*this, GetEntries().front().mMidi, g);
}

void ModulableButton::FillTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    // While a source drives the button, the text comes from the feedback state: state 2 reads "On"
    // and state 1 "Off". The remark about the source is added only outside the modulation mode.
    if (mFeedbackState == 1 || mFeedbackState == 2)
    {
        outEntries.clear();
        ParamTooltipEntry entry;
        entry.mParamId = GetParamIdFromIdx(GetCurrentIndex());
        entry.mName = GetTooltipName(-1);
        entry.mValue = mFeedbackState == 2 ? "On" : "Off";
        if (!mModulationMode)
            entry.mValue += " (Controlled by an ASSIGN source)";
        outEntries.push_back(entry);
    }
    else
        IViewControlled::FillTooltip(outEntries);
    // The routing is appended after the button's own value, so in this mode the tooltip shows
    // both, the routing as "On" for any amount above 0.
    if (mModulationMode)
    {
        ParamTooltipEntry entry;
        entry.mParamId = GetEntries()[kModAmountIndex].mParamId;
        entry.mName = GetTooltipName(entry.mParamId);
        entry.mValue = ModAmount() > 0.0f ? "On" : "Off";
        outEntries.push_back(entry);
    }
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Turns a horizontal drag into values of the bound parameter and sets it back to 0.5 when the drag
 * ends. mouseDown opens one edit gesture, mouseDrag writes inside it and Release closes it, with
 * mEditBegun telling whether it is open. Parameter updates arrive through UpdateViewFromModel,
 * which shows the indicator image until the timer hides it. TravelRange and Centre serve both the
 * written value and the drawn position, so the two mappings must stay inverse to each other.
 */
#include "widgets/Ribbon.h"

#include "widgets/BoundController.h"
#include "widgets/sliders/ISlider.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

Ribbon* Ribbon::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                       UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const std::string path =
        UIBuilderUtils::GetRequiredStringAttribute("image", inNode, style, ioContext.mStringConstants, "");
    auto ribbon = std::make_unique<Ribbon>(inName, ioContext.mGenerator, parameters.mId);
    // An empty path means no indicator.
    if (!path.empty() && !ribbon->AddImage("image", path, false))
        NTHROW("Can't find image " + path + " for ribbon " + inName);
    InitFromParametersAttributes(inNode, inName, ioContext, parameters, ribbon.get(), false);
    ribbon->InitMidiAssignables(inMidi, ribbon.get());
    RegisterParamTooltip(ribbon.get(), ribbon.get(), ioContext.mParamTooltipManager, parameters);
    return ribbon.release();
}

Ribbon::Ribbon(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

// A gesture still open is closed so that BeginEdit keeps its matching EndEdit; unlike Release,
// this writes no centre value.
Ribbon::~Ribbon()
{
    stopTimer();
    if (mEditBegun)
        if (IParameterController* controller = FindDefaultController(*this))
            controller->EndEdit();
    mEditBegun = false;
    ExpireSlotConnections();
}

// The distance the indicator's left edge can move: a strip of 300 with an image of 20 gives 280,
// and without an image the full width counts. It can be zero or negative, so callers check it
// before dividing or clamping.
int Ribbon::TravelRange()
{
    int imageWidth = 0;
    int imageHeight = 0;
    if (!GetImageSize("image", imageWidth, imageHeight))
        imageWidth = 0;
    return getWidth() - imageWidth;
}

void Ribbon::WriteIfChanged(float inValue)
{
    IParameterController* controller = FindDefaultController(*this);
    // A drag that stays on the same value, as beyond the end of the strip, writes nothing more.
    if (controller && inValue != controller->GetValue())
        SetValueOnNotifiedParams(inValue, true);
}

void Ribbon::Release()
{
    if (!mEditBegun)
        return;
    // The return to the centre must come before EndEdit to belong to the same gesture.
    WriteIfChanged(0.5f);
    mEditBegun = false;
    if (IParameterController* controller = FindDefaultController(*this))
        controller->EndEdit();
}

void Ribbon::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        IParameterController* controller = FindDefaultController(*this);
        if (!isEnabled() || !controller)
            return;
        // A right click may start MIDI learn; while learn or a mapping mode shows, the press is for that.
        controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        if (ShowsMidiLearnHighlight(*this))
            return;
        mTouchX = juce::roundToInt(inEvent.getEventRelativeTo(this).position.x);
        // A press alone writes no value, and a second button pressed during a drag finds the
        // gesture already open.
        if (!mEditBegun)
        {
            controller->BeginEdit();
            mEditBegun = true;
        }
    });
}

void Ribbon::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!mEditBegun || !isEnabled() || ShowsMidiLearnHighlight(*this))
            return;
        const int range = TravelRange();
        // An indicator as wide as the strip (or wider) leaves no travel: nothing to write.
        if (range <= 0)
            return;
        const float n = static_cast<float>(range);
        const float e = std::clamp(inEvent.getEventRelativeTo(this).position.x, 0.0f, n);
        const float centre = static_cast<float>(Centre(range));
        // The centre maps to 0.5 and a full range to either side of it to 0 or 1. With a range of
        // 200 and a centre of 100, a mouse at 150 gives (150 - 100 + 200) / 400 = 0.625.
        WriteIfChanged(std::clamp((e - centre + n) / (2.0f * n), 0.0f, 1.0f));
    });
}

void Ribbon::mouseUp(const juce::MouseEvent&)
{
    Guard("mouseUp", [&] { Release(); });
}

void Ribbon::enablementChanged()
{
    SmartComponent::enablementChanged();
    // Disabled mid-drag: the release the user can no longer make returns the strip to its centre.
    Guard("enablementChanged", [this] {
        if (!isEnabled())
            Release();
    });
}

void Ribbon::UpdateViewFromModel(int32_t)
{
    mShown = true;
    // Each update starts the delay anew, so the indicator stays visible while the value keeps
    // changing.
    startTimer(kIndicatorMs);
    repaint();
}

void Ribbon::timerCallback()
{
    Guard("timerCallback", [this] {
        // JUCE timers repeat until stopped; this one is meant to fire once per delay.
        stopTimer();
        mShown = false;
        mTouchX = -1;
        repaint();
    });
}

// Gives the indicator's left edge, or -1 when there is nothing to draw.
int Ribbon::GetIndicatorX()
{
    IParameterController* controller = FindDefaultController(*this);
    juce::Image* image = GetImageByKey("image");
    if (!mShown || !controller || !image || !image->isValid())
        return -1;
    const int range = TravelRange();
    if (range <= 0)
        return 0;
    const float n = static_cast<float>(range);
    // The inverse of mouseDrag's mapping: 0.625 with a range of 200 and a centre of 100 gives 250
    // + 100 - 200 = 150.
    const float x = controller->GetValue() * 2.0f * n + static_cast<float>(Centre(range)) - n;
    if (!std::isfinite(x))
        return 0;
    // The inner clamp bounds the float before the cast, the outer one keeps the image on the
    // strip: value 1 in the same example gives 300, drawn at 200.
    return std::clamp(static_cast<int>(std::clamp(x, -n, 2.0f * n)), 0, range);
}

void Ribbon::PaintBackground(juce::Graphics& g)
{
    const int x = GetIndicatorX();
    // A position of 0 or more also means that GetIndicatorX found a valid image, so the pointer
    // needs no check of its own.
    if (x >= 0)
    {
        juce::Image* image = GetImageByKey("image");
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        // The image keeps its width and is stretched to the strip's height.
        g.drawImage(*image, x, 0, image->getWidth(), getHeight(), 0, 0, image->getWidth(), image->getHeight());
    }
    // The learn tint over the strip, as the other bound controls show it.
    const juce::Graphics::ScopedSaveState saved(g);
    if (!GetEntries().empty() && PaintSliderHighlight(GetEntries().front().mMidi, g))
        g.fillRect(getLocalBounds());
}

} // namespace Norvane::JuceNorvaneLib

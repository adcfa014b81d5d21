/*
 * Holds a light on after a clip until a click or a timer puts it out. Create binds the parameters
 * and picks out the two with a role by title. Reports arrive in UpdateViewFromModel, where the
 * reset mode sets the timer's interval and other reports check the peak against kClipLevel. SetLit
 * keeps mLit and the button's toggle state equal; the first steers the timer logic, the second
 * selects the image in Paint.
 */
#include "widgets/meters/VuMeterClip.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/BoundController.h"

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// The bound id of the parameter listed under that title; -1 when none is.
int32_t IdOfNamed(const ParametersAttributes& inAttributes, const char* inTitle)
{
    const int32_t index = inAttributes.FindParamName(inTitle);
    // A title can be found without an id at its index, so the index is checked against the id list
    // too.
    return index >= 0 && static_cast<std::size_t>(index) < inAttributes.mIds.size()
               ? inAttributes.mIds[static_cast<std::size_t>(index)]
               : -1;
}

} // namespace

VuMeterClip::VuMeterClip(const std::string& inName, IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds)
    : Button(inName, true)
    , IViewControlled(inGenerator, inParamIds, this)
{
}

VuMeterClip::~VuMeterClip()
{
    stopTimer();
    ExpireSlotConnections();
}

VuMeterClip* VuMeterClip::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const ButtonToggleAttributes toggle = GetToggleAttribute(inNode, ioContext);
    std::vector<int32_t> ids = parameters.mIds;
    // Without a list the single parameter is bound; with no "Peak" title either, mPeakParamId
    // stays -1 and the default controller supplies the level.
    if (ids.empty())
        ids.push_back(parameters.mId);
    auto clip = std::make_unique<VuMeterClip>(inName, ioContext.mGenerator, ids);
    clip->mPeakParamId = IdOfNamed(parameters, "Peak");
    clip->mResetModeParamId = IdOfNamed(parameters, "Reset Mode");
    clip->SetToggleAttributes(toggle);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    clip->SetResetTime(static_cast<int32_t>(GetBoundedDoubleAttribute("reset-time", inNode, style, 0.0, ioContext)));
    clip->mGlowMarginVertical =
        static_cast<float>(GetBoundedDoubleAttribute("glow-margin-vertical", inNode, style, 0.0, ioContext));
    clip->mGlowMarginHorizontal =
        static_cast<float>(GetBoundedDoubleAttribute("glow-margin-horizontal", inNode, style, 0.0, ioContext));
    return clip.release();
}

void VuMeterClip::SetResetTime(int32_t inMilliseconds)
{
    // The timer starts at once, so a light that is already on goes out one interval after the
    // change unless a clip stops the timer first. Switching to manual cancels a pending reset and
    // leaves the light as it is.
    mAutomaticReset = inMilliseconds > 0;
    if (mAutomaticReset)
        startTimer(inMilliseconds);
    else
        stopTimer();
    mResetTime = inMilliseconds;
}

void VuMeterClip::SetLit(bool inLit)
{
    mLit = inLit;
    SetToggleState(inLit);
}

void VuMeterClip::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId != -1 && inParamId == mResetModeParamId)
    {
        IParameterController* mode = GetParameterController(mResetModeParamId);
        // A missing controller counts as index 1, which falls to the default case: manual reset.
        switch (mode ? mode->GetDiscreteIndex() : 1)
        {
        case 0: SetResetTime(200); break;
        case 2: SetResetTime(1500); break;
        case 3: SetResetTime(3000); break;
        default: SetResetTime(0); break;
        }
        return;
    }
    IParameterController* peak =
        mPeakParamId != -1 ? GetParameterController(mPeakParamId) : FindDefaultController(*this);
    if (!peak)
        return;
    // A clip cancels a running reset, so the full time counts again from the first report below
    // the threshold.
    if (peak->GetValue() >= kClipLevel)
    {
        stopTimer();
        SetLit(true);
    }
    else if (mLit && mAutomaticReset && !isTimerRunning())
        startTimer(mResetTime);
}

void VuMeterClip::timerCallback()
{
    Guard("timerCallback", [this] {
        // JUCE timers repeat, so this one is stopped to act once per drop.
        stopTimer();
        SetLit(false);
    });
}

void VuMeterClip::mouseDown(const juce::MouseEvent& /*inEvent*/)
{
    // A click puts the light out; the button's own press handling does not run.
    Guard("mouseDown", [this] { SetLit(false); });
}

void VuMeterClip::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void VuMeterClip::Paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // Also keeps the scale factors below from dividing by zero.
    if (width <= 0 || height <= 0)
        return;
    juce::Graphics::ScopedSaveState state(g);
    // The glow margins squeeze the light across one axis, centred.
    if (mGlowMarginVertical > 0.0f)
    {
        // The vertical margin narrows the width: 0.25 on 100 pixels leaves 50, moved right by 25.
        // It takes precedence when both margins are set.
        const int w = static_cast<int>((1.0f - 2.0f * mGlowMarginVertical) * static_cast<float>(width));
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(w) / static_cast<float>(width), 1.0f)
                           .translated(static_cast<float>((width - w) / 2), 0.0f));
    }
    else if (mGlowMarginHorizontal > 0.0f)
    {
        // The horizontal margin reduces the height in the same way.
        const int h = static_cast<int>((1.0f - 2.0f * mGlowMarginHorizontal) * static_cast<float>(height));
        g.addTransform(juce::AffineTransform::scale(1.0f, static_cast<float>(h) / static_cast<float>(height))
                           .translated(0.0f, static_cast<float>((height - h) / 2)));
    }
    if (juce::Image* image = GetCurrentImage(GetToggleState()))
        g.drawImage(*image, getLocalBounds().toFloat());
}

} // namespace Norvane::JuceNorvaneLib

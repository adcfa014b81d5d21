/*
 * Turns a component's text by adding a fixed angle to its text rotation on each timer tick and
 * repainting. The constructor derives that angle from the period once, so the tick length stays
 * kTickMs and the step alone sets the speed. UpdateTimer runs after construction, after
 * SetSpinning and after a change of visibility, and lets the timer run only while the component is
 * both spinning and visible.
 */
#include "widgets/Spinner.h"

#include "widgets/DecorationAttributes.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {
constexpr float kTwoPi = 6.283185307179586f;
}

Spinner::Spinner(const std::string& inName, double inPeriodSeconds) : SmartComponent(inName)
{
    // 2 pi radians per period, in steps of 20 ms, kept within one turn; a period of zero (or one
    // that is no number) gives no angle at all, and the text stands still.
    const double step = 125.66370614359172 / (inPeriodSeconds * 1000.0);
    // A period of 2 s gives 125.66 / 2000 = 0.0628 radians, so 100 ticks make one turn.
    mAngleStep = std::isfinite(step) ? static_cast<float>(std::fmod(step, static_cast<double>(kTwoPi))) : 0.0f;
    RegisterSlot("SetSpinning", std::function<void(int)>([this](int inOn) { SetSpinning(inOn); }));
    UpdateTimer();
}

Spinner::~Spinner()
{
    stopTimer();
}

Spinner* Spinner::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                         DeclarativeUI::UIBuilderContext& ioContext)
{
    const DecorationAttributes::Reader reader(inNode, ioContext);
    const bool spinning = reader.GetBool("spinning", true);
    const double period = reader.Evaluate(reader.Require("period"));
    auto spinner = std::make_unique<Spinner>(inTitle, period);
    spinner->SetSpinning(spinning ? 1 : 0);
    return spinner.release();
}

void Spinner::SetSpinning(int inOn)
{
    mSpinning = inOn != 0;
    if (!mSpinning)
    {
        mTextRotation = 0.0f;
        mTextRotateStyle = 0;
    }
    UpdateTimer();
}

void Spinner::Step()
{
    mTextRotation = std::fmod(mTextRotation + mAngleStep, kTwoPi);
    mTextRotateStyle = 0;
    repaint();
}

void Spinner::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    UpdateTimer();
}

void Spinner::timerCallback()
{
    Step();
}

void Spinner::UpdateTimer()
{
    if (mSpinning && isVisible())
    {
        // Starting a running timer again would restart its current interval.
        if (!isTimerRunning())
            startTimer(kTickMs);
    }
    else
    {
        stopTimer();
    }
}

} // namespace Norvane::JuceNorvaneLib

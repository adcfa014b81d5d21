/*
 * Keeps a spinning flag and an angle step worked out from a period, with timer ticks passed to
 * Step.
 */
#include "widgets/Spinner.h"

namespace Norvane::JuceNorvaneLib {

Spinner::Spinner(const std::string& inName, double inPeriodSeconds) : SmartComponent(inName)
{
    // The step shrinks as the period grows: 1.0 s gives about 0.1257, 2.0 s about 0.0628.
    mAngleStep = static_cast<float>(125.66370614359172 / (inPeriodSeconds * 1000.0));
}
Spinner::~Spinner() { stopTimer(); }
Spinner* Spinner::Create(rapidxml::xml_node<char>*, const std::string& inTitle, DeclarativeUI::UIBuilderContext&)
{
    return new Spinner(inTitle, 1.0);
}
void Spinner::SetSpinning(int inOn) { mSpinning = inOn != 0; }
void Spinner::Step() {}
void Spinner::visibilityChanged() {}
void Spinner::timerCallback() { Step(); }
void Spinner::UpdateTimer() {}

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>

namespace Norvane::JuceNorvaneLib {

// Turns its own text (an icon glyph, typically) round, one step every 20 ms while it is visible
// and spinning. The angle is the drawing's text rotation.
class Spinner : public DeclarativeUI::SmartComponent, public juce::Timer
{
public:
    static constexpr int kTickMs = 20;

    // inPeriodSeconds: the time of one full turn.
    Spinner(const std::string& inName, double inPeriodSeconds);
    ~Spinner() override;

    // Reads "spinning" (default 1) and the required "period" (seconds, an expression).
    static Spinner* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                           DeclarativeUI::UIBuilderContext& ioContext);

    // Non-zero turns spinning on; zero stops it and puts the text upright again ("SetSpinning").
    void SetSpinning(int inOn);
    bool IsSpinning() const { return mSpinning; }
    float GetAngleStep() const { return mAngleStep; }
    // One step of the turn (the timer's tick).
    void Step();

    void visibilityChanged() override;

private:
    void timerCallback() override;
    void UpdateTimer();

    bool mSpinning = true;
    float mAngleStep = 0.0f;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The base of the level meters: a level that reaches the editor as the normalised value of the
// bound parameter (an engine's output parameter, say) is mapped to a display position (0 empty,
// 1 full scale; the "ppm" decibel scale or the parameter's own mapping) and shown with ballistics:
// instant rise, linear fall and peak hold, stepped by a 40 ms timer that stops once the level and
// the peak rest on the target and starts again at the next report that moves them. Message thread
// only.
class IVuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kTickMs = 40;

    IVuMeter(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~IVuMeter() override;

    // Reads the meter attributes of the element (subclasses read theirs after).
    virtual void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);
    virtual bool NeedsRepaint(float inOld, float inNew, bool inIsPeak) = 0;
    virtual void OnLevelChanged() {}
    virtual void OnPeakChanged() {}
    // The display position of a normalised parameter value (may pass 1; drawing clamps).
    virtual float MapValue(float inValue);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    // One step of the ballistics; stops the timer once a further step would change nothing.
    void timerCallback() override;
    void UpdateLevels();

    // The "ppm" scale on its own.
    static float MapPpm(float inValue);

    int32_t mMappingKind = 0; // 0 "ppm", 1 "param"
    bool mVertical = true;
    int32_t mReleaseSteps = 0;
    int32_t mPeakHoldSteps = 0;
    int32_t mPeakCursorSize = 0;
    bool mInvert = false;
    float mTarget = 0.0f;
    float mLevel = 0.0f;
    float mPeak = 0.0f;
    int32_t mHoldCountdown = 0;
    bool mPeakShown = false;
    float mRelativePeakCursorSize = 0.1f;
    // Release or peak hold: reports are shown by the timer's steps.
    bool mBallistics = false;

private:
    // True when a step would leave the level, the peak and the hold as they are.
    bool AtRest() const;
    // c = inValue - 1 / release steps, limited to 1, or the target once it would pass it.
    float Fall(float inValue) const;
};

} // namespace Norvane::JuceNorvaneLib

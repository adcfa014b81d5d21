#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Drives a parameter from the editor with a periodic waveform between two bounds, one value per
// tick of its message-thread timer; an optional second parameter sets the period. Its writes are
// the program's own (no gesture, undo record or modified mark). It runs until it is destroyed with
// the editor's tree. Message thread only.
class FunctionGenerator : public DeclarativeUI::IViewControlled,
                          public DeclarativeUI::ISmartComponentListener,
                          public DeclarativeUI::Slots,
                          private juce::Timer
{
public:
    enum FunctionKind : int32_t
    {
        kSquare = 0,
        kLinear = 1,
        kExponential = 2,
        kSine = 3,
        kCosine = 4,
        kPureSine = 5,
        kPureCosine = 6,
        kRandom = 7
    };

    struct Attributes
    {
        int mIncrementTime = 0;
        int mFunctionTime = 0;
        FunctionKind mKind = kSquare;
        bool mReverse = false;
        int mMaxTime = 10000;
        float mMin = 0.0f;
        float mMax = 1.0f;
    };

    // Reads and checks the element's attributes; throws CException on the first problem.
    static Attributes GetFunctionGeneratorAttribute(rapidxml::xml_node<char>* inElement,
                                                    DeclarativeUI::UIBuilderContext& ioContext);
    // The kind of a "function-type" name; false for an unknown name.
    static bool KindFromName(const std::string& inName, FunctionKind& outKind);

    // Binds the parameters (the driven one, then the optional rate) and starts the timer. Throws
    // CException with more than two parameters or a non-positive increment time.
    FunctionGenerator(const std::string& inName, const Attributes& inAttributes,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~FunctionGenerator() override;

    // It only writes.
    void UpdateViewFromModel(int32_t) override {}
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    // One tick: the next value, written to the driven parameter; the timer calls it.
    void Tick();

    float GetOutput() const { return mOutput; }
    int GetTicksPerPeriod() const { return mTicksPerPeriod; }
    int GetPeriod() const { return mPeriod; }
    FunctionKind GetActiveKind() const { return mActiveKind; }
    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    bool IsRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    // The period and ticks per period from the rate parameter.
    void UpdatePeriodFromRate();
    float WaveformValue() const;
    float PeriodStartValue() const;

    std::string mName;
    std::vector<int32_t> mIds;
    int mIncrementTime;
    int mPeriod;
    int mMaxTime;
    bool mReverse;
    float mMin;
    float mMax;
    FunctionKind mKind;
    FunctionKind mActiveKind;
    float mOutput;
    int mTick = 0;
    int mTicksPerPeriod = 0;
};

} // namespace Norvane::JuceNorvaneLib

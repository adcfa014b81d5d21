#pragma once

#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Parameters that record the edit gestures around every write, for the widgets that play or edit
// notes: a write outside a gesture fails the test.
namespace gesturetest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;

// Parameters as the edit controller keeps them. The log holds "begin <id>", "set <id> <value>",
// "end <id>"; a set with notify on redraws the widgets bound to the parameter, as the controller's
// listeners do.
struct Params
{
    std::map<int32_t, float> mValues;
    std::vector<std::string> mLog;
    std::multimap<int32_t, DUI::IViewControlled*> mWidgets;
    int mOpenGestures = 0;

    void Set(int32_t inId, float inValue, bool inNotify)
    {
        mLog.push_back("set " + std::to_string(inId) + " " + Text(inValue));
        // A write outside a gesture is a fault of the widget.
        EXPECT_GT(mOpenGestures, 0) << "write of " << inId << " outside an edit gesture";
        mValues[inId] = inValue;
        if (inNotify)
            Show(inId);
    }
    void SetFromOutside(int32_t inId, float inValue)
    {
        mValues[inId] = inValue;
        Show(inId);
    }
    void Show(int32_t inId)
    {
        const auto range = mWidgets.equal_range(inId);
        for (auto it = range.first; it != range.second; ++it)
            it->second->UpdateViewFromModel(inId);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> log;
        log.swap(mLog);
        return log;
    }
    static std::string Text(float inValue)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.4f", static_cast<double>(inValue));
        return text;
    }
};

struct Controller : bindingtest::StubController
{
    Controller(int32_t inId, Params& ioParams) : StubController(inId), mParams(ioParams) {}
    float GetValue() override { return mParams.mValues[mParamId]; }
    void SetValue(float inValue, bool inNotify) override { mParams.Set(mParamId, inValue, inNotify); }
    bool BeginEdit() override
    {
        ++mParams.mOpenGestures;
        mParams.mLog.push_back("begin " + std::to_string(mParamId));
        return true;
    }
    bool EndEdit() override
    {
        --mParams.mOpenGestures;
        mParams.mLog.push_back("end " + std::to_string(mParamId));
        return true;
    }
    Params& mParams;
};

struct Generator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        if (inOwner)
            mParams.mWidgets.emplace(inId, inOwner);
        return std::make_unique<Controller>(inId, mParams);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}
    Params mParams;
};

// A mouse event on a component with the left button down (as JUCE sends presses and drags).
inline juce::MouseEvent Press(juce::Component& inComponent, int inX, int inY, bool inButton = true)
{
    const juce::Point<float> at(static_cast<float>(inX), static_cast<float>(inY));
    const juce::ModifierKeys mods = inButton ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &inComponent, &inComponent, juce::Time(), at, juce::Time(), 1, false);
}

} // namespace gesturetest

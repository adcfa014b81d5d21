#pragma once

#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace boundtest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// A parameter as the controls see it: its value, items and texts are shared by every controller
// made for it, writes are recorded, and a notified write redraws the writing widget at once (as
// the editor's controllers do).
struct Parameter
{
    float mValue = 0.0f;
    std::vector<std::string> mItems;
    std::string mName = "Param";
    std::string mValueText;
    std::vector<float> mWrites;
    std::vector<std::string> mGestures;
    std::function<void()> mOnRead; // runs at every read of the item texts (may throw)
    // The presses told to the controller (true: the right button), and what a press does.
    std::vector<bool> mPresses;
    std::function<void()> mOnPress;
};

struct Controller : bindingtest::StubController
{
    Controller(int32_t inParamId, Parameter& inParameter, DUI::IViewControlled* inOwner)
        : StubController(inParamId), mParameter(inParameter), mOwner(inOwner)
    {
    }
    float GetValue() override { return mParameter.mValue; }
    int32_t GetNbDiscreteValues() override { return static_cast<int32_t>(mParameter.mItems.size()); }
    int32_t GetDiscreteIndex() override
    {
        const int32_t count = GetNbDiscreteValues();
        return count < 1 ? 0 : std::clamp(static_cast<int32_t>(static_cast<float>(count) * mParameter.mValue), 0, count - 1);
    }
    std::vector<std::string> GetTextArray() override
    {
        if (mParameter.mOnRead)
            mParameter.mOnRead();
        return mParameter.mItems;
    }
    std::string GetName() override { return mParameter.mName; }
    std::string GetValueString() override { return mParameter.mValueText; }
    bool BeginEdit() override
    {
        mParameter.mGestures.push_back("begin");
        return true;
    }
    bool EndEdit() override
    {
        mParameter.mGestures.push_back("end");
        return true;
    }
    void NotifyMouseDown(bool inRightButton) override
    {
        mParameter.mPresses.push_back(inRightButton);
        if (mParameter.mOnPress)
            mParameter.mOnPress();
    }
    void SetValue(float inValue, bool inNotify) override
    {
        mParameter.mValue = inValue;
        mParameter.mWrites.push_back(inValue);
        if (inNotify && mOwner)
            mOwner->UpdateViewFromModel(mParamId);
    }

    Parameter& mParameter;
    DUI::IViewControlled* mOwner;
};

// Makes controllers over the parameters of the map (by id); an unknown id gets no controller.
struct Generator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, DUI::SmartComponent*, DUI::IViewControlled* inOwner) override
    {
        const auto found = mParameters.find(inParamId);
        if (found == mParameters.end())
            return nullptr;
        return std::make_unique<Controller>(inParamId, found->second, inOwner);
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}

    std::map<int32_t, Parameter> mParameters;
};

// A parameter's writes in the journal of its gestures ("begin", "set 1", "end"), so that the order
// shows.
struct JournalController : Controller
{
    using Controller::Controller;
    void SetValue(float inValue, bool inNotify) override
    {
        char text[32];
        std::snprintf(text, sizeof(text), "set %g", static_cast<double>(inValue));
        mParameter.mGestures.push_back(text);
        Controller::SetValue(inValue, inNotify);
    }
};

// Makes journal controllers, each parameter made at its first controller.
struct JournalGenerator : Generator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, DUI::SmartComponent*, DUI::IViewControlled* inOwner) override
    {
        return std::make_unique<JournalController>(inParamId, mParameters[inParamId], inOwner);
    }
};

// A build context whose parameter names "p1".."p9" are their numbers.
inline DUI::UIBuilderContext MakeContext()
{
    DUI::UIBuilderContext context;
    context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
        return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
    };
    return context;
}

} // namespace boundtest

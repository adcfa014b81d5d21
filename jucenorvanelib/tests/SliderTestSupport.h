#pragma once

#include "BindingTestSupport.h"
#include "UITestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace slidertest {

using Norvane::MappingTools::Mapping;

// A stub parameter that also counts edit gestures, records every write, answers a mapping and a
// reset flag, and can be told to fail when read.
struct KnobController : bindingtest::StubController
{
    using StubController::StubController;

    float GetValue() override
    {
        if (mThrow)
            throw std::runtime_error("broken parameter");
        return mValue;
    }
    float GetDefaultValue() override
    {
        if (mThrow)
            throw std::runtime_error("broken parameter");
        return mDefault;
    }
    Mapping GetMapping() override { return mMapping; }
    bool IsResetable() override { return mResetable; }
    std::vector<std::string> GetTextArray() override { return mItemTexts; }
    bool BeginEdit() override
    {
        ++mBegins;
        return true;
    }
    bool EndEdit() override
    {
        ++mEnds;
        return true;
    }
    void SetValue(float inValue, bool inNotify) override
    {
        if (mThrow)
            throw std::runtime_error("broken parameter");
        mWrites.push_back(inValue);
        StubController::SetValue(inValue, inNotify);
    }

    Mapping mMapping;
    bool mResetable = true;
    bool mThrow = false;
    int mBegins = 0;
    int mEnds = 0;
    std::vector<float> mWrites;
    std::vector<std::string> mItemTexts;
};

// Makes KnobControllers, each set up by mSetUp; remembers the last one made.
struct KnobGenerator : Norvane::JuceNorvaneLib::DeclarativeUI::IParameterControllerGenerator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController> CreateParameterController(
        int32_t inParamId, Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent*,
        Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*) override
    {
        auto controller = std::make_unique<KnobController>(inParamId);
        if (mSetUp)
            mSetUp(*controller);
        mLast = controller.get();
        return controller;
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController* inController, int32_t inParamId) override
    {
        if (auto* controller = dynamic_cast<KnobController*>(inController))
            controller->Retarget(inParamId);
    }

    std::function<void(KnobController&)> mSetUp;
    KnobController* mLast = nullptr;
};

// Calls the int slot of that name.
inline void CallIntSlot(Norvane::JuceNorvaneLib::DeclarativeUI::Slots& ioObject, const std::string& inName, int inValue)
{
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioObject.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<void(int)>>(entry.mValue)(inValue);
}

// A mouse event at (x, y) of a component with modifiers and a click count.
inline juce::MouseEvent Mouse(juce::Component& inComponent, float inX, float inY,
                              juce::ModifierKeys inModifiers = juce::ModifierKeys(), int inClicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY}, inModifiers, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), {inX, inY}, juce::Time(),
                            inClicks, false);
}

} // namespace slidertest

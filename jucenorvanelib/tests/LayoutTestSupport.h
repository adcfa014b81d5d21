#pragma once

#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "UITestSupport.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace layouttest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// Calls a named slot of that signature.
template <typename Signature, typename... Args>
void CallSlot(DUI::Slots& inTarget, const std::string& inName, Args... inArgs)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(inTarget.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgs...);
}

// Records the named signals of an object as "name" or "name value", in the order they come.
struct SignalLog : DUI::Slots
{
    void Listen(DUI::Signals& inSource, const std::string& inName, bool inWithInt)
    {
        if (inWithInt)
            RegisterSlot(inName, std::function<void(int)>(
                                     [this, inName](int inValue) { mEvents.push_back(inName + " " + std::to_string(inValue)); }));
        else
            RegisterSlot(inName, std::function<void()>([this, inName]() { mEvents.push_back(inName); }));
        EXPECT_TRUE(DUI::SignalConnector(&inSource, this).Connect(inName, inName)) << inName;
    }
    std::vector<std::string> mEvents;
};

// A parameter controller that tells its binding of every notified write, as the editor's does,
// and counts its gestures.
struct EchoController : bindingtest::StubController
{
    EchoController(int32_t inParamId, DUI::IViewControlled* inOwner) : StubController(inParamId), mOwner(inOwner) {}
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
        mValue = inValue;
        mWrites.push_back(inValue);
        if (inNotify && mOwner)
            mOwner->UpdateViewFromModel(mParamId);
    }
    DUI::IViewControlled* mOwner;
    int mBegins = 0;
    int mEnds = 0;
    std::vector<float> mWrites;
};

// Makes echo controllers of parameters with mItems items; keeps the last one made.
struct EchoGenerator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, DUI::SmartComponent*, DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<EchoController>(inParamId, inOwner);
        controller->mItems = mItems;
        controller->mValue = mValue;
        mLast = controller.get();
        return controller;
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}

    int32_t mItems = 2;
    float mValue = 0.0f;
    EchoController* mLast = nullptr;
};

// A named component of a given size, registered as a child of inParent (which owns it).
template <typename Type = DUI::SmartComponent>
Type* AddChild(DUI::SmartComponent& inParent, const std::string& inName, int inWidth, int inHeight)
{
    auto* child = new Type(inName);
    child->setBounds(0, 0, inWidth, inHeight);
    child->mInitialBounds[2] = inWidth;
    child->mInitialBounds[3] = inHeight;
    inParent.RegisterChild(child);
    child->setVisible(true);
    return child;
}

// A manual clock in nanoseconds, advanced in milliseconds.
struct ManualClock
{
    std::function<int64_t()> Function()
    {
        return [this]() { return mNow; };
    }
    void AdvanceMs(int64_t inMs) { mNow += inMs * 1000000; }
    int64_t mNow = 1000000000;
};

} // namespace layouttest

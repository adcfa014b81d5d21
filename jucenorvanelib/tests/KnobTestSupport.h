#pragma once

#include "BindingTestSupport.h"
#include "FactoryTestSupport.h"
#include "UITestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace knobtest {

using Norvane::MappingTools::Mapping;

// A stub parameter that also counts edit gestures, records every write, answers a mapping and a
// reset flag, and can be told to fail when read.
struct KnobController : bindingtest::StubController
{
    using StubController::StubController;
    ~KnobController() override
    {
        if (mOnDestroy)
            mOnDestroy(*this);
    }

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
        if (mOpen++ > 0)
            mFaults += "begin inside a gesture; ";
        return true;
    }
    bool EndEdit() override
    {
        ++mEnds;
        if (mOpen-- == 0)
        {
            mOpen = 0;
            mFaults += "end without begin; ";
        }
        return true;
    }
    void SetValue(float inValue, bool inNotify) override
    {
        if (mThrow)
            throw std::runtime_error("broken parameter");
        if (mOpen == 0)
            mFaults += "write outside a gesture; ";
        mWrites.push_back(inValue);
        StubController::SetValue(inValue, inNotify);
    }

    Mapping mMapping;
    bool mResetable = true;
    bool mThrow = false;
    int mBegins = 0;
    int mEnds = 0;
    std::vector<float> mWrites;
    // What broke the gestures' balance so far ("" when nothing); a gesture still open is one too.
    std::string mFaults;
    int mOpen = 0;
    std::string GestureFaults() const { return mFaults + (mOpen > 0 ? "gesture left open; " : ""); }
    // Called as the controller goes (with its widget).
    std::function<void(const KnobController&)> mOnDestroy;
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

// A component factory whose widgets bind KnobControllers at a given value.
struct KnobBuilder : factorytest::TestBuilder
{
    explicit KnobBuilder(factorytest::DUI::SmartComponent* inRoot, float inValue = 0.5f)
        : TestBuilder(inRoot, 0), mValue(inValue)
    {
    }
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, factorytest::DUI::SmartComponent*,
                              factorytest::DUI::IViewControlled*) override
    {
        auto controller = std::make_unique<KnobController>(inParamId);
        controller->mValue = mValue;
        return controller;
    }
    // The real slider factory (the base builder records slider views instead).
    bool CreateSlider(factorytest::DUI::SmartComponent*& outWidget, XmlNode* inElement,
                      const std::string& inElementName, const std::string& inTitle) override
    {
        return UIBuilder::CreateSlider(outWidget, inElement, inElementName, inTitle);
    }
    // The widget of an element, its common attributes applied as the builder applies them.
    std::unique_ptr<factorytest::DUI::SmartComponent> Make(const std::string& inXml, const std::string& inTitle = "v")
    {
        uitest::XmlFragment fragment(inXml);
        bool children = true;
        std::unique_ptr<factorytest::DUI::SmartComponent> widget(CreateComponent(
            fragment.Node(), std::string(fragment.Node()->name(), fragment.Node()->name_size()), inTitle, children));
        if (widget)
            factorytest::DUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), widget.get(), mContext);
        return widget;
    }

    float mValue;
};

// Calls the int slot of that name.
inline void CallIntSlot(Norvane::JuceNorvaneLib::DeclarativeUI::Slots& ioObject, const std::string& inName, int inValue)
{
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioObject.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<void(int)>>(entry.mValue)(inValue);
}

} // namespace knobtest

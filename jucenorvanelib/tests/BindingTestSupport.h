/*
 * Stands in for real parameters in tests of bound controls: a test fills plain fields and the
 * controller's getters answer from them. The generator makes a new controller for each request,
 * lets the test's callback fill it in, and hands its ownership to the caller.
 */
#pragma once

#include "DeclarativeUI/IParameterController.h"
#include "NeutralParameterController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bindingtest {

using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::ParamDataView;

// A parameter controller that answers from its fields; writes change its value only.
struct StubController : testsupport::NeutralParameterController
{
    explicit StubController(int32_t inParamId) : NeutralParameterController(inParamId) {}
    // Only the id moves; the value, the name and the texts stay those set for the old id.
    void Retarget(int32_t inParamId) { mParamId = inParamId; }

    float GetValue() override { return mValue; }
    // Asks the virtual count rather than reading mItems, so a derived controller that overrides
    // only the count still answers correctly here.
    bool IsDiscrete() override { return GetNbDiscreteValues() > 0; }
    int32_t GetNbDiscreteValues() override { return mItems; }
    float GetDefaultValue() override { return mDefault; }
    std::string GetName() override { return mName; }
    std::string GetDisplayName() override { return GetName(); }
    std::string GetValueString() override { return mValueString; }
    std::string GetTextDesc() override { return mTextDesc; }
    bool IsMidiAssignable() override { return mAssignable; }
    void SetValue(float inValue, bool) override { mValue = inValue; }

    float mValue = 0.0f;
    float mDefault = 0.0f;
    int32_t mItems = 0;
    bool mAssignable = false;
    std::string mName;
    std::string mValueString;
    std::string mTextDesc;
};

// Makes stub controllers, each set up by mSetUp when given.
struct StubGenerator : Norvane::JuceNorvaneLib::DeclarativeUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(
        int32_t inParamId, Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent*,
        Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*) override
    {
        // Kept as the concrete type until mSetUp has run, because the interface doesn't give
        // access to the fields.
        auto controller = std::make_unique<StubController>(inParamId);
        if (mSetUp)
            mSetUp(*controller);
        return controller;
    }
    void SetControllerParamId(IParameterController* inController, int32_t inParamId) override
    {
        // A null pointer or a controller of another class is passed over without an error.
        if (auto* controller = dynamic_cast<StubController*>(inController))
            controller->Retarget(inParamId);
    }
    std::function<void(StubController&)> mSetUp;
};

} // namespace bindingtest

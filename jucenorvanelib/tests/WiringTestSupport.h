#pragma once

#include "BindingTestSupport.h"
#include "CException.h"
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wiringtest {

using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::ParamDataView;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// One parameter of the bank: a value or bytes, and its item count (0: continuous).
struct Param
{
    float mValue = 0.0f;
    int32_t mItems = 0;
    std::vector<uint8_t> mBytes;
};

class Bank;

// A controller over one parameter of the bank. A write reaches every other binding of the
// parameter, and the writer's own binding only when notified, as the edit controller does.
class BankController : public bindingtest::StubController
{
public:
    BankController(int32_t inParamId, Bank& inBank, DUI::IViewControlled* inOwner)
        : StubController(inParamId), mBank(inBank), mOwner(inOwner)
    {
    }
    ~BankController() override;
    float GetValue() override;
    ParamDataView GetData() override;
    int32_t GetNbDiscreteValues() override;
    int32_t GetDiscreteIndex() override;
    void SetValue(float inValue, bool inNotify) override;
    void SetData(ParamDataView inData, bool inNotify) override;

    Bank& mBank;
    DUI::IViewControlled* mOwner;
};

// Parameters by id, the controllers made over them and a journal of the writes ("3=0.75",
// "0:data 6").
class Bank : public DUI::IParameterControllerGenerator
{
public:
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<BankController>(inParamId, *this, inOwner);
        mControllers.push_back(controller.get());
        return controller;
    }
    void SetControllerParamId(IParameterController* inController, int32_t inParamId) override
    {
        if (auto* controller = dynamic_cast<BankController*>(inController))
            controller->Retarget(inParamId);
    }
    // A change from outside every binding (the host, a preset).
    void Change(int32_t inParamId, float inValue)
    {
        mParams[inParamId].mValue = inValue;
        Tell(inParamId, nullptr);
    }
    void ChangeData(int32_t inParamId, std::vector<uint8_t> inBytes)
    {
        mParams[inParamId].mBytes = std::move(inBytes);
        Tell(inParamId, nullptr);
    }
    void Tell(int32_t inParamId, BankController* inWriter)
    {
        const std::vector<BankController*> controllers = mControllers;
        for (BankController* controller : controllers)
            if (controller != inWriter && controller->GetParamId() == inParamId && controller->mOwner &&
                std::find(mControllers.begin(), mControllers.end(), controller) != mControllers.end())
                controller->mOwner->UpdateViewFromModel(inParamId);
    }

    std::map<int32_t, Param> mParams;
    std::vector<BankController*> mControllers;
    std::vector<std::string> mJournal;
};

inline BankController::~BankController()
{
    mBank.mControllers.erase(std::remove(mBank.mControllers.begin(), mBank.mControllers.end(), this),
                             mBank.mControllers.end());
}
inline float BankController::GetValue() { return mBank.mParams[GetParamId()].mValue; }
inline ParamDataView BankController::GetData()
{
    const std::vector<uint8_t>& bytes = mBank.mParams[GetParamId()].mBytes;
    return {bytes.data(), static_cast<uint32_t>(bytes.size())};
}
inline int32_t BankController::GetNbDiscreteValues() { return mBank.mParams[GetParamId()].mItems; }
inline int32_t BankController::GetDiscreteIndex()
{
    const Param& param = mBank.mParams[GetParamId()];
    if (param.mItems < 1)
        return 0;
    return std::clamp(static_cast<int32_t>(param.mValue * static_cast<float>(param.mItems)), 0, param.mItems - 1);
}
inline void BankController::SetValue(float inValue, bool inNotify)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%d=%g", GetParamId(), static_cast<double>(inValue));
    mBank.mJournal.push_back(text);
    mBank.mParams[GetParamId()].mValue = inValue;
    mBank.Tell(GetParamId(), this);
    if (inNotify && mOwner)
        mOwner->UpdateViewFromModel(GetParamId());
}
inline void BankController::SetData(ParamDataView inData, bool inNotify)
{
    const auto* bytes = static_cast<const uint8_t*>(inData.mData);
    mBank.mParams[GetParamId()].mBytes.assign(bytes, bytes + inData.mSize);
    mBank.mJournal.push_back(std::to_string(GetParamId()) + ":data " + std::to_string(inData.mSize));
    mBank.Tell(GetParamId(), this);
    if (inNotify && mOwner)
        mOwner->UpdateViewFromModel(GetParamId());
}

// A strict builder context over the bank, parameter names "p0" to "p9".
inline DUI::UIBuilderContext MakeContext(Bank& ioBank)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context = boundtest::MakeContext();
    context.mStrict = true;
    context.mGenerator = &ioBank;
    return context;
}

// The message of what the call throws without the location a CException appends; "no error".
template <typename Call>
std::string ErrorOf(Call&& inCall)
{
    try
    {
        inCall();
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        const std::size_t location = text.rfind("(Norvane::");
        return location == std::string::npos ? text : text.substr(0, location);
    }
    return "no error";
}

// The message of the CException that the build throws, without its location; "no error" when
// nothing is thrown.
inline std::string BuildError(const std::function<void()>& inBuild)
{
    try
    {
        inBuild();
    }
    catch (const Norvane::CException& inError)
    {
        const std::string text = inError.what();
        return text.substr(0, text.rfind('('));
    }
    return "no error";
}

} // namespace wiringtest

/*
 * Keeps two sets of values for a group of parameters and swaps or copies them on request. Create
 * works out which parameters take part, and the constructor sorts them by kind into two float maps
 * and one map of data blocks. InitAfterAllGUILoaded has to run before the sets mean anything,
 * since it reads the first values and makes both sets equal. From then on UpdateViewFromModel
 * keeps the live set current, while SwitchStates writes the reserve set to the parameters and
 * exchanges the two.
 */
#include "GUIActions/presets/ABComparison.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

constexpr const char* kLocation = "Norvane::JuceNorvaneLib::ABComparison::Create";
constexpr uint32_t kInternalBit = 0x80000000u;
// Far more parameters than any instrument has: a wrong last id cannot make the scan endless.
constexpr uint32_t kMaxScannedIds = 1u << 16;

// Keeps a size within the fixed buffers: 6000 bytes become 5120, 100 stay 100.
uint32_t BoundedSize(uint32_t inSize)
{
    return std::min(inSize, ABComparison::kDataBytes);
}

// Expects outBytes to be kDataBytes long already, because it is written but not resized. A view
// without data gives size 0 and leaves the bytes alone.
void CopyInto(std::vector<uint8_t>& outBytes, uint32_t& outSize, ParamDataView inData)
{
    outSize = inData.mData == nullptr ? 0 : BoundedSize(inData.mSize);
    if (outSize > 0)
        std::memcpy(outBytes.data(), inData.mData, outSize);
}

} // namespace

std::vector<int32_t> ABComparison::AdmittedParams(DUI::IParameterControllerGenerator* inGenerator,
                                                  int32_t inLastHostId, int32_t inLastInternalId)
{
    std::vector<int32_t> ids;
    if (inGenerator == nullptr)
        return ids;
    // The controller is created only to be asked about its parameter and is destroyed when the
    // lambda returns.
    const auto admit = [&](uint32_t inId) {
        const auto id = static_cast<int32_t>(inId);
        std::unique_ptr<IParameterController> controller = inGenerator->CreateParameterController(id, nullptr, nullptr);
        if (controller && controller->IsStored() && !controller->IsIgnoredOnLoad())
            ids.push_back(id);
    };
    // A negative last id skips this range; a last id of 2 admits from 0, 1 and 2.
    if (inLastHostId >= 0)
        for (uint32_t id = 0; id <= std::min<uint32_t>(static_cast<uint32_t>(inLastHostId), kMaxScannedIds); ++id)
            admit(id);
    const auto lastInternal = static_cast<uint32_t>(inLastInternalId);
    // Internal ids carry bit 31 and so are negative as int32_t, which is why the test uses the
    // unsigned value. A last id of 0x80000003 masks to 3 and scans 0x80000000 to 0x80000003.
    if ((lastInternal & kInternalBit) != 0)
        for (uint32_t index = 0; index <= std::min(lastInternal & ~kInternalBit, kMaxScannedIds); ++index)
            admit(kInternalBit | index);
    return ids;
}

ABComparison* ABComparison::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                   DUI::UIBuilderContext& ioContext)
{
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    const int32_t lastHost = parameters.FindParamName("LastVSTParam");
    const int32_t lastInternal = parameters.FindParamName("LastInternalParam");
    // The lookups give positions in mIds, so both are checked against its size before they index
    // it below.
    if (lastHost < 0 || lastInternal < 0 || static_cast<size_t>(lastHost) >= parameters.mIds.size() ||
        static_cast<size_t>(lastInternal) >= parameters.mIds.size())
        throw CException("[AB Comparison] last VST, last Internal, and preset loading params must be defined.",
                         kLocation, 0);
    const std::vector<int32_t> ids =
        AdmittedParams(ioContext.mGenerator, parameters.mIds[static_cast<size_t>(lastHost)],
                       parameters.mIds[static_cast<size_t>(lastInternal)]);
    return new ABComparison(inTitle, ioContext.mGenerator, ids);
}

ABComparison::ABComparison(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr), DUI::ISmartComponentListener(inTitle)
{
    // Logs a std::exception here, so that it does not travel on into whatever emitted the signal.
    const auto guarded = [](const std::function<void()>& inCall) {
        try
        {
            inCall();
        }
        catch (const std::exception& e)
        {
            NLOG("parameters", kLogError, "[AB Comparison] ", e.what());
        }
    };
    DUI::Slots::RegisterSlot<void()>("SwitchStates", std::function<void()>([this, guarded] { guarded([this] { SwitchStates(); }); }));
    DUI::Slots::RegisterSlot<void()>("DuplicateState",
                         std::function<void()>([this, guarded] { guarded([this] { DuplicateState(); }); }));
    DUI::Signals::RegisterSignal("StartSwitchingStates", &mStartSwitchingStates);
    DUI::Signals::RegisterSignal("PlayingState", &mPlayingState);
    // A parameter with a controller goes either into both float maps or into mData, and Capture
    // and SwitchStates rely on that split. The values set here only hold the place until
    // InitAfterAllGUILoaded captures the real ones.
    for (const DUI::ParamControllerEntry& entry : GetEntries())
    {
        if (!entry.mController)
            continue;
        if (entry.mController->IsData())
        {
            DataStates& states = mData[entry.mParamId];
            states.mCurrent.mSize = BoundedSize(entry.mController->GetData().mSize);
            states.mOther.mSize = states.mCurrent.mSize;
        }
        else
        {
            mCurrentValues[entry.mParamId] = 0.0f;
            mOtherValues[entry.mParamId] = entry.mController->GetDefaultValue();
        }
    }
}

// Undo steps hold weak pointers to mSelf. One that has it locked at this moment keeps the shared
// pointer alive, so the raw pointer inside is cleared as well and the step sees null.
ABComparison::~ABComparison()
{
    *mSelf = nullptr;
    ExpireSlotConnections();
}

void ABComparison::InitAfterAllGUILoaded(DUI::UIBuilder*)
{
    for (const auto& entry : mCurrentValues)
        Capture(entry.first);
    for (const auto& entry : mData)
        Capture(entry.first);
    DuplicateState(false);
    mPlayingState(0);
}

void ABComparison::Capture(int32_t inParamId)
{
    // A controller that answers with another id is passed over, so its value is not filed under
    // the wrong key.
    IParameterController* controller = GetParameterController(inParamId);
    if (controller == nullptr || controller->GetParamId() != inParamId)
        return;
    if (const auto value = mCurrentValues.find(inParamId); value != mCurrentValues.end())
        value->second = controller->GetValue();
    else if (const auto data = mData.find(inParamId); data != mData.end())
        CopyInto(data->second.mCurrent.mBytes, data->second.mCurrent.mSize, controller->GetData());
}

void ABComparison::UpdateViewFromModel(int32_t inParamId)
{
    // A write of the swap that came back here would spoil the live set before it is exchanged.
    // With live 0.2 and reserve 0.7, capturing the written 0.7 would leave 0.7 on both sides and
    // lose 0.2.
    if (mSwitching)
        return;
    Capture(inParamId);
}

void ABComparison::SwitchStates()
{
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    const bool record = undo != nullptr && undo->IsEnabled() && !undo->IsBusy();
    if (record)
    {
        const std::weak_ptr<ABComparison*> self = mSelf;
        // A swap is its own inverse, so the same lambda serves for both undo and redo.
        const auto again = [self] {
            if (const auto action = self.lock(); action && *action)
                (*action)->SwitchStates();
            return true;
        };
        undo->AddLambdaChange(again, again, "Switch A / B");
        // Switched off after the step is added, so that the step itself is recorded but the
        // parameter writes below are not.
        undo->SetEnabled(false);
    }
    mStartSwitchingStates(1);
    mSwitching = true;
    const DeclarativeUI::ScopedOutsideWrite outside;
    try
    {
        for (const auto& [id, other] : mOtherValues)
        {
            const auto current = mCurrentValues.find(id);
            const float live = current == mCurrentValues.end() ? 0.0f : current->second;
            // NaN on either side compares as equal: nothing to write.
            if (other < live || other > live)
                SetParamValue(id, other, true);
        }
        // Exchanged only after the loop, which still compares against the old live values.
        std::swap(mCurrentValues, mOtherValues);
        for (auto& [id, states] : mData)
        {
            SetParamData(id, {states.mOther.mBytes.data(), states.mOther.mSize}, true);
            std::swap(states.mCurrent, states.mOther);
        }
    }
    catch (...)
    {
        // The flag and the recording are restored before the exception goes on; otherwise
        // UpdateViewFromModel would ignore later changes and undo would stay off.
        mSwitching = false;
        if (record)
            undo->SetEnabled(true);
        throw;
    }
    mSwitching = false;
    mPlayingOther = !mPlayingOther;
    mStartSwitchingStates(0);
    if (record)
        undo->SetEnabled(true);
    mPlayingState(mPlayingOther ? 1 : 0);
}

// Copies the live set over the reserve set without writing to a parameter, so the sound does not
// change.
void ABComparison::DuplicateState(bool inRecord)
{
    IPresetManager::IUndoSystem* undo = inRecord ? GetUndoSystem() : nullptr;
    if (undo != nullptr && !undo->IsBusy())
    {
        // The reserve set is copied before it is overwritten, as undo has nothing else to restore
        // it from.
        std::map<int32_t, float> savedValues = mOtherValues;
        std::map<int32_t, Data> savedData;
        for (const auto& [id, states] : mData)
            savedData[id] = states.mOther;
        const std::weak_ptr<ABComparison*> self = mSelf;
        // The first lambda repeats the copy with the live values of that moment; the second puts
        // back the saved reserve set.
        undo->AddLambdaChange(
            [self] {
                if (const auto action = self.lock(); action && *action)
                    (*action)->DuplicateState();
                return true;
            },
            [self, savedValues, savedData] {
                const auto action = self.lock();
                if (!action || !*action)
                    return true;
                (*action)->mOtherValues = savedValues;
                for (const auto& [id, data] : savedData)
                    if (const auto found = (*action)->mData.find(id); found != (*action)->mData.end())
                        found->second.mOther = data;
                return true;
            },
            "Duplicate A / B");
    }
    mOtherValues = mCurrentValues;
    for (auto& entry : mData)
        entry.second.mOther = entry.second.mCurrent;
}

} // namespace Norvane::JuceNorvaneLib

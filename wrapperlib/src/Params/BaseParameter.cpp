#include "Params/BaseParameter.h"

#include "CLog.h"

#include <algorithm>

namespace Norvane::WrapperLib {

BaseParameter::BaseParameter(uint32_t inId, const std::string& inName, bool inIsDiscrete,
                             const std::vector<std::string>& inItemTexts, const std::string& inUnit,
                             const ParamValue& inValue, float inDefaultValue)
    : mId(inId)
    , mName(inName)
    , mIsDiscrete(inIsDiscrete)
    , mItemTexts(inItemTexts)
    , mUnit(inUnit)
    , mValue(inValue)
    , mDefaultValue(inDefaultValue)
{
}

BaseParameter::~BaseParameter() = default;

void BaseParameter::AddListener(IParamListener* inListener)
{
    mListeners.push_back(inListener);
}

bool BaseParameter::RemoveListener(IParamListener* inListener)
{
    auto found = std::find(mListeners.begin(), mListeners.end(), inListener);
    if (found == mListeners.end())
    {
        NLOG("internal", kLogWarning, "could not find listener to remove ", NLOG_LOCATION);
        return false;
    }
    mListeners.erase(found);
    return true;
}

void BaseParameter::NotifyListeners(uint32_t inOrigin)
{
    // The listeners present when the walk starts; the value is fetched anew for each of them.
    const std::vector<IParamListener*> listeners = mListeners;
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(mId, GetValue(), inOrigin);
}

void BaseParameter::NotifyListenersWith(const ParamValue& inValue, uint32_t inOrigin)
{
    const std::vector<IParamListener*> listeners = mListeners;
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(mId, &inValue, inOrigin);
}

void BaseParameter::RegisterListener(IParamListener* inListener)
{
    AddListener(inListener);
}

bool BaseParameter::UnregisterListener(IParamListener* inListener)
{
    return RemoveListener(inListener);
}

void BaseParameter::SetName(const std::string& inName)
{
    mName = inName;
}

void BaseParameter::SetUnit(const std::string& inUnit)
{
    mUnit = inUnit;
}

void BaseParameter::SetDefaultValue(float inDefaultValue)
{
    mDefaultValue = inDefaultValue;
}

void BaseParameter::SetValue(const ParamValue& inValue, uint32_t inOrigin)
{
    mValue = inValue;
    OnValueSet(inValue, inOrigin);
    NotifyListeners(inOrigin);
}

InternalParam::InternalParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
                             const ParamValue& inDefaultValue, const std::vector<std::string>& inItemTexts)
    : BaseParameter(inId, inName, inIsDiscrete, inItemTexts, inUnit, inDefaultValue,
                    inDefaultValue.IsFloat() ? inDefaultValue.GetFloat() : 0.0f)
{
}

void InternalParam::OnValueSet(const ParamValue&, uint32_t)
{
}

} // namespace Norvane::WrapperLib

#include "Params/BaseParameter.h"

#include "CLog.h"

#include <algorithm>
#include <mutex>

namespace Norvane::WrapperLib {

namespace {
// Listeners join and leave on the host's threads (initialise, a state, terminate) while the message
// thread tells them of changes: every listener list is read and changed under this one lock, held
// only to copy or edit a list, never while a listener runs.
std::mutex& ListenersMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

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
    const std::lock_guard<std::mutex> lock(ListenersMutex());
    mListeners.push_back(inListener);
}

bool BaseParameter::RemoveListener(IParamListener* inListener)
{
    {
        const std::lock_guard<std::mutex> lock(ListenersMutex());
        auto found = std::find(mListeners.begin(), mListeners.end(), inListener);
        if (found != mListeners.end())
        {
            mListeners.erase(found);
            return true;
        }
    }
    NLOG("internal", kLogWarning, "could not find listener to remove ", NLOG_LOCATION);
    return false;
}

std::vector<IParamListener*> BaseParameter::CopyListeners() const
{
    const std::lock_guard<std::mutex> lock(ListenersMutex());
    return mListeners;
}

void BaseParameter::NotifyListeners(uint32_t inOrigin)
{
    // The listeners present when the walk starts; the value is fetched anew for each of them.
    const std::vector<IParamListener*> listeners = CopyListeners();
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(mId, GetValue(), inOrigin);
}

void BaseParameter::NotifyListenersWith(const ParamValue& inValue, uint32_t inOrigin)
{
    const std::vector<IParamListener*> listeners = CopyListeners();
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

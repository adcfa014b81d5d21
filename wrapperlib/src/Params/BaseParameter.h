#pragma once

#include "Params/IParamListener.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// A live parameter object as the rest of the system sees it.
class ParamInterface
{
public:
    virtual ~ParamInterface() = default;

    virtual void AddListener(IParamListener* inListener) = 0;
    virtual bool RemoveListener(IParamListener* inListener) = 0;
    virtual const ParamValue* GetValue() = 0;
    virtual const std::string& GetName() const = 0;
    virtual uint32_t GetId() const = 0;
    virtual float GetDefaultValue() const = 0;
    virtual bool IsDiscrete() const = 0;
    virtual uint32_t GetNbItems() const = 0;
};

// The current value, default, name, unit and item texts of one parameter, and the listeners that
// hear of every change. Listeners are not owned and must remove themselves before they go away;
// a listener registered twice is told twice.
class BaseParameter : public ParamInterface
{
public:
    ~BaseParameter() override;

    void AddListener(IParamListener* inListener) override;
    // Removes the first entry equal to the listener; false (and a warning) when it is not registered.
    bool RemoveListener(IParamListener* inListener) override;
    const std::string& GetName() const override { return mName; }
    uint32_t GetId() const override { return mId; }
    float GetDefaultValue() const override { return mDefaultValue; }
    bool IsDiscrete() const override { return mIsDiscrete; }
    uint32_t GetNbItems() const override { return static_cast<uint32_t>(mItemTexts.size()); }

    // Tells every listener, in the order of registration, the current value and the origin.
    virtual void NotifyListeners(uint32_t inOrigin);
    // Forward to AddListener and RemoveListener through their virtual slots.
    virtual void RegisterListener(IParamListener* inListener);
    virtual bool UnregisterListener(IParamListener* inListener);
    virtual void OnValueSet(const ParamValue& inValue, uint32_t inOrigin) = 0;
    virtual void SetName(const std::string& inName);
    virtual void SetUnit(const std::string& inUnit);
    virtual void SetDefaultValue(float inDefaultValue);
    // The same walk as NotifyListeners, but every listener is given inValue: shows a value
    // without storing it.
    virtual void NotifyListenersWith(const ParamValue& inValue, uint32_t inOrigin);

    // The change entry point: the value is stored, OnValueSet runs, then the listeners are told.
    void SetValue(const ParamValue& inValue, uint32_t inOrigin);

    const std::vector<std::string>& GetItemTexts() const { return mItemTexts; }
    const std::string& GetUnit() const { return mUnit; }

protected:
    BaseParameter(uint32_t inId, const std::string& inName, bool inIsDiscrete,
                  const std::vector<std::string>& inItemTexts, const std::string& inUnit,
                  const ParamValue& inValue, float inDefaultValue);

    // The listeners registered now (taken under the listener lock).
    std::vector<IParamListener*> CopyListeners() const;

    uint32_t mId;
    std::string mName;
    bool mIsDiscrete;
    std::vector<IParamListener*> mListeners;
    std::vector<std::string> mItemTexts;
    std::string mUnit;
    ParamValue mValue;
    float mDefaultValue;
};

// A parameter that the host never sees: its value is a float or a data block.
class InternalParam : public BaseParameter
{
public:
    // The default value is the float of inDefaultValue for a float parameter and 0 for a data
    // parameter; the current value starts as a copy of inDefaultValue.
    InternalParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
                  const ParamValue& inDefaultValue, const std::vector<std::string>& inItemTexts);

    const ParamValue* GetValue() override { return &mValue; }
    void OnValueSet(const ParamValue& inValue, uint32_t inOrigin) override;
};

} // namespace Norvane::WrapperLib

#pragma once

#include "Params/IParamListener.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <memory>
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
    virtual std::string GetName() const = 0;
    virtual uint32_t GetId() const = 0;
    virtual float GetDefaultValue() const = 0;
    virtual bool IsDiscrete() const = 0;
    virtual uint32_t GetNbItems() const = 0;
};

// The name, unit and item texts of a parameter. Never changed once made: the parameter objects of
// every instance that show the same description share one record (SharedParamTexts), and a
// parameter that is renamed or given another unit makes a record of its own.
struct ParamTexts
{
    std::string mName;
    std::string mUnit;
    std::vector<std::string> mItemTexts;
};

// The process-wide record of the texts of the description at inKey (a descriptor's address): the
// record made before for that key while it still holds the same texts, else a new one, which
// becomes the key's record. Thread-safe; never called on the audio thread.
std::shared_ptr<const ParamTexts> SharedParamTexts(const void* inKey, const std::string& inName,
                                                   const std::string& inUnit,
                                                   const std::vector<std::string>& inItemTexts);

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
    // The name as it is now: any thread may read it while the message thread renames the parameter.
    std::string GetName() const override { return LoadTexts()->mName; }
    uint32_t GetId() const override { return mId; }
    float GetDefaultValue() const override { return mDefaultValue; }
    bool IsDiscrete() const override { return mIsDiscrete; }
    uint32_t GetNbItems() const override { return static_cast<uint32_t>(mFirstTexts->mItemTexts.size()); }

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

    // The item texts never change after construction: any thread may read them.
    const std::vector<std::string>& GetItemTexts() const { return mFirstTexts->mItemTexts; }
    std::string GetUnit() const { return LoadTexts()->mUnit; }
    // The texts as they are now, kept alive for the caller: safe beside a rename on another thread.
    std::shared_ptr<const ParamTexts> LoadTexts() const;

protected:
    BaseParameter(uint32_t inId, std::shared_ptr<const ParamTexts> inTexts, bool inIsDiscrete,
                  const ParamValue& inValue, float inDefaultValue);

    uint32_t mId;
    bool mIsDiscrete;
    // Made with the first listener: most parameters never have one, and an instance holds
    // thousands of parameters.
    std::unique_ptr<std::vector<IParamListener*>> mListeners;
    ParamValue mValue;
    float mDefaultValue;

private:
    // Replaces the texts with a copy that differs by the change.
    template <typename Change>
    void ChangeTexts(Change inChange);

    std::shared_ptr<const ParamTexts> mTexts;
    // The record the parameter was made with, kept for its item texts: a rename replaces mTexts
    // while the host's thread may be reading the items.
    const std::shared_ptr<const ParamTexts> mFirstTexts;
};

// A parameter that the host never sees: its value is a float or a data block.
class InternalParam : public BaseParameter
{
public:
    // The default value is the float of inDefaultValue for a float parameter and 0 for a data
    // parameter; the current value starts as a copy of inDefaultValue.
    InternalParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
                  const ParamValue& inDefaultValue, const std::vector<std::string>& inItemTexts);
    // Shows the texts of a shared record (SharedParamTexts).
    InternalParam(uint32_t inId, bool inIsDiscrete, std::shared_ptr<const ParamTexts> inTexts,
                  const ParamValue& inDefaultValue);

    const ParamValue* GetValue() override { return &mValue; }
    void OnValueSet(const ParamValue& inValue, uint32_t inOrigin) override;
};

} // namespace Norvane::WrapperLib

#pragma once

#include "Params/BaseParameter.h"

#include "math/mapping/Mapping.h"

#include <base/source/fobject.h>
#include "vst3/AtomicRefCount.h"
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

// A parameter that the host sees (normalized value, title, units, step count) and a parameter
// object with listeners. Converts between normalized values, plain values and display texts
// through its value mapping or its item texts.
//
// An instance holds thousands of these, so each keeps only what can differ from one instance to
// the next (value, default, flags, mapping); its name, unit and item texts are a record shared by
// every instance (SharedParamTexts), and the host's UTF-16 view of them is made when asked for.
class VstParam : public Steinberg::FObject, public BaseParameter
{
public:
    // The title and short title are the name (UTF-16, at most 127 characters); the step count is
    // the number of item texts - 1 (at least 0); the normalized value starts at the default
    // clamped to [0, 1], and that is also the default the host is given (GetDefaultValue keeps the
    // default as passed). A unit text beginning with "s-ms" shows "s" to the host, one beginning
    // with "ms-s" shows "ms"; GetUnit keeps the text as given.
    VstParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
             float inDefaultValue, int32_t inVstFlags, const std::vector<std::string>& inItemTexts,
             int32_t inUnitId, const ::Norvane::MappingTools::Mapping& inMapping);
    // The same with the name, unit and item texts of a shared record.
    VstParam(uint32_t inId, bool inIsDiscrete, std::shared_ptr<const ParamTexts> inTexts, float inDefaultValue,
             int32_t inVstFlags, int32_t inUnitId, const ::Norvane::MappingTools::Mapping& inMapping);
    ~VstParam() override;

    // What the host is told of the parameter.
    Steinberg::Vst::ParameterInfo getInfo() const;
    Steinberg::int32 GetFlags() const { return mFlags.load(std::memory_order_relaxed); }
    void SetFlags(Steinberg::int32 inFlags) { mFlags.store(inFlags, std::memory_order_relaxed); }
    // The display precision the host's generic views are given.
    Steinberg::int32 getPrecision() const { return 4; }

    Steinberg::Vst::ParamValue getNormalized() const { return mNormalized.load(std::memory_order_relaxed); }
    // Stores the value limited to [0, 1]; when it changes, the object's dependents hear of it
    // (the SDK's change notification). True when it changed.
    bool setNormalized(Steinberg::Vst::ParamValue inValue);

    // The parameter's normalized value, as a float.
    const ParamValue* GetValue() override;
    // Origins 0 and 1 store the value directly, without informing the object's dependents; every
    // other origin goes through setNormalized. Either way the stored value lies in [0, 1]; a value
    // that is not a number leaves it unchanged.
    void OnValueSet(const ParamValue& inValue, uint32_t inOrigin) override;
    // The host reads the new default with the parameter's info, and a new name or unit (SetName,
    // SetUnit) as its title and units.
    void SetDefaultValue(float inDefaultValue) override;

    void toString(Steinberg::Vst::ParamValue inValueNormalized, Steinberg::Vst::String128 outString) const;
    bool fromString(const Steinberg::Vst::TChar* inString, Steinberg::Vst::ParamValue& outValueNormalized) const;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue inValueNormalized) const;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue inPlainValue) const;

    const ::Norvane::MappingTools::Mapping& GetMapping() const { return mMapping; }
    void SetMapping(const ::Norvane::MappingTools::Mapping& inMapping) { mMapping = inMapping; }

    // Host edits are stored at once on the host's thread and reach the listeners later, on the
    // message thread. Each stored host edit and every change from elsewhere makes a new revision;
    // a delivery whose revision is no longer the latest is out of date.
    // StoreHostEdit stores the value and answers its revision (any thread).
    uint32_t StoreHostEdit(double inValue);
    uint32_t GetRevision() const { return mRevision.load(); }
    // Puts the latest host edit's value back, after an older delivery wrote over it.
    void RestoreLatestHostEdit() { mNormalized.store(mLatestHostEdit.load(), std::memory_order_relaxed); }

    // A host edit's delivery under way (message thread): while it runs, its value is not written
    // over a host edit stored after its revision, which a host may read back at any moment.
    class HostEditDelivery
    {
    public:
        HostEditDelivery(VstParam& inParam, uint32_t inRevision)
            : mParam(inParam), mPrevious(inParam.mDeliveredRevision)
        {
            inParam.mDeliveredRevision = inRevision;
        }
        ~HostEditDelivery() { mParam.mDeliveredRevision = mPrevious; }
        HostEditDelivery(const HostEditDelivery&) = delete;
        HostEditDelivery& operator=(const HostEditDelivery&) = delete;

    private:
        VstParam& mParam;
        const uint32_t mPrevious;
    };

    OBJ_METHODS(VstParam, Steinberg::FObject)

    // A parameter is referred to from several threads at once: every change passes it through the
    // SDK's update handler on the thread that made it, while the host's and the message thread hold
    // it too.
    NORVANE_ATOMIC_REFCOUNT_METHODS

private:
    // The 4-byte members together, so that no padding sits between them.
    ::Norvane::MappingTools::Mapping mMapping;
    std::atomic<double> mNormalized{0.0};
    std::atomic<double> mLatestHostEdit{0.0};
    std::atomic<uint32_t> mRevision{0};
    // The revision of the host edit being delivered, 0 when none is (message thread only).
    uint32_t mDeliveredRevision = 0;
    std::atomic<Steinberg::int32> mFlags{0};
    int32_t mUnitId;
    // Always a float's value (the default as given, or that default held to [0, 1]).
    std::atomic<float> mDefaultNormalized{0.0f};
};

} // namespace Norvane::WrapperLib

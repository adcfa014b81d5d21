#pragma once

#include "Params/BaseParameter.h"

#include "math/mapping/Mapping.h"

#include <public.sdk/source/vst/vstparameters.h>

#include <atomic>
#include <cstdint>

namespace Norvane::WrapperLib {

// A parameter that the host sees: at the same time a VST3 SDK parameter (normalized value, title,
// units, step count) and a parameter object with listeners. Converts between normalized values,
// plain values and display texts through its value mapping or its item texts.
class VstParam : public Steinberg::Vst::Parameter, public BaseParameter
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
    ~VstParam() override;

    // The SDK parameter's normalized value, as a float.
    const ParamValue* GetValue() override;
    // Origins 0 and 1 store the value directly, without informing the SDK's dependents; every
    // other origin goes through setNormalized. Either way the stored value lies in [0, 1]; a value
    // that is not a number leaves it unchanged.
    void OnValueSet(const ParamValue& inValue, uint32_t inOrigin) override;
    void SetName(const std::string& inName) override;
    // Also the units shown to the host.
    void SetUnit(const std::string& inUnit) override;
    // The host reads the new default with the parameter's info.
    void SetDefaultValue(float inDefaultValue) override;

    void toString(Steinberg::Vst::ParamValue inValueNormalized, Steinberg::Vst::String128 outString) const override;
    bool fromString(const Steinberg::Vst::TChar* inString, Steinberg::Vst::ParamValue& outValueNormalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue inValueNormalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue inPlainValue) const override;

    const ::Norvane::MappingTools::Mapping& GetMapping() const { return mMapping; }
    void SetMapping(const ::Norvane::MappingTools::Mapping& inMapping) { mMapping = inMapping; }

    // Host edits are stored at once on the host's thread and reach the listeners later, on the
    // message thread. Each stored host edit and every change from elsewhere makes a new revision;
    // a delivery whose revision is no longer the latest is out of date.
    // StoreHostEdit stores the value and answers its revision (any thread).
    uint32_t StoreHostEdit(double inValue);
    uint32_t GetRevision() const { return mRevision.load(); }
    // Puts the latest host edit's value back, after an older delivery wrote over it.
    void RestoreLatestHostEdit() { valueNormalized = mLatestHostEdit.load(); }

    OBJ_METHODS(VstParam, Steinberg::Vst::Parameter)

private:
    ::Norvane::MappingTools::Mapping mMapping;
    std::atomic<uint32_t> mRevision{0};
    std::atomic<double> mLatestHostEdit{0.0};
};

} // namespace Norvane::WrapperLib

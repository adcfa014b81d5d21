#pragma once

#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Steinberg {
class FUnknown;
}

namespace Norvane::WrapperLib {

// Parameters with reserved names, looked up in each slot; the index of a name is its position.
constexpr size_t kNbReservedParamNames = 46;
constexpr size_t kNbReservedControlParamNames = 17;
constexpr size_t kNbReservedStateParamNames = 8;
constexpr size_t kNbLinkedSlotParamNames = 14;
extern const std::array<const char*, kNbReservedParamNames> kReservedParamNames;
extern const std::array<const char*, kNbReservedControlParamNames> kReservedControlParamNames;
extern const std::array<const char*, kNbReservedStateParamNames> kReservedStateParamNames;
// The VST3 MIDI-controller parameters, whose changes in slot 0 follow into slots 1 and 2.
extern const std::array<const char*, kNbLinkedSlotParamNames> kLinkedSlotParamNames;

// The identifier entry of a table that holds none.
constexpr uint32_t kNoParamId = static_cast<uint32_t>(-1);

// The value of the state-synchronisation parameter for a loading state: 1 to 4 give 0.1 to 0.4,
// 5 gives 1, anything else 0.
float LoadingStateToParamValue(int32_t inLoadingState);

// The common base of the audio component and the edit controller: reads and writes parameters by
// identifier whichever kind they are, owns the descriptor view, caches the identifiers of the
// reserved parameters of each slot and resolves which parameters of slots 1 and 2 follow a change
// made in slot 0. Their preset half (initial preset, host state) is JuceNorvaneLib's PresetStateHolder.
class IParametersModifier
{
public:
    IParametersModifier();
    virtual ~IParametersModifier();

    virtual float GetVstParameterValue(uint32_t inParamId) = 0;
    virtual bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) = 0;
    // The bytes of an internal parameter's value; size 0 and null when there is no such parameter.
    virtual void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) = 0;
    virtual bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) = 0;

    // The float of an internal parameter whose value is a 4-byte float; false (outValue untouched)
    // for any other. The audio component answers it without waiting or allocating, for float
    // values only, so the audio thread reads internal floats through it (or GetParamValue).
    virtual bool GetInternalFloatValue(uint32_t inParamId, float& outValue);
    // A VST value, or an internal value that is a 4-byte float; -1 for any other internal value.
    float GetParamValue(uint32_t inParamId);
    // A copy of the stored bytes of an internal parameter as a text (no terminator expected); false
    // when the parameter holds no data. Not for the audio thread.
    virtual bool GetInternalStringValue(uint32_t inParamId, std::string& outValue);
    // Writes with origin 2; an internal parameter receives the float's 4 bytes.
    void SetParamValue(uint32_t inParamId, float inValue);

    // Refreshes the slot's rows of the three reserved tables from the slot's names.
    void InitReservedParamIds(uint32_t inSlotId);
    // False when the slot is above 2 or the index beyond its list (outParamId untouched); otherwise
    // writes the cached identifier and answers whether the slot has that parameter.
    bool GetReservedParamId(uint32_t inNameIndex, uint32_t& outParamId, uint32_t inSlotId) const;
    bool GetReservedControlParamId(uint32_t inNameIndex, uint32_t& outParamId, uint32_t inSlotId) const;
    bool GetReservedStateParamId(uint32_t inNameIndex, uint32_t& outParamId, uint32_t inSlotId) const;

    // Whether an identifier (as a MIDI config holds it) names an existing parameter that MIDI
    // controllers may be assigned to (a MIDI-CC helper is none).
    bool IsMidiAssignableParam(int32_t inParamId) const;

    // For slots 1 and 2: which parameter of the slot follows each VST3 MIDI-controller parameter of
    // slot 0, from the slot's own names or else from the MIDI assignments of the instrument folder.
    void LoadMidiPreferences(uint32_t inSlotId, const std::string& inInstrumentFolder);
    // The identifiers of slots 1 and 2 to which a change of this slot-0 parameter is copied. Makes
    // no allocation when outParamIds has room for two entries, so the audio thread may call it.
    void CollectLinkedSlotParams(uint32_t inParamId, std::vector<uint32_t>& outParamIds);

    // The name the host gives through IHostApplication, as UTF-8; empty when it gives none.
    static std::string GetHostName(Steinberg::FUnknown* inHostContext);
    // Whether the host is the maker's own stand-alone application.
    static bool IsStandaloneHost(Steinberg::FUnknown* inHostContext);

    // Adds the search folders of the instruments a multi-instrument host offers; nothing for any
    // other product.
    void SetUpHostProductFolders();

    // Stores the preview flag; OnPreviewModeChanged runs when it changes, OnPreviewModeOn whenever
    // it is set on.
    void SetPreviewMode(bool inOn);
    bool IsPreviewMode() const { return mPreviewMode; }

    InstrumentParamDescProxy& GetDescProxy() { return mDescProxy; }
    const InstrumentParamDescProxy& GetDescProxy() const { return mDescProxy; }

protected:
    virtual void OnPreviewModeChanged(bool /*inOn*/) {}
    virtual void OnPreviewModeOn() {}

    template <size_t N>
    using IdTable = std::array<std::array<uint32_t, N>, kNbSlots>;

    IdTable<kNbReservedParamNames> mReservedParamIds;
    IdTable<kNbReservedControlParamNames> mReservedControlParamIds;
    IdTable<kNbReservedStateParamNames> mReservedStateParamIds;
    IdTable<kNbLinkedSlotParamNames> mLinkedSlotParamIds;
    InstrumentParamDescProxy mDescProxy;
    // Set by initialize once the side is ready, cleared first by terminate; read by other threads.
    std::atomic<bool> mIsInitialized{false};
    std::atomic<bool> mIsTerminating{false};
    bool mPreviewMode = false;

private:
    // Slot 0's "SlotTransfer<i>_<name>" switches, by target slot and linked name, so that
    // CollectLinkedSlotParams needs no name building.
    void RefreshSlotTransferIds();

    IdTable<kNbLinkedSlotParamNames> mSlotTransferParamIds;
};

} // namespace Norvane::WrapperLib

#pragma once

#include "Params/ParamIds.h"
#include "Params/VstParam.h"

#include <pluginterfaces/base/smartpointer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The MIDI-CC helper parameters of one slot without an object each. The 2,080 helpers differ only
// in their identifier, their name (made by rule from their place) and their value, so the table
// keeps one value per helper and answers everything else from a single prototype object made from
// the first helper's description; a helper's answers are those an object of its own would give.
//
// A helper that some part of the plug-in needs as an object (a listener, a rename) is given one on
// demand (MakeObject), seeded with the table's value; from then on that object answers for it.
//
// Threads: values are atomics, read and written from any thread without a lock. A value written
// to the table while the helper's object is being made reaches the object too: writes go to the
// table first, then to the object if there is one, and a new object takes the table's value again
// once published. Reset runs on the thread that builds the slot; the prototypes and objects it
// replaces stay alive until the table goes, since a host thread may still be reading one.
class MidiCCHelperTable
{
public:
    static constexpr uint32_t kNone = ~0u;

    MidiCCHelperTable() = default;
    ~MidiCCHelperTable();
    MidiCCHelperTable(const MidiCCHelperTable&) = delete;
    MidiCCHelperTable& operator=(const MidiCCHelperTable&) = delete;

    // Starts over: the slot's helpers begin at VST index inFirstIndex (kNone: the slot has none) and
    // answer as inPrototype does, each at the prototype's starting value. Objects given before no
    // longer answer.
    void Reset(uint32_t inSlotId, uint32_t inFirstIndex, Steinberg::IPtr<VstParam> inPrototype);

    uint32_t GetFirstIndex() const { return mFirstIndex.load(std::memory_order_acquire); }
    // Whether the VST index is one of the table's helpers.
    bool Contains(uint32_t inIndex) const;
    // The helper's object, null while it has none (or the index is no helper).
    VstParam* FindObject(uint32_t inIndex) const;
    // The helper's object, made now when it has none: the object it would have had from the start
    // (the prototype's description under the helper's identifier and name), holding the helper's
    // value. Two threads asking at once get the same object. inTextsKey keys the shared texts
    // record (SharedParamTexts), the helper's descriptor. Null when the index is no helper.
    VstParam* MakeObject(uint32_t inIndex, const void* inTextsKey);
    // How many helpers have an object.
    size_t CountObjects() const;

    // The answers for a helper without an object; the index must be one of the table's.

    // What converts the values and texts of every helper (all helpers convert alike).
    const VstParam& GetPrototype() const { return *mPrototype.load(std::memory_order_acquire); }
    std::string GetName(uint32_t inIndex) const;
    Steinberg::Vst::ParameterInfo GetInfo(uint32_t inIndex) const;
    double GetNormalized(uint32_t inIndex) const;
    // As VstParam::setNormalized (without a change notification: a helper without an object has
    // no dependents); true when the value changed. An object made meanwhile is given the value too.
    bool SetNormalized(uint32_t inIndex, double inValue);
    // As VstParam::OnValueSet: a value given by the plug-in with its origin (an object made
    // meanwhile is given it too).
    void ApplyValue(uint32_t inIndex, float inValue, uint32_t inOrigin);

private:
    struct Record
    {
        std::atomic<double> mNormalized{0.0};
        std::atomic<VstParam*> mObject{nullptr}; // holds a reference while set

        // The table's records are written through at once when made: their pages are brought in
        // by one request rather than a fault each.
        static void* operator new[](size_t inBytes);
        static void operator delete[](void* inBlock) noexcept;
    };

    uint32_t mSlotId = 0;
    std::atomic<uint32_t> mFirstIndex{kNone};
    std::atomic<const VstParam*> mPrototype{nullptr};
    // Made with the first helpers and kept until the table goes.
    std::unique_ptr<Record[]> mRecords;
    // Prototypes and objects that no longer answer, kept alive for readers still holding them.
    std::vector<Steinberg::IPtr<VstParam>> mRetired;
};

} // namespace Norvane::WrapperLib

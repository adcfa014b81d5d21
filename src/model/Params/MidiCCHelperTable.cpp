/*
 * Answers for a run of helper parameters from one record each, a value and an optional object, and
 * takes the rest from the prototype. Reset publishes a run, and MakeObject attaches an object to a
 * record on demand. Writers store in the table and then look for the object, while MakeObject
 * publishes the object and then rereads the table, so at least one side sees the other. Records
 * are found by VST index minus first index; methods that do not call Contains rely on the caller
 * for a valid index.
 */
#include "Params/MidiCCHelperTable.h"

#include "Params/MidiCCHelperNames.h"
#include "ZeroPageArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::WrapperLib {

void* MidiCCHelperTable::Record::operator new[](size_t inBytes)
{
    void* block = ::operator new[](inBytes);
    Norvane::PopulateWritablePages(block, inBytes);
    return block;
}

void MidiCCHelperTable::Record::operator delete[](void* inBlock) noexcept
{
    ::operator delete[](inBlock);
}

MidiCCHelperTable::~MidiCCHelperTable()
{
    // Each record gives back the one reference it holds; mRetired releases its own through its
    // smart pointers.
    if (mRecords)
        for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
            if (VstParam* object = mRecords[offset].mObject.exchange(nullptr))
                object->release();
}

void MidiCCHelperTable::Reset(uint32_t inSlotId, uint32_t inFirstIndex, Steinberg::IPtr<VstParam> inPrototype)
{
    // Withdrawing the run first makes Contains answer false while the records are emptied and
    // refilled.
    mFirstIndex.store(kNone, std::memory_order_release);
    mSlotId = inSlotId;
    // The record's reference moves into mRetired, as owned takes it over without adding one, so a
    // pointer handed out earlier stays valid.
    if (mRecords)
        for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
            if (VstParam* object = mRecords[offset].mObject.exchange(nullptr))
                mRetired.push_back(Steinberg::owned(object));
    if (inFirstIndex == kNone || !inPrototype)
        return;
    // The records are reused by later runs, so a reader's access to the array never meets a freed
    // block while the table lives.
    if (!mRecords)
        mRecords = std::make_unique<Record[]>(kNbMIDICCHelperParams);
    const double start = inPrototype->getNormalized();
    for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
        mRecords[offset].mNormalized.store(start, std::memory_order_relaxed);
    mPrototype.store(inPrototype.get(), std::memory_order_release);
    // mPrototype is a raw pointer, so this list also owns the prototype in use. The move empties
    // inPrototype and has to follow the get() above.
    mRetired.push_back(std::move(inPrototype));
    // Stored last, with release: a reader that gets this index from GetFirstIndex also sees the
    // records, starting values and prototype written before it.
    mFirstIndex.store(inFirstIndex, std::memory_order_release);
}

bool MidiCCHelperTable::Contains(uint32_t inIndex) const
{
    const uint32_t first = GetFirstIndex();
    return first != kNone && IsMIDICCHelperParam(first, inIndex);
}

VstParam* MidiCCHelperTable::FindObject(uint32_t inIndex) const
{
    if (!Contains(inIndex))
        return nullptr;
    return mRecords[inIndex - GetFirstIndex()].mObject.load(std::memory_order_acquire);
}

VstParam* MidiCCHelperTable::MakeObject(uint32_t inIndex, const void* inTextsKey)
{
    if (!Contains(inIndex))
        return nullptr;
    Record& record = mRecords[inIndex - GetFirstIndex()];
    if (VstParam* object = record.mObject.load(std::memory_order_acquire))
        return object;
    const VstParam& prototype = GetPrototype();
    const std::shared_ptr<const ParamTexts> texts = prototype.LoadTexts();
    Steinberg::IPtr<VstParam> made = Steinberg::owned(new VstParam(
        MakeParamId(mSlotId, inIndex), prototype.IsDiscrete(),
        SharedParamTexts(inTextsKey, GetName(inIndex), texts->mUnit, prototype.GetItemTexts()),
        prototype.GetDefaultValue(), prototype.GetFlags(), prototype.getInfo().unitId, prototype.GetMapping()));
    // Seeded before publication, so a thread that finds the object at once does not read the
    // default in place of the helper's value.
    made->setNormalized(record.mNormalized.load(std::memory_order_relaxed));
    VstParam* expected = nullptr;
    if (!record.mObject.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return expected; // another thread's object came first; this one was never shared
    // The record holds a reference of its own from now on.
    made->addRef();
    // A write that reached the table between the seed and the publication missed the object, and
    // a write from now on reaches both (table first): take the table's value until it holds still.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // If the seed was 0.2 and another thread wrote 0.7 before the publication, this load gives
    // 0.7, the object takes it, and an equal second read ends the loop.
    for (double value = record.mNormalized.load(std::memory_order_seq_cst);;)
    {
        made->setNormalized(value);
        const double now = record.mNormalized.load(std::memory_order_seq_cst);
        // Compared as bytes because a NaN, which the clamp in SetNormalized keeps, never equals
        // itself under == and would hold the loop forever.
        if (std::memcmp(&now, &value, sizeof value) == 0)
            break;
        value = now;
    }
    return made.get();
}

size_t MidiCCHelperTable::CountObjects() const
{
    if (!mRecords || GetFirstIndex() == kNone)
        return 0;
    size_t count = 0;
    for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
        if (mRecords[offset].mObject.load(std::memory_order_acquire))
            ++count;
    return count;
}

std::string MidiCCHelperTable::GetName(uint32_t inIndex) const
{
    // With a first index of 500, index 631 is offset 131: channel 131 / 130 + 1 = 2, controller
    // 131 % 130 = 1, so "MIDI CC helper 1 [2]".
    const uint32_t offset = inIndex - GetFirstIndex();
    return MakeMIDICCHelperName(offset / kNbMidiCCPerChannel + 1, offset % kNbMidiCCPerChannel);
}

Steinberg::Vst::ParameterInfo MidiCCHelperTable::GetInfo(uint32_t inIndex) const
{
    Steinberg::Vst::ParameterInfo info = GetPrototype().getInfo();
    info.id = MakeParamId(mSlotId, inIndex);
    // A helper's name is short 7-bit text.
    const std::string name = GetName(inIndex);
    for (size_t i = 0; i < name.size(); ++i)
        info.title[i] = info.shortTitle[i] = static_cast<Steinberg::Vst::TChar>(name[i]);
    // The copied titles still hold the prototype's text, whose tail would show after a shorter
    // name. The longest name has 23 characters, well within the 128 of a title.
    std::fill(std::begin(info.title) + static_cast<std::ptrdiff_t>(name.size()), std::end(info.title), 0);
    std::fill(std::begin(info.shortTitle) + static_cast<std::ptrdiff_t>(name.size()), std::end(info.shortTitle), 0);
    return info;
}

double MidiCCHelperTable::GetNormalized(uint32_t inIndex) const
{
    return mRecords[inIndex - GetFirstIndex()].mNormalized.load(std::memory_order_relaxed);
}

bool MidiCCHelperTable::SetNormalized(uint32_t inIndex, double inValue)
{
    const double value = inValue > 1.0 ? 1.0 : inValue < 0.0 ? 0.0 : inValue;
    Record& record = mRecords[inIndex - GetFirstIndex()];
    const bool changed = !(value == record.mNormalized.load(std::memory_order_relaxed));
    if (changed)
        record.mNormalized.store(value, std::memory_order_seq_cst);
    // The helper's object, if it has one (or one made meanwhile, which may have taken the value
    // from before this write), is given the value and answers.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The object is given the value even when the table already held it, and its answer replaces
    // the table's.
    if (VstParam* object = record.mObject.load(std::memory_order_seq_cst))
        return object->setNormalized(value);
    return changed;
}

void MidiCCHelperTable::ApplyValue(uint32_t inIndex, float inValue, uint32_t inOrigin)
{
    const double value = inValue;
    if (std::isnan(value))
        return;
    // For origins 0 and 1 the table keeps the clamped value while the object gets the float as
    // given: 1.2 is stored as 1.0 and passed on as 1.2. Other origins go through SetNormalized,
    // whose result is dropped.
    if (inOrigin == 0 || inOrigin == 1)
    {
        Record& record = mRecords[inIndex - GetFirstIndex()];
        const double held = std::clamp(value, 0.0, 1.0);
        record.mNormalized.store(held, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (VstParam* object = record.mObject.load(std::memory_order_seq_cst))
            object->OnValueSet(ParamValue(inValue), inOrigin);
    }
    else
        SetNormalized(inIndex, value);
}

} // namespace Norvane::WrapperLib

/*
 * Keeps a slot's values in two parallel arrays: the ParamValue at an index tells whether it is a
 * float, and the atomic at the same index holds the number that is read and written. Init fills
 * both from the descriptors' defaults. Before that, and after Reset, the float accessors refuse
 * every index.
 */
#include "Params/InternalParamValues.h"

#include "Params/ParamDescriptor.h"

namespace Norvane::WrapperLib {

static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free,
              "an atomic float holds exactly the float's 4 bytes");

void InternalParamValues::Reset()
{
    mInitialized = false;
    mValues.clear();
    mValues.shrink_to_fit();
    mFloats.reset();
}

void InternalParamValues::Init(const std::vector<ParamDescriptor>& inDescriptors)
{
    std::vector<ParamValue> values;
    values.reserve(inDescriptors.size());
    for (const ParamDescriptor& descriptor : inDescriptors)
        values.push_back(descriptor.mDefaultValue);
    // An empty list still gets one element, so mFloats is never null after Init. A data value's
    // entry stays 0 and unread, as the accessors check the type first.
    std::unique_ptr<std::atomic<float>[]> floats(new std::atomic<float>[values.size() > 0 ? values.size() : 1]);
    for (size_t index = 0; index < values.size(); ++index)
        floats[index].store(values[index].IsFloat() ? values[index].GetFloat() : 0.0f, std::memory_order_relaxed);
    // Both arrays are complete before they replace the old ones, so an allocation that throws
    // leaves the record as it was.
    mValues.swap(values);
    mFloats = std::move(floats);
    mInitialized = true;
}

bool InternalParamValues::GetFloat(size_t inIndex, float& outValue) const
{
    if (inIndex >= mValues.size() || !mValues[inIndex].IsFloat())
        return false;
    outValue = mFloats[inIndex].load(std::memory_order_relaxed);
    return true;
}

bool InternalParamValues::SetFloat(size_t inIndex, float inValue)
{
    if (inIndex >= mValues.size() || !mValues[inIndex].IsFloat())
        return false;
    mFloats[inIndex].store(inValue, std::memory_order_relaxed);
    return true;
}

const void* InternalParamValues::GetFloatAddress(size_t inIndex) const
{
    if (inIndex >= mValues.size() || !mValues[inIndex].IsFloat())
        return nullptr;
    return &mFloats[inIndex];
}

} // namespace Norvane::WrapperLib

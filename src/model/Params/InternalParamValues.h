#pragma once

#include "Params/ParamValue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvane::WrapperLib {

struct ParamDescriptor;

// The audio component's current values of one slot's internal parameters: one ParamValue per
// internal descriptor, in index order, each of its descriptor's type and size.
//
// Threads: a float value lives in an atomic float of its own, which any thread (the audio thread
// among them) reads and writes without waiting. The bytes of a data value are kept in its
// ParamValue and belong to the host's threads only; its owner serialises them. A stored data value
// keeps its buffer when it is set again, and a float's atomic stays where it is, so pointers handed
// out stay valid until the record is rebuilt (Reset, Init), which happens only while the slot does
// not process.
class InternalParamValues
{
public:
    InternalParamValues() = default;
    InternalParamValues(InternalParamValues&&) noexcept = default;
    InternalParamValues& operator=(InternalParamValues&&) noexcept = default;

    bool IsInitialized() const { return mInitialized; }

    // Not initialised, every value destroyed.
    void Reset();
    // One copy of each descriptor's default value, then initialised.
    void Init(const std::vector<ParamDescriptor>& inDescriptors);

    size_t GetSize() const { return mValues.size(); }
    // The value at an index, null past the end. The float of a float value is read and written
    // with GetFloat and SetFloat, never through the ParamValue.
    ParamValue* Get(size_t inIndex) { return inIndex < mValues.size() ? &mValues[inIndex] : nullptr; }
    const ParamValue* Get(size_t inIndex) const { return inIndex < mValues.size() ? &mValues[inIndex] : nullptr; }

    // The float of a float value; false (outValue untouched) past the end or for a data value.
    // Never waits, never allocates.
    bool GetFloat(size_t inIndex, float& outValue) const;
    // Sets the float of a float value; false past the end or for a data value. Never waits, never
    // allocates.
    bool SetFloat(size_t inIndex, float inValue);
    // The 4 bytes of a float value where they are stored (read them with GetFloat while other
    // threads may write); null past the end or for a data value.
    const void* GetFloatAddress(size_t inIndex) const;

private:
    std::vector<ParamValue> mValues;
    std::unique_ptr<std::atomic<float>[]> mFloats;
    bool mInitialized = false;
};

} // namespace Norvane::WrapperLib

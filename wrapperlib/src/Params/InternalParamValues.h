#pragma once

#include "Params/ParamValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvane::WrapperLib {

struct ParamDescriptor;

// The audio component's current values of one slot's internal parameters: one ParamValue per
// internal descriptor, in index order, each of its descriptor's type and size. A stored value keeps
// its buffer when it is set again, so pointers handed out stay valid until the record is rebuilt.
class InternalParamValues
{
public:
    bool IsInitialized() const { return mInitialized; }

    // Not initialised, every value destroyed.
    void Reset();
    // One copy of each descriptor's default value, then initialised.
    void Init(const std::vector<ParamDescriptor>& inDescriptors);

    size_t GetSize() const { return mValues.size(); }
    // The value at an index, null past the end.
    ParamValue* Get(size_t inIndex) { return inIndex < mValues.size() ? &mValues[inIndex] : nullptr; }
    const ParamValue* Get(size_t inIndex) const { return inIndex < mValues.size() ? &mValues[inIndex] : nullptr; }

private:
    std::vector<ParamValue> mValues;
    bool mInitialized = false;
};

} // namespace Norvane::WrapperLib

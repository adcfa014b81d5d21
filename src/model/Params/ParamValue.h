#pragma once

#include "Engine/ProcessorInterface.h"

#include <cstddef>
#include <cstdint>

namespace Norvane::WrapperLib {

// The value of one parameter: a 32-bit float, or a block of bytes of a declared size. Values of up
// to 8 bytes live inline; larger blocks live in an owned heap buffer that is kept across updates
// while the new size is at most its capacity and at least half of it.
class ParamValue
{
public:
    ParamValue(float inValue = 0.0f);
    ParamValue(const ParamValue& inOther);
    // Takes the other's heap buffer, if any; the other keeps its type and size, without a buffer
    // (as after FreeData). Lists of values and of descriptors then grow without copying them.
    ParamValue(ParamValue&& inOther) noexcept;
    virtual ~ParamValue();

    ParamValue& operator=(const ParamValue& inOther);
    bool operator==(const ParamValue& inOther) const;
    bool operator!=(const ParamValue& inOther) const { return !(*this == inOther); }

    // Frees the heap buffer of a data value of more than 8 bytes; size and type stay as they are.
    void FreeData();
    // Makes this a data value of inDataSize bytes holding a copy of inData, or zeros when inData
    // is null. A negative size is refused (logged, value unchanged).
    void SetData(const void* inData, int32_t inDataSize);

    // Writes a received payload into an existing value without changing a data value's declared
    // size. Answers false (logged) when the payload does not fit the value.
    static bool CopyData(ParamValue& ioValue, const void* inData, int32_t inType, int32_t inDataSize);

    bool IsFloatEqual(float inValue) const;
    float GetFloat() const;
    // The bytes of the value: the float's 4 bytes, the inline bytes or the heap buffer.
    void GetData(const void*& outData, uint32_t& outDataSize) const;

    int32_t GetType() const { return mType; }
    bool IsFloat() const { return mType == ::Norvane::Processor::ParamInfo::kType_Float; }
    bool IsData() const { return mType == ::Norvane::Processor::ParamInfo::kType_Data; }
    size_t GetDataSize() const { return mDataByteSize; }
    // Allocated size of the heap buffer, 0 when there is none.
    size_t GetCapacity() const { return mCapacity; }

private:
    bool HasHeapBuffer() const;
    const uint8_t* Bytes() const;
    void SetFloat(float inValue);

    union Storage
    {
        float mFloat;
        uint8_t mBytes[8];
        uint8_t* mHeap;
    };

    Storage mStorage;
    // Sizes come from 32-bit sizes (SetData): 32 bits hold them, and every parameter object
    // holds a value.
    uint32_t mCapacity = 0;
    uint32_t mDataByteSize = 4;
    int32_t mType = ::Norvane::Processor::ParamInfo::kType_Float;
};

} // namespace Norvane::WrapperLib

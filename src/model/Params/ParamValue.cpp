/*
 * Stores one parameter as either a float or a byte block inside a small union, and copies,
 * compares and hands out its bytes. The type and the declared size decide which union member is
 * live: blocks of up to 8 bytes sit in the union itself, longer ones behind an owned pointer.
 * HasHeapBuffer and Bytes make that decision for the other methods. Because it rests on the old
 * type and size, FreeData has to run before either of them, or the storage, is overwritten.
 */
#include "Params/ParamValue.h"

#include "CLog.h"
#include "Params/ParamsAssert.h"

#include <cstring>

namespace Norvane::WrapperLib {

namespace {
constexpr size_t kInlineSize = 8;
using ParamInfo = ::Norvane::Processor::ParamInfo;
} // namespace

ParamValue::ParamValue(float inValue)
{
    std::memset(&mStorage, 0, sizeof mStorage);
    mStorage.mFloat = inValue;
}

// Starts as the float 0.0 because the assignment calls FreeData, which must find a valid type,
// size and pointer.
ParamValue::ParamValue(const ParamValue& inOther)
    : ParamValue(0.0f)
{
    *this = inOther;
}

ParamValue::ParamValue(ParamValue&& inOther) noexcept
    : mStorage(inOther.mStorage)
    , mCapacity(inOther.mCapacity)
    , mDataByteSize(inOther.mDataByteSize)
    , mType(inOther.mType)
{
    if (inOther.HasHeapBuffer())
    {
        // Without this both objects would delete the same buffer. The source keeps its type and
        // its size above 8, so its Bytes() answers null from here on.
        inOther.mStorage.mHeap = nullptr;
        inOther.mCapacity = 0;
    }
}

ParamValue::~ParamValue()
{
    FreeData();
}

bool ParamValue::HasHeapBuffer() const
{
    // The size is tested before the pointer: in a block of up to 8 bytes the same storage holds
    // payload, which must not be taken for an address.
    return mType == ParamInfo::kType_Data && mDataByteSize > kInlineSize && mStorage.mHeap != nullptr;
}

const uint8_t* ParamValue::Bytes() const
{
    if (mType == ParamInfo::kType_Data && mDataByteSize > kInlineSize)
        return mStorage.mHeap; // null once FreeData released the buffer
    return mStorage.mBytes;
}

void ParamValue::FreeData()
{
    if (!HasHeapBuffer())
        return;
    delete[] mStorage.mHeap;
    mStorage.mHeap = nullptr;
    mCapacity = 0;
}

void ParamValue::SetFloat(float inValue)
{
    FreeData();
    std::memset(&mStorage, 0, sizeof mStorage);
    mStorage.mFloat = inValue;
    mCapacity = 0;
    mDataByteSize = 4;
    mType = ParamInfo::kType_Float;
}

void ParamValue::SetData(const void* inData, int32_t inDataSize)
{
    if (inDataSize < 0)
    {
        NLOG("internal", kLogError, "param value : negative data size refused ", NLOG_WATCH(inDataSize));
        return;
    }
    const size_t size = static_cast<size_t>(inDataSize);
    if (size > kInlineSize)
    {
        // Reuse needs room and no more than half the buffer idle. With a capacity of 100, sizes 50
        // to 100 keep it; 49 gives 98 < 100 and 101 does not fit, so both allocate exactly their
        // size.
        const bool keep = HasHeapBuffer() && mCapacity >= size && size * 2 >= mCapacity;
        // A new buffer is filled before the old one is released, so the source may lie in it.
        uint8_t* target = keep ? mStorage.mHeap : new uint8_t[size];
        if (inData)
            std::memmove(target, inData, size);
        else
            std::memset(target, 0, size);
        if (!keep)
        {
            FreeData();
            mStorage.mHeap = target;
            mCapacity = static_cast<uint32_t>(size);
        }
    }
    else
    {
        // The bytes pass through a local array because inData may point into the buffer FreeData
        // is about to delete, or into the inline bytes themselves. Unused positions stay zero.
        uint8_t bytes[kInlineSize] = {};
        if (inData)
            std::memcpy(bytes, inData, size);
        FreeData();
        std::memcpy(mStorage.mBytes, bytes, kInlineSize);
        mCapacity = 0;
    }
    mType = ParamInfo::kType_Data;
    mDataByteSize = static_cast<uint32_t>(size);
}

bool ParamValue::CopyData(ParamValue& ioValue, const void* inData, int32_t inType, int32_t inDataSize)
{
    if (!inData)
        return false;
    if (inDataSize < 0)
    {
        NLOG("internal", kLogError, "param value : negative data size refused ", NLOG_WATCH(inDataSize));
        return false;
    }
    if (inType == ParamInfo::kType_Float)
    {
        if (inDataSize < 4)
        {
            // Fewer than 4 bytes hold no float: nothing is read past the payload.
            NLOG("internal", kLogError, "datasize should be 4");
            return false;
        }
        float value;
        std::memcpy(&value, inData, sizeof value);
        ioValue.SetFloat(value);
        if (inDataSize == 4)
            return true;
        NLOG("internal", kLogError, "datasize should be 4");
        return false;
    }
    if (inType == ParamInfo::kType_Data)
    {
        if (!ioValue.IsData() || !ioValue.Bytes())
        {
            NLOG("internal", kLogError, "param value : data copied but buffer not initialized ");
            return false;
        }
        const size_t size = static_cast<size_t>(inDataSize);
        if (size > ioValue.mDataByteSize)
        {
            NLOG("internal", kLogError, "param value : data copied is bigger than the buffer size ",
                 CLogWatchItem<size_t>{"mDataByteSize", size_t{ioValue.mDataByteSize}}, NLOG_WATCH(inDataSize));
            return false;
        }
        uint8_t* bytes = const_cast<uint8_t*>(ioValue.Bytes());
        std::memmove(bytes, inData, size);
        // A shorter payload leaves no old bytes behind: 5 bytes written into a 12-byte block clear
        // the remaining 7, and the declared size stays 12.
        std::memset(bytes + size, 0, ioValue.mDataByteSize - size);
        return true;
    }
    NLOG("internal", kLogError, CLogWatchItem<int32_t>{"mType", ioValue.mType});
    return false;
}

ParamValue& ParamValue::operator=(const ParamValue& inOther)
{
    if (this == &inOther)
        return *this;
    // A block whose buffer was released passes null to SetData, so the copy becomes a block of the
    // same size filled with zeros.
    if (inOther.mType == ParamInfo::kType_Float)
        SetFloat(inOther.mStorage.mFloat);
    else if (inOther.mType == ParamInfo::kType_Data)
        SetData(inOther.Bytes(), static_cast<int32_t>(inOther.mDataByteSize));
    else
        NASSERT_LOG("internal", false);
    return *this;
}

bool ParamValue::operator==(const ParamValue& inOther) const
{
    if (mType != inOther.mType)
        return false;
    if (mType == ParamInfo::kType_Float)
        return mStorage.mFloat == inOther.mStorage.mFloat;
    if (mType == ParamInfo::kType_Data)
    {
        if (mDataByteSize != inOther.mDataByteSize)
            return false;
        const uint8_t* bytes = Bytes();
        const uint8_t* otherBytes = inOther.Bytes();
        // Two released blocks of equal size count as equal; a released one never equals one that
        // still has its bytes.
        if (!bytes || !otherBytes)
            return bytes == otherBytes;
        return mDataByteSize == 0 || std::memcmp(bytes, otherBytes, mDataByteSize) == 0;
    }
    NASSERT_LOG("internal", false);
    return false;
}

bool ParamValue::IsFloatEqual(float inValue) const
{
    NASSERT_LOG("internal", mType == ::Norvane::Processor::ParamInfo::kType_Float);
    return mType == ParamInfo::kType_Float && mStorage.mFloat == inValue;
}

float ParamValue::GetFloat() const
{
    if (mType == ParamInfo::kType_Float)
        return mStorage.mFloat;
    NASSERT_MSG("internal", false, "type is wrong");
    return 0.0f;
}

void ParamValue::GetData(const void*& outData, uint32_t& outDataSize) const
{
    if (mType == ParamInfo::kType_Float)
    {
        // The pointer leads into this object, so it is good only until the value is changed or
        // destroyed.
        outData = &mStorage.mFloat;
        outDataSize = 4;
        return;
    }
    if (mType == ParamInfo::kType_Data)
    {
        // A block whose buffer was released has no bytes to give.
        outData = Bytes();
        outDataSize = outData ? static_cast<uint32_t>(mDataByteSize) : 0;
        return;
    }
    NLOG("internal", kLogError, "type is wrong");
}

} // namespace Norvane::WrapperLib

#pragma once

// A host's state stream with the flaws a test or benchmark chooses: read in small pieces, no
// seeking to its end (or none at all), an end that claims more than the stream holds, endless
// bytes, writes that take only part.

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace testsupport {

// Reading delivers mData from the position on (or,
// when endless, 'x' bytes for ever); seeking to the end goes to mClaimedSize when it is set.
class HostStream : public Steinberg::IBStream
{
public:
    using int32 = Steinberg::int32;
    using int64 = Steinberg::int64;
    using uint32 = Steinberg::uint32;
    using tresult = Steinberg::tresult;

    explicit HostStream(std::string inData = {}) : mData(std::move(inData)) {}

    std::string mData;
    int64 mClaimedSize = -1; // -1: the true size
    bool mEndless = false;
    bool mCanTell = true;
    bool mCanSeekEnd = true;
    bool mCanSeekSet = true;
    int32 mReadPiece = INT32_MAX;  // at most this many bytes per read
    int64 mWriteCapacity = -1;     // -1: takes everything
    int32 mWritePiece = INT32_MAX; // at most this many bytes per write
    // What the stream saw.
    int32 mLargestReadRequest = 0;
    int64 mDelivered = 0;
    std::string mWritten;

    tresult PLUGIN_API read(void* outBuffer, int32 inNumBytes, int32* outNumBytesRead) override
    {
        mLargestReadRequest = std::max(mLargestReadRequest, inNumBytes);
        int64 count = std::min<int64>(inNumBytes, mReadPiece);
        if (!mEndless)
            count = std::max<int64>(0, std::min<int64>(count, static_cast<int64>(mData.size()) - mPosition));
        if (mEndless)
            std::memset(outBuffer, 'x', static_cast<size_t>(count));
        else if (count > 0)
            std::memcpy(outBuffer, mData.data() + mPosition, static_cast<size_t>(count));
        mPosition += count;
        mDelivered += count;
        if (outNumBytesRead)
            *outNumBytesRead = static_cast<int32>(count);
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API write(void* inBuffer, int32 inNumBytes, int32* outNumBytesWritten) override
    {
        int64 count = std::min<int64>(inNumBytes, mWritePiece);
        if (mWriteCapacity >= 0)
            count = std::min<int64>(count, mWriteCapacity - static_cast<int64>(mWritten.size()));
        mWritten.append(static_cast<const char*>(inBuffer), static_cast<size_t>(count));
        if (outNumBytesWritten)
            *outNumBytesWritten = static_cast<int32>(count);
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API seek(int64 inPosition, int32 inMode, int64* outPosition) override
    {
        if (inMode == kIBSeekEnd ? !mCanSeekEnd : !mCanSeekSet)
            return Steinberg::kNotImplemented;
        if (inMode == kIBSeekSet)
            mPosition = inPosition;
        else if (inMode == kIBSeekCur)
            mPosition += inPosition;
        else
            mPosition = (mClaimedSize >= 0 ? mClaimedSize : static_cast<int64>(mData.size())) + inPosition;
        if (outPosition)
            *outPosition = mPosition;
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API tell(int64* outPosition) override
    {
        if (!mCanTell)
            return Steinberg::kNotImplemented;
        if (outPosition)
            *outPosition = mPosition;
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(inIid, IBStream::iid) || Steinberg::FUnknownPrivate::iidEqual(inIid, Steinberg::FUnknown::iid))
        {
            *outObject = this;
            return Steinberg::kResultOk;
        }
        *outObject = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int64 mPosition = 0;
};

} // namespace testsupport

#include "VST3/StateBlob.h"

#include "CException.h"
#include "CLog.h"
#include "Preset/PresetDataArchive.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <exception>
#include <istream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

namespace {

// The host's stream is read in pieces of this size, so that only what it delivers is kept.
constexpr Steinberg::int32 kReadPieceSize = 64 * 1024;

constexpr const char* kReadError = "error while reading in IBstream";
constexpr const char* kWriteError = "error while writing in IBstream";

// Reads the bytes of a string in place, without copying them into a stream of its own.
class StringReadBuffer : public std::streambuf
{
public:
    explicit StringReadBuffer(std::string& inText) { setg(inText.data(), inText.data(), inText.data() + inText.size()); }
};

[[noreturn]] void RefuseRead(const std::string& inReason)
{
    NLOG("preset", kLogError, kReadError, ": ", inReason);
    NTHROW(std::string(kReadError) + ": " + inReason);
}

// The count of bytes between the stream's position and its end, when the stream can tell it; the
// position is left where it was. -1 when the stream cannot seek to its end.
Steinberg::int64 RemainingLength(Steinberg::IBStream* inStream)
{
    Steinberg::int64 start = 0;
    if (inStream->tell(&start) != Steinberg::kResultOk || start < 0)
        return -1;
    Steinberg::int64 end = -1;
    if (inStream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk)
        return -1;
    Steinberg::int64 back = -1;
    if (inStream->seek(start, Steinberg::IBStream::kIBSeekSet, &back) != Steinberg::kResultOk || back != start)
        RefuseRead("the stream cannot go back to where the state starts");
    return end < start ? -1 : end - start;
}

} // namespace

void WritePresetDataToIBStream(Steinberg::IBStream* inStream, Norvane::JuceNorvaneLib::PresetData& ioPreset)
{
    std::ostringstream text;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(text, ioPreset);
    const std::string blob = text.str();
    bool complete = inStream && blob.size() <= static_cast<size_t>(std::numeric_limits<Steinberg::int32>::max());
    // A stream may take the text in several pieces; one that takes nothing more ends the writing.
    size_t done = 0;
    while (complete && done < blob.size())
    {
        Steinberg::int32 written = 0;
        const auto rest = static_cast<Steinberg::int32>(blob.size() - done);
        if (inStream->write(const_cast<char*>(blob.data() + done), rest, &written) != Steinberg::kResultOk ||
            written <= 0 || written > rest)
            complete = false;
        else
            done += static_cast<size_t>(written);
    }
    if (!complete)
    {
        NLOG("preset", kLogError, kWriteError);
        NTHROW(std::string(kWriteError) + ": " + std::to_string(done) + " of " + std::to_string(blob.size()) +
               " bytes written");
    }
}

void ReadPresetDataFromIBStream(Norvane::JuceNorvaneLib::PresetData& outPreset, Steinberg::IBStream* inStream)
{
    if (!inStream)
        RefuseRead("no stream");
    // A stream that cannot tell its end is read to its end; one that can is read up to the end it
    // reports, and must deliver that much.
    const Steinberg::int64 length = RemainingLength(inStream);
    if (length > static_cast<Steinberg::int64>(kMaxStateSize))
        RefuseRead("the stream holds " + std::to_string(length) + " bytes, more than a state can hold (" +
                   std::to_string(kMaxStateSize) + ")");
    const size_t wanted = length < 0 ? kMaxStateSize + 1 : static_cast<size_t>(length);

    std::string text;
    if (length >= 0)
        text.reserve(wanted);
    std::vector<char> piece(static_cast<size_t>(std::min<size_t>(kReadPieceSize, wanted)));
    while (text.size() < wanted)
    {
        const auto size = static_cast<Steinberg::int32>(std::min(piece.size(), wanted - text.size()));
        Steinberg::int32 read = 0;
        if (inStream->read(piece.data(), size, &read) != Steinberg::kResultOk || read <= 0)
            break;
        text.append(piece.data(), static_cast<size_t>(std::min(read, size)));
    }
    if (length < 0 && text.size() > kMaxStateSize)
        RefuseRead("the stream holds more than a state can hold (" + std::to_string(kMaxStateSize) + ")");
    if (length >= 0 && text.size() != static_cast<size_t>(length))
        RefuseRead("read " + std::to_string(text.size()) + " of " + std::to_string(length) + " bytes");

    StringReadBuffer buffer(text);
    std::istream in(&buffer);
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(outPreset, in);
}

bool StateStreamHasBytes(Steinberg::IBStream* inStream)
{
    Steinberg::int64 start = 0;
    // A stream that cannot go back to its position is not probed: reading would lose a byte.
    Steinberg::int64 back = -1;
    if (inStream->tell(&start) != Steinberg::kResultOk || start < 0 ||
        inStream->seek(start, Steinberg::IBStream::kIBSeekSet, &back) != Steinberg::kResultOk || back != start)
        return true;
    char probe = 0;
    Steinberg::int32 probed = 0;
    if (inStream->read(&probe, 1, &probed) != Steinberg::kResultOk || probed <= 0)
        return false;
    inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
    return true;
}

void LogStateException(const char* inFile, int inLine)
{
    try
    {
        try
        {
            throw;
        }
        catch (const std::exception& exception)
        {
            CLog::GetInstance()->LogAssert("state", "false", inFile, inLine, exception.what());
        }
        catch (...)
        {
            CLog::GetInstance()->LogAssert("state", "false", inFile, inLine);
        }
    }
    catch (...)
    {
    }
}

} // namespace Norvane::WrapperLib

/*
 * Moves a preset between its text archive and a host stream, holding the whole text in memory on
 * the way. Writing builds the archive first and passes it on in one call; reading measures what is
 * left in the stream, loads it and then parses it. LogStateException serves the catch blocks
 * around such operations.
 */
#include "VST3/StateBlob.h"

#include "CLog.h"
#include "Preset/PresetDataArchive.h"

#include <pluginterfaces/base/ibstream.h>

#include <exception>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

void WritePresetDataToIBStream(Steinberg::IBStream* inStream, Norvane::JuceNorvaneLib::PresetData& ioPreset)
{
    std::ostringstream text;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(text, ioPreset);
    const std::string blob = text.str();
    Steinberg::int32 written = 0;
    // The size and null checks must precede the write, whose count is a 32-bit integer. The last
    // test catches a stream that reports success but took fewer bytes.
    if (blob.size() > static_cast<size_t>(std::numeric_limits<Steinberg::int32>::max()) || !inStream ||
        inStream->write(const_cast<char*>(blob.data()), static_cast<Steinberg::int32>(blob.size()), &written) !=
            Steinberg::kResultOk ||
        static_cast<size_t>(written) != blob.size())
        NLOG("preset", kLogError, "error while writing in IBstream");
}

void ReadPresetDataFromIBStream(Norvane::JuceNorvaneLib::PresetData& outPreset, Steinberg::IBStream* inStream)
{
    // The length is the distance from the current position to the end: position 100 and end 350
    // give 250 bytes. Without the seek back, the read would begin at the end.
    Steinberg::int64 start = 0;
    Steinberg::int64 end = 0;
    inStream->tell(&start);
    inStream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end);
    inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
    // A stream that reports no sensible extent gives no bytes; a 32-bit count bounds the rest.
    Steinberg::int64 length = end - start;
    if (length < 0)
        length = 0;
    if (length > std::numeric_limits<Steinberg::int32>::max())
        length = std::numeric_limits<Steinberg::int32>::max();

    std::vector<char> buffer(static_cast<size_t>(length), '\0');
    Steinberg::int32 read = 0;
    // A failed read counts as 0 bytes, so the mismatch below is logged. With length 0 nothing is
    // read or logged, and the parser gets an empty text.
    if (length > 0 &&
        inStream->read(buffer.data(), static_cast<Steinberg::int32>(length), &read) != Steinberg::kResultOk)
        read = 0;
    if (read != length)
        NLOG("preset", kLogError, "error while reading in IBstream");

    std::istringstream text(std::string(buffer.data(), buffer.size()));
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(outPreset, text);
}

bool StateStreamHasBytes(Steinberg::IBStream* inStream)
{
    Steinberg::int64 start = 0;
    inStream->tell(&start);
    char probe = 0;
    Steinberg::int32 probed = 0;
    // The answer comes from really reading one byte; the seek below hands that byte back to the
    // next reader.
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
            // Rethrows the exception being handled to find its type. With none in flight this
            // would end the program through std::terminate, which the outer catch cannot stop.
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

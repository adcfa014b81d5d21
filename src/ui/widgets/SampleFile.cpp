/*
 * Finds and loads libsndfile at run time, and reads sound files through the resulting table of
 * functions. GetLibSndFile fills one shared table under a mutex on first use, taking an installed
 * copy if FindLibSndFileFolder finds one and otherwise the bare library name. SampleFile opens
 * through the opener its caller passes in, but closes and reads through the shared table. Open has
 * to succeed before ReadFloatFrames can deliver anything, because the handle and the frame and
 * channel counts come from it.
 */
#include "widgets/SampleFile.h"

#include "CLog.h"
#include "Resources.h"
#include "WidePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace Norvane::JuceNorvaneLib {

const char* const kLibSndFileName = "libsndfile.so.1";

namespace {

const char* const kCategory = "audio_engine";
const char* const kSharedSubFolder = "x64/";
// libsndfile's read mode.
constexpr int kReadMode = 0x10;
constexpr sf_count_t kStereoChunkFrames = 512;

// Any failure of stat counts as absent, including a folder that may not be searched.
bool FileExists(const std::string& inPath)
{
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0;
}

// The address is cast without a check, so the signature declared in LibSndFile must match the
// library's function exactly. A missing symbol does not fail the load.
template <typename Function>
void Bind(const DynamicLibrary& inLibrary, std::function<Function>& outEntry, const char* inSymbol)
{
    if (void* address = inLibrary.GetSymbol(inSymbol))
        outEntry = reinterpret_cast<Function*>(address);
    else
        outEntry = nullptr;
}

// The table of the process and whether it is loaded. Loading happens under the mutex, so that a
// failed load is tried again by the next caller instead of being cached.
struct LibSndFileSlot
{
    std::mutex mMutex;
    LibSndFile mTable;
    bool mLoaded = false;
};

LibSndFileSlot& Slot()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe.
    static LibSndFileSlot slot;
    return slot;
}

} // namespace

std::string FindLibSndFileFolder(const std::string& inResourcesFolder)
{
    const std::string library = std::string(kSharedSubFolder) + kLibSndFileName;
    // Goes three levels up from the module's own file: /a/b/c/m.so gives /a.
    const std::string moduleRoot =
        GetDirectoryOfPath(GetDirectoryOfPath(GetDirectoryOfPath(GetDyLibFullPath())));
    // No separator is added, so the resources folder must end in a slash: "/r/Res/" gives
    // "/r/Res/../Shared/x64/" and the library name.
    const std::string first = !inResourcesFolder.empty() ? inResourcesFolder + "../Shared/" + library
                                                         : moduleRoot + "/data/Shared/" + library;
    const std::string second = moduleRoot + "/Shared/" + library;
    const std::string& programData = Resources::GetInstance()->GetProgramDataPath();
    // Left empty when there is no program-data path, otherwise the candidate would become an
    // absolute path under the root folder and pass the test below.
    const std::string third = programData.empty() ? std::string() : programData + "/Norvane/Shared/" + library;
    // A relative candidate (no module path known) is never taken: nothing is loaded from the
    // host's working folder.
    for (const std::string* candidate : {&first, &second, &third})
        if (!candidate->empty() && candidate->front() == '/' && FileExists(*candidate))
            return GetDirectoryOfPath(*candidate);
    throw std::runtime_error("ERROR : unable to find libsndfile folder");
}

void LoadLibSndFile(LibSndFile& ioTable)
{
    // Cleared first, so a load that fails leaves no entry pointing into a library loaded earlier.
    ioTable.mOpen = nullptr;
    ioTable.mWideOpen = nullptr;
    ioTable.mClose = nullptr;
    ioTable.mReadFloatFrames = nullptr;
    ioTable.mSeek = nullptr;
    ioTable.mErrorText = nullptr;
    ioTable.mWriteFloatFrames = nullptr;
    ioTable.mFlush = nullptr;
    ioTable.mChunkIterator = nullptr;
    ioTable.mChunkSize = nullptr;
    ioTable.mChunkData = nullptr;
    ioTable.mOpenVirtual = nullptr;

    // A bare name without a slash makes the dynamic loader search its own path; it stays in use
    // when the search below throws.
    std::string path = kLibSndFileName;
    try
    {
        path = FindLibSndFileFolder(Resources::GetInstance()->GetResourcesFolder()) + "/" + kLibSndFileName;
    }
    catch (const std::runtime_error&)
    {
        // No copy beside the instrument: the system's library, found on its library path.
    }
    DynamicLibrary& library = ioTable.mLibrary;
    if (!library.LoadLib(path, false))
        throw std::runtime_error("ERROR : unable to load libsndfile at " + path + ": " + library.mLastError);

    Bind(library, ioTable.mOpen, "sf_open");
    // The platform's library has no UTF-16 opener: the path goes to the plain one as UTF-8.
    if (ioTable.mOpen)
    {
        // The opener is captured by value, so the lambda does not depend on the table's address or
        // on mOpen keeping its value.
        LibSndFile::OpenFunction open = ioTable.mOpen;
        ioTable.mWideOpen = [open](const std::u16string& inPath, int inMode, SF_INFO* ioInfo) {
            return open(FromWidePath(inPath).c_str(), inMode, ioInfo);
        };
    }
    Bind(library, ioTable.mClose, "sf_close");
    Bind(library, ioTable.mReadFloatFrames, "sf_readf_float");
    Bind(library, ioTable.mSeek, "sf_seek");
    Bind(library, ioTable.mErrorText, "sf_strerror");
    Bind(library, ioTable.mFlush, "sf_write_sync");
    Bind(library, ioTable.mWriteFloatFrames, "sf_writef_float");
    Bind(library, ioTable.mChunkIterator, "sf_get_chunk_iterator");
    Bind(library, ioTable.mChunkSize, "sf_get_chunk_size");
    Bind(library, ioTable.mChunkData, "sf_get_chunk_data");
    Bind(library, ioTable.mOpenVirtual, "sf_open_virtual");
}

LibSndFile& GetLibSndFile()
{
    LibSndFileSlot& slot = Slot();
    // Held during the whole load, so callers arriving meanwhile wait and then find the table
    // complete.
    std::lock_guard<std::mutex> lock(slot.mMutex);
    if (!slot.mLoaded)
    {
        LoadLibSndFile(slot.mTable);
        // Set only after the load returns; an exception skips it and the next call starts over.
        slot.mLoaded = true;
    }
    return slot.mTable;
}

SampleFile::~SampleFile()
{
    // Close can throw, for instance when the table has no close entry, and an exception leaving a
    // destructor would end the process.
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

bool SampleFile::Open(const std::u16string& inPath, LibSndFile::WideOpenFunction inOpener)
{
    Close();
    // An empty path opens nothing; it is not a success, so a caller never takes it for a file.
    if (inPath.empty())
        return false;
    // libsndfile expects the format field to be zero when a file is opened for reading, so values
    // from the previous file must not remain.
    mInfo = SF_INFO{};
    mHandle = inOpener(inPath, kReadMode, &mInfo);
    if (mHandle == nullptr)
        return false;
    CLog::GetInstance()->Log(kCategory, kLogNotice, "libsndfile: Opened sample file ", FromWidePath(inPath));
    return true;
}

void SampleFile::Close()
{
    if (mHandle == nullptr)
        return;
    // The handle is cleared before the call, so a close that fails or throws is not repeated by
    // the destructor.
    SNDFILE* handle = std::exchange(mHandle, nullptr);
    if (GetLibSndFile().mClose(handle) != 0)
        CLog::GetInstance()->Log(kCategory, kLogError, "libsndfile: error while closing sample file");
}

// Reads on from the handle's current position without seeking, so it gives the whole file only on
// the first call after Open.
bool SampleFile::ReadFloatFrames(std::vector<float>& ioLeft, std::vector<float>& ioRight)
{
    if (mHandle == nullptr || mInfo.frames < 0)
        return false;
    LibSndFile& library = GetLibSndFile();
    const auto frames = static_cast<size_t>(mInfo.frames);
    if (mInfo.channels == 1)
    {
        // A mono file leaves ioRight as it was; the caller has to look at the channel count.
        ioLeft.resize(frames);
        return library.mReadFloatFrames(mHandle, ioLeft.data(), mInfo.frames) == static_cast<sf_count_t>(frames);
    }
    if (mInfo.channels != 2)
        return false;
    ioLeft.resize(frames);
    ioRight.resize(frames);
    std::array<float, 2 * kStereoChunkFrames> buffer{};
    sf_count_t position = 0;
    while (position < mInfo.frames)
    {
        // The last chunk is cut to what remains: 1200 frames are read as 512, 512 and 176.
        const sf_count_t chunk = std::min(mInfo.frames, position + kStereoChunkFrames) - position;
        const sf_count_t read = library.mReadFloatFrames(mHandle, buffer.data(), chunk);
        // Nothing read means the end or an error; without this exit the position would stop
        // advancing and the loop would not end.
        if (read <= 0)
            break;
        for (sf_count_t i = 0; i < read; ++i)
        {
            // Frames are interleaved, left sample first: frame 1 of a chunk is at buffer[2] and
            // buffer[3].
            ioLeft[static_cast<size_t>(position + i)] = buffer[static_cast<size_t>(2 * i)];
            ioRight[static_cast<size_t>(position + i)] = buffer[static_cast<size_t>(2 * i + 1)];
        }
        position += read;
    }
    // After a short read the vectors still have their full size, but only the first position
    // frames were filled.
    return position == static_cast<sf_count_t>(ioLeft.size());
}

} // namespace Norvane::JuceNorvaneLib

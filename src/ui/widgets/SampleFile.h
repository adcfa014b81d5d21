#pragma once

#include "FileTools.h"

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The audio-file library's entry points, loaded once per process at run time (the module does not
// link it). An entry the library lacks stays empty; calling it throws std::bad_function_call.
// The wide-path opener takes a UTF-16 path: the library has no such entry on this platform, so it
// is ours, converting the path to UTF-8 for the plain opener.
struct LibSndFile
{
    using OpenFunction = std::function<SNDFILE*(const char*, int, SF_INFO*)>;
    using WideOpenFunction = std::function<SNDFILE*(const std::u16string&, int, SF_INFO*)>;

    OpenFunction mOpen;
    WideOpenFunction mWideOpen;
    std::function<int(SNDFILE*)> mClose;
    std::function<sf_count_t(SNDFILE*, float*, sf_count_t)> mReadFloatFrames;
    std::function<sf_count_t(SNDFILE*, sf_count_t, int)> mSeek;
    std::function<const char*(SNDFILE*)> mErrorText;
    std::function<sf_count_t(SNDFILE*, const float*, sf_count_t)> mWriteFloatFrames;
    std::function<void(SNDFILE*)> mFlush;
    std::function<SF_CHUNK_ITERATOR*(SNDFILE*, const SF_CHUNK_INFO*)> mChunkIterator;
    std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> mChunkSize;
    std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> mChunkData;
    std::function<SNDFILE*(SF_VIRTUAL_IO*, int, SF_INFO*, void*)> mOpenVirtual;
    DynamicLibrary mLibrary;
};

// The library file's name, and the folder under a "Shared" folder where a copy of it may be
// installed beside the instrument's resources.
extern const char* const kLibSndFileName;

// The process-wide table: loaded on first use. When loading throws, the exception reaches the caller
// and the next call tries again.
LibSndFile& GetLibSndFile();

// Fills the table: the copy installed beside the resources when there is one, else the system's
// library found on its library path. Throws std::runtime_error when the library does not load.
void LoadLibSndFile(LibSndFile& ioTable);

// The folder holding an installed copy of the library: beside the resources folder, beside the
// module's bundle, then under the program-data folder. Never the working folder. Throws
// std::runtime_error "ERROR : unable to find libsndfile folder" when none holds it.
std::string FindLibSndFileFolder(const std::string& inResourcesFolder);

// One sound file opened for reading; closed on destruction. Used on the message thread.
class SampleFile
{
public:
    SampleFile() = default;
    ~SampleFile();
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    // Closes the file open before, then opens the path through the opener. An empty path opens
    // nothing and gives false (the information record keeps what it held).
    bool Open(const std::u16string& inPath, LibSndFile::WideOpenFunction inOpener);
    void Close();

    // Reads the whole file: one channel into ioLeft, two channels into ioLeft and ioRight. Any
    // other channel count, or a short read, gives false.
    bool ReadFloatFrames(std::vector<float>& ioLeft, std::vector<float>& ioRight);

    bool IsOpen() const { return mHandle != nullptr; }
    SNDFILE* GetHandle() const { return mHandle; }
    const SF_INFO& GetInfo() const { return mInfo; }

private:
    SNDFILE* mHandle = nullptr;
    SF_INFO mInfo{};
};

} // namespace Norvane::JuceNorvaneLib

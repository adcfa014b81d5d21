#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvane {
class portable_binary_oarchive;
class portable_binary_iarchive;
} // namespace Norvane

namespace Norvane::JuceNorvaneLib {

// The interface of an instrument slot's samples manager.
class ISamplesManager
{
public:
    // A reference to a sample file: a path below the root folder held by entry mPathIndex of
    // indexer mIndexerId, or a complete path when mPathIndex is -1. Stored as portable binary
    // archive bytes (SerializeAudioSample) in presets and the host's state.
    struct AudioSample
    {
        static constexpr std::size_t kPathSize = 256;

        // The default record: empty path, length 0, indexer -1, entry -1.
        AudioSample();
        // A record read from archive bytes. Never throws: a failure is logged and leaves the fields
        // read so far, the others default. The path is always terminated, mPathLength is the length
        // of the path text, and a record with an id below -1 is refused (default record).
        AudioSample(const void* inData, std::size_t inSize);

        // Clears the path and copies at most 255 bytes of the text (up to its first zero byte);
        // mPathLength becomes the length of what was copied.
        void SetPath(const std::string& inPath);

        char mPath[kPathSize];   // zero-terminated UTF-8, "/" separators
        uint64_t mPathLength;    // length of the text in mPath, at most 255
        int32_t mIndexerId;      // indexer holding the root folder
        int32_t mPathIndex;      // entry of the root folder in that indexer; -1: mPath is complete
    };

    virtual ~ISamplesManager() = default;
};

// A complete archive (header and the record). Throws the archive's exception on a failed write.
std::string SerializeAudioSample(const ISamplesManager::AudioSample& inSample);

// The record's archive form: members only (the archive writes the class preamble).
void SavePortable(portable_binary_oarchive& ioArchive, const ISamplesManager::AudioSample& inSample);
void LoadPortable(portable_binary_iarchive& ioArchive, ISamplesManager::AudioSample& ioSample);

} // namespace Norvane::JuceNorvaneLib

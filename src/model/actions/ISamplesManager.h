#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

    // What an operation on a sample found; listeners get the same codes. A listener that shows
    // missing samples treats everything but kSampleOk and kSampleEmptyPath as missing.
    enum SampleStatus : int
    {
        kSampleOk = 0,              // the file exists, is a regular file and has an accepted extension
        kSampleNotASampleParam = 1, // the parameter is not one of the sample parameters
        kSampleNoIndexer = 2,       // an indexer (or a parent indexer) is missing, or could not be stored
        kSampleBadEntry = 3,        // the entry index is out of range, or an entry on the way is empty
        kSampleNoRootFolder = 4,    // the root folder does not exist
        kSampleRootIsAFile = 5,     // the root folder is a file
        kSampleNoFile = 6,          // the sample file does not exist
        kSampleNotAccepted = 7,     // not a regular file, or an extension that is not accepted
        kSampleNoParentIndexer = 8, // an entry continues a parent entry but its indexer has no parent
        kSampleEmptyPath = 9,       // the path is empty
        kSamplePathTooLong = 10,    // the path is too long
    };

    // Told the status of a sample whenever it is resolved (message thread).
    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath) = 0;
    };

    virtual ~ISamplesManager() = default;

    // Adds a root folder to an indexer, or finds the entry that holds it already.
    virtual bool AddPath(int32_t inIndexerId, const std::string& inPath, int32_t& outIndex, int32_t inParentIndex) = 0;
    // Splits a path into the root folder of indexer 0 that holds it and the rest.
    virtual bool SplitPath(const std::string& inPath, std::string& outRoot, std::string& outRest,
                           int32_t& outIndex) = 0;
    // The full path of a record and whether it is a usable sample file.
    virtual int ResolveSample(const AudioSample& inSample, std::string& outFullPath) = 0;
    // Changes (or, with an empty path, frees) an entry of an indexer.
    virtual bool ReplacePath(int32_t inIndexerId, int32_t inIndex, const std::string& inPath, int32_t inParentIndex) = 0;
    // Resolves a record and hands its full path to the sample's processor parameter.
    virtual int UpdateSample(const AudioSample& inSample, uint32_t inParamId, bool inSave, std::string& outFullPath) = 0;
    // The sample parameter takes a file chosen by the user.
    virtual int SetSampleFromPath(const std::string& inPath, uint32_t inParamId, bool inSendToProcessor) = 0;
    // Writes a path into a processor parameter.
    virtual int SetProcessorPath(const std::string& inPath, uint32_t inParamId) = 0;
    virtual std::string GetSamplesFolder() const = 0;
    virtual AudioSample GetAudioSample(uint32_t inParamId) = 0;
    virtual const std::vector<uint32_t>& GetSampleParamIds() const = 0;
    virtual const std::vector<std::string>& GetExtensions() const = 0;

    // Listeners insert and erase themselves.
    std::set<IListener*> mListeners;
};

// A complete archive (header and the record). Throws the archive's exception on a failed write.
std::string SerializeAudioSample(const ISamplesManager::AudioSample& inSample);

// The record's archive form: members only (the archive writes the class preamble).
void SavePortable(portable_binary_oarchive& ioArchive, const ISamplesManager::AudioSample& inSample);
void LoadPortable(portable_binary_iarchive& ioArchive, ISamplesManager::AudioSample& ioSample);

} // namespace Norvane::JuceNorvaneLib

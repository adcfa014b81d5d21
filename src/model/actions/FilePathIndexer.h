#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane {
class portable_binary_oarchive;
class portable_binary_iarchive;
} // namespace Norvane

namespace Norvane::WrapperLib {

// A table of root folders for sample references. Stored as portable binary archive bytes
// (SerializeFilePathIndexer) in the data of an indexer parameter.
class FilePathIndexer
{
public:
    static constexpr int32_t kDefaultCapacity = 16;
    static constexpr std::size_t kPathSize = 260;

    struct PathNode
    {
        int32_t mParentIndex = -1; // -1: mPath is a complete folder; else the parent indexer's entry it continues
        char mPath[kPathSize] = {}; // zero-terminated UTF-8 folder, "/" separators; empty: unused entry
    };

    // mCount 0, mParentId -1, mCapacity unused entries (16 when the capacity is 0 or below).
    FilePathIndexer(int32_t inId, int32_t inCapacity);
    FilePathIndexer(const FilePathIndexer& inOther);
    FilePathIndexer& operator=(const FilePathIndexer& inOther) = default;
    // An indexer read from archive bytes, starting from count 0, id -1, parent -1, capacity 16 and
    // 16 unused entries. Never throws: a failure is logged and leaves the fields read so far. Every
    // path read is terminated; a record whose count exceeds its entries, or whose capacity is not
    // its number of entries, is refused and the indexer keeps its starting state (id -1).
    FilePathIndexer(const void* inData, std::size_t inSize);
    virtual ~FilePathIndexer();
    // What that constructor reads, into ioIndexer (in the constructor's starting state), without a
    // log line: false when the read fails or the record is refused, ioIndexer then holding what was
    // read so far.
    static bool TryRead(const void* inData, std::size_t inSize, FilePathIndexer& ioIndexer);

    // The first entry whose path equals the text exactly (the empty text finds the first unused
    // entry); -1 when none does or the text is longer than 260 characters.
    int Find(const std::string& inPath) const;

    int32_t mCount;
    int32_t mId;
    int32_t mParentId;
    int32_t mCapacity;
    std::vector<PathNode> mPaths;

private:
    bool IsConsistent() const;
    // Reads archive bytes over the fields; throws the archive's exception, or std::runtime_error for
    // a record it refuses.
    void Read(const void* inData, std::size_t inSize);
};

// A complete archive (header and the indexer). Throws the archive's exception on a failed write.
std::string SerializeFilePathIndexer(const FilePathIndexer& inIndexer);

// The archive form: members only (the archive writes the class preambles).
void SavePortable(portable_binary_oarchive& ioArchive, const FilePathIndexer& inIndexer);
void LoadPortable(portable_binary_iarchive& ioArchive, FilePathIndexer& ioIndexer);
void SavePortable(portable_binary_oarchive& ioArchive, const FilePathIndexer::PathNode& inNode);
void LoadPortable(portable_binary_iarchive& ioArchive, FilePathIndexer::PathNode& ioNode);

} // namespace Norvane::WrapperLib

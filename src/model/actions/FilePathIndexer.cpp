/*
 * Loads, checks, searches and writes a table of folder paths as portable archive bytes. The byte
 * constructor and TryRead both go through Read, which fills the live fields by way of LoadPortable
 * and then applies IsConsistent, so a failure can leave an object partly filled. The constructor
 * logs that failure and resets an inconsistent result, while TryRead only answers false.
 */
#include "actions/FilePathIndexer.h"

#include "CLog.h"
#include "PortableBinaryArchive.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

const char* const kCategory = "parameters";

} // namespace

// A capacity of 0 or -5 becomes 16. The header declares mCapacity before mPaths, so it is already
// set when it sizes the vector; keep that order.
FilePathIndexer::FilePathIndexer(int32_t inId, int32_t inCapacity)
    : mCount(0),
      mId(inId),
      mParentId(-1),
      mCapacity(inCapacity > 0 ? inCapacity : kDefaultCapacity),
      mPaths(static_cast<std::size_t>(mCapacity))
{
}

FilePathIndexer::FilePathIndexer(const FilePathIndexer& inOther) = default;

FilePathIndexer::FilePathIndexer(const void* inData, std::size_t inSize)
    : FilePathIndexer(-1, kDefaultCapacity)
{
    try
    {
        Read(inData, inSize);
    }
    catch (const PortableArchiveException& e)
    {
        NLOG(kCategory, kLogError, "[FILE PATH INDEXER]: Unable to deserialize indexer data, boost exception: ", e.what());
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "[FILE PATH INDEXER]: Unable to deserialize indexer data with error : ", e.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, "[FILE PATH INDEXER]: Unable to deserialize indexer data");
    }
    // A read that stops midway may leave, say, count 20 beside the 16 starting entries; such a mix
    // is reset here, while fields that still fit each other are kept.
    if (!IsConsistent())
        *this = FilePathIndexer(-1, kDefaultCapacity);
}

FilePathIndexer::~FilePathIndexer() = default;

void FilePathIndexer::Read(const void* inData, std::size_t inSize)
{
    std::istringstream stream(inData && inSize ? std::string(static_cast<const char*>(inData), inSize) : std::string());
    portable_binary_iarchive archive(stream);
    archive >> *this;
    if (!IsConsistent())
        throw std::runtime_error("entry count or capacity does not match the entries");
}

bool FilePathIndexer::TryRead(const void* inData, std::size_t inSize, FilePathIndexer& ioIndexer)
{
    try
    {
        ioIndexer.Read(inData, inSize);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool FilePathIndexer::IsConsistent() const
{
    const auto entries = static_cast<int64_t>(mPaths.size());
    // A count of 16 with 16 entries passes, 17 does not.
    return mCount >= 0 && mCount <= entries && mCapacity == entries;
}

int FilePathIndexer::Find(const std::string& inPath) const
{
    if (inPath.size() > kPathSize)
        return -1;
    // Searches every entry rather than the first mCount, so that the empty text can find an unused
    // one.
    for (std::size_t i = 0; i < mPaths.size(); ++i)
    {
        const char* path = mPaths[i].mPath;
        // strnlen stops at the array's end even without a terminator, and equal lengths keep
        // memcmp inside it.
        if (strnlen(path, kPathSize) == inPath.size() && std::memcmp(path, inPath.data(), inPath.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string SerializeFilePathIndexer(const FilePathIndexer& inIndexer)
{
    std::ostringstream stream;
    portable_binary_oarchive archive(stream);
    archive << inIndexer;
    return stream.str();
}

void SavePortable(portable_binary_oarchive& ioArchive, const FilePathIndexer& inIndexer)
{
    // LoadPortable reads these fields in this same order; change both together.
    ioArchive << inIndexer.mCount << inIndexer.mId << inIndexer.mParentId << inIndexer.mCapacity << inIndexer.mPaths;
}

void LoadPortable(portable_binary_iarchive& ioArchive, FilePathIndexer& ioIndexer)
{
    ioArchive >> ioIndexer.mCount >> ioIndexer.mId >> ioIndexer.mParentId >> ioIndexer.mCapacity >> ioIndexer.mPaths;
}

void SavePortable(portable_binary_oarchive& ioArchive, const FilePathIndexer::PathNode& inNode)
{
    ioArchive << inNode.mParentIndex << inNode.mPath;
}

void LoadPortable(portable_binary_iarchive& ioArchive, FilePathIndexer::PathNode& ioNode)
{
    ioArchive >> ioNode.mParentIndex >> ioNode.mPath;
    // The loaded bytes may fill the whole array, so the last one is forced to zero, leaving at
    // most 259 bytes of path.
    ioNode.mPath[sizeof ioNode.mPath - 1] = '\0';
}

} // namespace Norvane::WrapperLib

/*
 * Converts an audio sample reference (a path, its length and two ids) to portable archive bytes
 * and back, and keeps a mutex-guarded set of the samples managers that exist. ListSamplesManager
 * maintains the set, and LeaveSamplesManager consults it so that a listener may leave after its
 * manager is gone. LoadPortable repairs the path whatever was read, and the reading constructor
 * then resets a sample whose ids are out of range.
 */
#include "actions/ISamplesManager.h"
#include "actions/SamplesManagerLife.h"

#include "CLog.h"
#include "PortableBinaryArchive.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kCategory = "parameters";

// Ids are entry or indexer positions, or -1 for none: nothing below -1 is ever written.
bool HasValidIds(const ISamplesManager::AudioSample& inSample)
{
    return inSample.mIndexerId >= -1 && inSample.mPathIndex >= -1;
}

std::mutex& ListedManagersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<const ISamplesManager*>& ListedManagers()
{
    // Built on first use, so a manager created during static initialisation already finds the set
    // ready.
    static std::set<const ISamplesManager*> managers;
    return managers;
}

} // namespace

void ListSamplesManager(const ISamplesManager* inManager, bool inExists)
{
    const std::lock_guard<std::mutex> lock(ListedManagersMutex());
    if (inExists)
        ListedManagers().insert(inManager);
    else
        ListedManagers().erase(inManager);
}

void LeaveSamplesManager(ISamplesManager* inManager, ISamplesManager::IListener* inListener)
{
    const std::lock_guard<std::mutex> lock(ListedManagersMutex());
    // The pointer is only compared until it is found in the set. The lock is held through the
    // erase, so the manager cannot be taken off the list in between.
    if (ListedManagers().count(inManager) != 0)
        inManager->mListeners.erase(inListener);
}

ISamplesManager::AudioSample::AudioSample()
    : mPath{}, mPathLength(0), mIndexerId(-1), mPathIndex(-1)
{
}

// Delegating first gives the fields their defaults, so a read that fails partway keeps what it
// got: data ending after the path leaves that path with both ids at -1.
ISamplesManager::AudioSample::AudioSample(const void* inData, std::size_t inSize)
    : AudioSample()
{
    try
    {
        std::istringstream stream(inData && inSize ? std::string(static_cast<const char*>(inData), inSize) : std::string());
        portable_binary_iarchive archive(stream);
        archive >> *this;
        if (!HasValidIds(*this))
            throw std::runtime_error("invalid indexer id or path index");
    }
    catch (const PortableArchiveException& e)
    {
        NLOG(kCategory, kLogError, "[AudioSample]: Unable to deserialize audio sample data, boost exception: ", e.what());
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "[AudioSample]: Unable to deserialize audio sample data with error : ", e.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, "[AudioSample]: Unable to deserialize audio sample data");
    }
    // Checked again because an archive exception skips the test above, for example when an indexer
    // id of -5 was read and the data then ended.
    if (!HasValidIds(*this))
        *this = AudioSample();
}

void ISamplesManager::AudioSample::SetPath(const std::string& inPath)
{
    std::memset(mPath, 0, sizeof mPath);
    mPathLength = 0;
    if (inPath.empty())
        return;
    // A path too long for the buffer is cut to fit and kept; only a negative result, an encoding
    // error, empties it. The length is therefore measured on the buffer, not on inPath.
    if (std::snprintf(mPath, sizeof mPath, "%s", inPath.c_str()) < 0)
    {
        std::memset(mPath, 0, sizeof mPath);
        return;
    }
    mPathLength = std::strlen(mPath);
}

std::string SerializeAudioSample(const ISamplesManager::AudioSample& inSample)
{
    std::ostringstream stream;
    portable_binary_oarchive archive(stream);
    archive << inSample;
    return stream.str();
}

void SavePortable(portable_binary_oarchive& ioArchive, const ISamplesManager::AudioSample& inSample)
{
    // The field order must stay the same as in LoadPortable.
    ioArchive << inSample.mPath << inSample.mPathLength << inSample.mIndexerId << inSample.mPathIndex;
}

void LoadPortable(portable_binary_iarchive& ioArchive, ISamplesManager::AudioSample& ioSample)
{
    // Whatever happens further on, the path stays a terminated text of its stated length.
    struct KeepConsistent
    {
        ISamplesManager::AudioSample& mSample;
        // Being a destructor, this also runs when the archive throws midway. The measured length
        // replaces the one read from the archive.
        ~KeepConsistent()
        {
            mSample.mPath[sizeof mSample.mPath - 1] = '\0';
            mSample.mPathLength = std::strlen(mSample.mPath);
        }
    } keepConsistent{ioSample};
    ioArchive >> ioSample.mPath >> ioSample.mPathLength >> ioSample.mIndexerId >> ioSample.mPathIndex;
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Works out where the module looks for its resources and where it writes its user files, starting
 * from its own path and the program data folder. InitFromModulePath sets these bases; the search
 * list is built from them once FindFile or AddNewResourcesPath finds it empty, while user paths
 * are put together anew on each call. Once EnsureUserFolder has set mSessionFolder, it stands in
 * for program data in those user paths. The mutex is not recursive, so a method calls another
 * locking method only outside its own locked block.
 */
#include "Resources.h"

#include "CLog.h"
#include "FileTools.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

const char* const kCategory = "description";

// True for a folder as well as a file. stat follows links, so a link whose target is gone counts
// as missing.
bool PathExists(const std::string& inPath)
{
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0;
}

// Messages gathered while the mutex is held and written after it is released: a log listener
// may wait for another thread that is itself about to search.
using PendingMessages = std::vector<std::pair<int, std::string>>;

void WriteMessages(const PendingMessages& inMessages)
{
    CLog* log = CLog::GetInstance();
    for (const auto& message : inMessages)
        log->Log(kCategory, message.first, message.second);
}

} // namespace

Resources::Resources()
{
    InitFromModulePath(GetDyLibFullPath());
}

Resources::~Resources()
{
    if (mSessionFolder.empty())
        return;
    // The error code overload is used because a destructor must not throw. Only a folder that
    // mkdtemp made for this object is ever stored in mSessionFolder, so nothing else is removed.
    std::error_code ignored;
    std::filesystem::remove_all(mSessionFolder, ignored);
}

const char* Resources::GetSessionOnlyText()
{
    return "No user folder can be written: presets, MIDI configs and preferences last for this session, "
           "nothing will be saved";
}

bool Resources::EnsureUserFolder()
{
    // Read before the locked block, since GetUserFolder takes the same mutex.
    const std::string userFolder = GetUserFolder();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mSessionFolder.empty())
            return false;
    }
    if (userFolder.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(userFolder, error);
    // The folder itself decides, not the error of create_directories, which is kept for the log.
    // Write permission alone is not enough: without X_OK the files inside a folder cannot be
    // reached.
    if (PathExists(userFolder) && ::access(userFolder.c_str(), W_OK | X_OK) == 0)
        return true;

    std::error_code ignored;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty())
        temporary = "/tmp";
    std::string pattern = (temporary / ("norvane-session-" + mProductName + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a closing
    // null. Product "Demo" under "/tmp" gives "/tmp/norvane-session-Demo-" and six chosen
    // characters.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    CLog* log = CLog::GetInstance();
    if (!::mkdtemp(name.data()))
    {
        log->Log(kCategory, kLogError, "[CONF] Cannot make a session folder in ", temporary.string());
        return false;
    }
    bool made = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The mutex was free while the folder was made, so two threads may each arrive with one.
        // The first to get here sets the session folder; the other drops its own and also answers
        // false.
        if (mSessionFolder.empty())
        {
            mSessionFolder = name.data();
            made = true;
        }
    }
    if (!made)
    {
        // The losing folder is still empty, so a plain remove is enough.
        std::filesystem::remove(name.data(), ignored);
        return false;
    }
    log->Log(kCategory, kLogError, "[CONF] ", GetSessionOnlyText(), " (", userFolder, ": ",
             error ? error.message() : std::string("not writable"), ")");
    // Has to follow the setting of mSessionFolder: the user folder now resolves to a path inside
    // the session folder, and this creates it there.
    MakeUserFolder("");
    return false;
}

bool Resources::IsSessionOnly() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mSessionFolder.empty();
}

void Resources::ResetForModulePath(const std::string& inModulePath)
{
    std::string sessionFolder;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSearchFolders.clear();
        mResourcesFolder.clear();
        // Taken out under the mutex and deleted after its release, so that disk work does not hold
        // up searching threads. The sets of swept and reserved user folders are kept, so a folder
        // swept before the reset is not swept again.
        sessionFolder.swap(mSessionFolder);
    }
    if (!sessionFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(sessionFolder, ignored);
    }
    InitFromModulePath(inModulePath);
}

void Resources::InitFromModulePath(const std::string& inModulePath)
{
    CLog* log = CLog::GetInstance();
    std::string programData;
    const bool found = GetKnownFolderPath(KnownFolder::ProgramData, programData);
    log->Log(kCategory, kLogInfo, "[CONF] ProgramData Path : ", programData);
    if (!found)
        log->Log(kCategory, kLogError, "[CONF] ProgramData not found - Path : ", programData);
    // Paths are formed by adding "/Norvane", so final separators go first: "/data//" becomes
    // "/data". A bare "/" becomes empty, which the getters treat as unknown.
    while (!programData.empty() && (programData.back() == '/' || programData.back() == '\\'))
        programData.pop_back();

    std::string productName;
    log->Log(kCategory, kLogNotice, "[CONF] GetDyLibFullPath filename:", inModulePath);
    if (!inModulePath.empty())
    {
        productName = RemoveFileExtension(GetFileNameOfPath(inModulePath));
        // One product name is mapped to another, so modules under either name share one user
        // folder.
        if (productName == "Tonebay 3")
            productName = "Tonebay 4";
        log->Log(kCategory, kLogNotice, "[CONF] productname:", productName);
    }
    else
    {
        log->Log(kCategory, kLogNotice, "[CONF] DyLibFullPath not found - Path : ", inModulePath);
    }

    // The values are worked out and logged without the mutex, then stored together, so that a
    // thread reading under the mutex does not see a new program data path with an old product
    // name.
    std::lock_guard<std::mutex> lock(mMutex);
    mProgramDataPath = programData;
    mProductName = productName;
    mModulePath = inModulePath;
}

void Resources::BuildDefaultSearchFolders()
{
    PendingMessages messages;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        BuildDefaultSearchFoldersLocked(messages);
    }
    WriteMessages(messages);
}

std::string Resources::GetUserFolder() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Chosen at each call, so the switch to a session folder shows at the next call; a path that a
    // caller kept from before still points to the old place.
    const std::string& programData = mSessionFolder.empty() ? mProgramDataPath : mSessionFolder;
    if (programData.empty() || mProductName.empty())
        return std::string();
    return programData + "/Norvane/" + mProductName;
}

std::string Resources::GetSharedPresetsFolder() const
{
    // Goes through GetProgramDataPath, so in a session-only run the shared presets folder lies in
    // the session folder too.
    const std::string programData = GetProgramDataPath();
    return programData.empty() ? std::string() : programData + "/Norvane/Presets";
}

std::string Resources::GetProgramDataPath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSessionFolder.empty() ? mProgramDataPath : mSessionFolder;
}

std::string Resources::MakeUserFolder(const std::string& inSubFolder) const
{
    const std::string userFolder = GetUserFolder();
    if (userFolder.empty())
    {
        CLog::GetInstance()->Log(kCategory, kLogError, "[CONF] No user folder: the program data folder is not known");
        return std::string();
    }
    const std::string folder = inSubFolder.empty() ? userFolder : userFolder + "/" + inSubFolder;
    std::error_code error;
    // An existing folder is no error here, so repeated calls with the same name succeed.
    std::filesystem::create_directories(folder, error);
    if (error || !PathExists(folder))
    {
        CLog::GetInstance()->Log(kCategory, kLogError, "[CONF] Cannot make the folder ", folder, " : ",
                                 error.message());
        return std::string();
    }
    return folder;
}

void Resources::RemoveStaleTemporaries()
{
    const std::string userFolder = GetUserFolder();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The order of the tests matters: insert comes last, so a reserved folder is not marked as
        // swept, which would make its reserved sweep return without doing anything. Testing and
        // marking under one lock lets only one of two threads go on to sweep.
        if (userFolder.empty() || mReservedUserFolders.count(userFolder) != 0 ||
            !mSweptUserFolders.insert(userFolder).second)
            return;
    }
    SweepFolders({userFolder, GetSharedPresetsFolder()});
}

std::vector<std::string> Resources::ReserveStaleTemporariesSweep()
{
    const std::string userFolder = GetUserFolder();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (userFolder.empty() || mSweptUserFolders.count(userFolder) != 0)
            return {};
        // Two callers may reserve the same folder and both receive the list. The set holds one
        // entry, so the first to sweep erases it and the second finds nothing to erase.
        mReservedUserFolders.insert(userFolder);
    }
    return {userFolder, GetSharedPresetsFolder()};
}

void Resources::SweepReservedStaleTemporaries(const std::vector<std::string>& inFolders)
{
    if (inFolders.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The first entry is the user folder, the key of both sets. Erasing comes first, so the
        // reservation is used up even when the folder turns out to be swept already.
        if (mReservedUserFolders.erase(inFolders.front()) == 0 || !mSweptUserFolders.insert(inFolders.front()).second)
            return;
    }
    SweepFolders(inFolders);
}

void Resources::SweepFolders(const std::vector<std::string>& inFolders)
{
    // The shared presets folder lies beside the user folder, not in it: preset saves cut short
    // leave their temporaries there too.
    for (const std::string& folder : inFolders)
        for (const std::string& path : RemoveStaleTemporaryFiles(folder))
            CLog::GetInstance()->Log(kCategory, kLogNotice,
                                     "[CONF] Removed the temporary file of an interrupted save: ", path);
}

std::vector<std::string> Resources::GetSearchFolders() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSearchFolders;
}

// Appends the defaults in the order in which FindFile tries them, so an earlier folder wins over a
// later one. The caller holds the mutex, and nothing called here may take it again, GetUserFolder
// included.
void Resources::BuildDefaultSearchFoldersLocked(PendingMessages& outMessages)
{
    const std::string binary = GetDirectoryOfPath(mModulePath) + "/";
    const std::string parent = GetDirectoryOfPath(binary);
    const std::string grandParent = GetDirectoryOfPath(parent);

    mSearchFolders.push_back(binary);
    outMessages.emplace_back(kLogNotice, "[CONF] Get Current Binary Folder absolute path:" + binary);
    mSearchFolders.push_back(binary + "resources/");
    mSearchFolders.push_back(parent + "/resources/");
    // A VST3 bundle keeps its resources in Contents/Resources: file names are case-sensitive here.
    mSearchFolders.push_back(parent + "/Resources/");
    mSearchFolders.push_back(parent + "/");
    // The empty entry leaves the name as it is: relative to the working directory, or a full path
    // when the name is absolute.
    mSearchFolders.push_back("");
    const std::string workingCopy = grandParent + "/data/resources/";
    mSearchFolders.push_back(workingCopy);
    outMessages.emplace_back(kLogNotice, "[CONF] Get Working copy resources folder:" + workingCopy);
    const std::string programData = mProgramDataPath + "/Norvane/" + mProductName + "/";
    mSearchFolders.push_back(programData);
    outMessages.emplace_back(kLogNotice, "[CONF] Get Program Data Product Absolute path:" + programData);
    mSearchFolders.push_back(programData + "resources/");
}

bool Resources::IsSharedLibraryName(const std::string& inName)
{
    const std::string name = GetFileNameOfPath(inName);
    // "x.so" or a versioned "x.so.1.2"
    for (size_t so = name.find(".so"); so != std::string::npos; so = name.find(".so", so + 1))
    {
        // What follows ".so" decides: "x.so" leaves nothing and "x.so.1.2" leaves ".1.2", both
        // accepted. "x.sound" leaves "und" and "x.so1" leaves "1", both refused. The loop then
        // tries a later ".so", so "a.so.b.so" is accepted at its second one.
        const std::string rest = name.substr(so + 3);
        if (rest.find_first_not_of(".0123456789") == std::string::npos && (rest.empty() || rest[0] == '.'))
            return true;
    }
    return false;
}

// Gives the folder, not the full path, and leaves outFolder alone when nothing is found. An empty
// outFolder can be a valid hit in the working directory, so callers must go by the return value.
bool Resources::FindFile(const std::string& inName, std::string& outFolder, bool inWarn)
{
    PendingMessages messages;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mSearchFolders.empty())
            BuildDefaultSearchFoldersLocked(messages);

        // A shared library is never taken from the working directory: only absolute folders count.
        const bool library = IsSharedLibraryName(inName);
        // Tests the joined path, not the folder: "x.so" with the empty entry stays "x.so" and is
        // skipped, while an absolute library name passes.
        auto searchable = [library](const std::string& inPath) { return !library || (!inPath.empty() && inPath[0] == '/'); };

        // While no resources folder is set this is the bare name, so a file that is not a library
        // is tried in the working directory before the search list.
        const std::string first = mResourcesFolder + inName;
        if (searchable(first) && PathExists(first))
        {
            outFolder = mResourcesFolder;
            messages.emplace_back(kLogInfo, "[CONF] File found on " + first);
            found = true;
        }
        else
        {
            std::string tried;
            for (const std::string& folder : mSearchFolders)
            {
                const std::string path = folder + inName;
                if (!searchable(path))
                    continue;
                if (PathExists(path))
                {
                    outFolder = folder;
                    messages.emplace_back(kLogInfo, "[CONF] File found on " + path);
                    found = true;
                    break;
                }
                // Collected for the message of a failed search; paths skipped by the library rule
                // do not appear in it.
                tried += path;
                tried += "\n";
            }
            if (!found)
                messages.emplace_back(inWarn ? kLogWarning : kLogInfo, "[CONF] File not found on " + tried);
        }
    }
    WriteMessages(messages);
    return found;
}

void Resources::AddNewResourcesPath(const std::string& inFolder)
{
    CLog::GetInstance()->Log(kCategory, kLogInfo, "AddNewResourcesPath : ", inFolder);
    PendingMessages messages;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The defaults must be in place before the insertion: they are built only into an empty
        // list, so a folder added first would keep FindFile from ever adding them.
        if (mSearchFolders.empty())
            BuildDefaultSearchFoldersLocked(messages);
        if (!inFolder.empty())
        {
            std::string folder = inFolder;
            if (folder.back() != '/')
                folder += "/";
            // An earlier entry for the same folder is dropped, so adding moves it to the front
            // instead of doubling it: A, B, C with B added becomes B, A, C. The final "/" is added
            // first so that "/s" and "/s/" compare equal.
            mSearchFolders.erase(std::remove(mSearchFolders.begin(), mSearchFolders.end(), folder),
                                 mSearchFolders.end());
            mSearchFolders.insert(mSearchFolders.begin(), folder);
            mResourcesFolder = folder;
        }
    }
    WriteMessages(messages);
}

// Changes only the folder tried first; unlike AddNewResourcesPath it leaves the search list alone.
// An empty name clears the setting.
void Resources::SetResourcesFolder(const std::string& inFolder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResourcesFolder = inFolder;
    if (!mResourcesFolder.empty() && mResourcesFolder.back() != '/')
        mResourcesFolder += "/";
}

std::string Resources::GetResourcesFolder() const
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Copied so that the log call below runs with the mutex released.
        folder = mResourcesFolder;
    }
    if (folder.empty())
        CLog::GetInstance()->Log(kCategory, kLogError, "Resources Folder not yet defined");
    return folder;
}

} // namespace Norvane

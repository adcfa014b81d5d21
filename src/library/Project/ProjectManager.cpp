#include "Project/ProjectManager.h"

#include "CLog.h"
#include "FileTools.h"
#include "Resources.h"
#include "Preset/PresetSampleFiles.h"
#include "ReplacingFileWriter.h"
#include "PresetBrowser/CopyFolder.h"
#include "PresetBrowser/FolderArchive.h"
#include "PresetBrowser/PlaylistController.h"
#include "StoreLock.h"
#include "ZipFile.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "internal";
constexpr const char* kProjectsFolder = "projects";
constexpr const char* kInfoFile = "project_info.xml";
constexpr const char* kReservedFolder = "reserved";

fs::path U8(const std::string& inPath)
{
    return fs::u8path(inPath);
}

bool ExistsNoFollow(const fs::path& inPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(inPath, error));
}

// Copies a file through a temporary one beside the target, renamed into place once complete: the
// target's name never holds part of a copy, whatever stops it. False, with the reason, otherwise.
bool CopyWhole(const fs::path& inFrom, const fs::path& inTo, std::string& outError)
{
    std::ifstream stream(inFrom, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (!stream)
    {
        outError = "cannot read " + inFrom.u8string();
        return false;
    }
    return ReplaceFileContent(inTo.u8string(), bytes.str(), outError);
}

// A folder of this writer alone in the user folder's "tmp" (where no concert, playlist or preset
// name leads), made new like mkdtemp and removed, with its content, by its exact path when the
// object goes: another instance's save, load or start never removes what this one stages.
class ConcertStaging
{
public:
    explicit ConcertStaging(const char* inPurpose)
    {
        const std::string parent = Norvane::Resources::GetInstance()->MakeUserFolder("tmp");
        mPath = parent.empty() ? std::string() : MakeStagingFolder(parent, inPurpose);
        if (mPath.empty())
            throw std::runtime_error("Cannot create a staging folder for the concert in " + parent);
    }
    ~ConcertStaging()
    {
        std::error_code error;
        fs::remove_all(U8(mPath), error);
        if (error)
            NLOG("internal", kLogWarning, "Cannot remove the staging folder ", mPath, ": ", error.message());
    }
    ConcertStaging(const ConcertStaging&) = delete;
    ConcertStaging& operator=(const ConcertStaging&) = delete;

    const std::string& Path() const { return mPath; }
    // A sub-folder of the staging folder (made when it does not exist).
    std::string Make(const std::string& inName) const
    {
        const fs::path folder = U8(mPath) / U8(inName);
        fs::create_directory(folder);
        return folder.generic_u8string();
    }

private:
    std::string mPath;
};

std::string AttributeOf(const xml_tools::Node* inNode, const char* inName);

// Between the steps of a concert change: where tests stop the process (the playlist store's hook).
void ConcertStep(const char* inStep)
{
    PlaylistController::StoreStep(inStep);
}

// The store's lock (shared with the playlist changes), held by every concert change from its first
// read to its last write; the caller changes nothing when it is busy.
std::unique_ptr<StoreLock> LockStore(const char* inWhat, const std::string& inName)
{
    auto lock = std::make_unique<StoreLock>(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"),
                                            PlaylistController::sStoreLockMilliseconds);
    if (!lock->IsBusy())
        return lock;
    NLOG("internal", kLogError, "Cannot ", inWhat, " project ", inName, ": another instance holds the store");
    return nullptr;
}

// The record of a concert change in several steps: written (atomically) before its first step that
// the start cannot tell apart, removed after its last. kind is "save", "load", "rename", "import",
// "delete", "demo" (the factory demo swapped in before its load; old_name kSetAside when the user's
// own demo was set aside) or kRestore / kRestoreSetAside (the way back from the demo; old_name the
// concert to load then); a rename's old_name is the renamed concert's name.
constexpr const char* kSetAside = "set aside";
constexpr const char* kRestore = "restore";
constexpr const char* kRestoreSetAside = "restore set aside";
struct ChangeRecord
{
    std::string mKind;
    std::string mName;
    std::string mOldName;
};

bool WriteChangeRecord(const ChangeRecord& inRecord)
{
    const std::string path = ProjectManager::GetChangeRecordPath();
    xml_tools::Document document;
    xml_tools::Node* root = path.empty() ? nullptr : xml_tools::CreateDocument(&document);
    if (!root)
        return false;
    xml_tools::Node* change = xml_tools::CreateNode(&document, "change", root);
    xml_tools::AppendAttribute(change, "kind", inRecord.mKind);
    xml_tools::AppendAttribute(change, "name", inRecord.mName);
    xml_tools::AppendAttribute(change, "old_name", inRecord.mOldName);
    if (xml_tools::SaveFile(path, &document))
        return true;
    NLOG("internal", kLogError, "The record of the concert change could not be written: ", path);
    return false;
}

bool ReadChangeRecord(ChangeRecord& outRecord)
{
    const std::string path = ProjectManager::GetChangeRecordPath();
    if (path.empty() || !ExistsNoFollow(U8(path)))
        return false;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root =
            xml_tools::LoadFile(path, &document, buffer) ? document.first_node("rootnode") : nullptr;
        const xml_tools::Node* change = root ? root->first_node("change") : nullptr;
        if (change)
        {
            outRecord = {AttributeOf(change, "kind"), AttributeOf(change, "name"), AttributeOf(change, "old_name")};
            return true;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("internal", kLogError, "The record of a concert change cannot be read: ", exception.what());
    }
    return false;
}

void RemoveChangeRecord()
{
    const std::string path = ProjectManager::GetChangeRecordPath();
    std::error_code error;
    if (!path.empty())
        fs::remove(U8(path), error);
    if (error)
        NLOG("internal", kLogError, "The record of the concert change could not be removed: ", error.message());
}

std::string Now()
{
    return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inText;
}

// The element's attribute, "" when absent.
std::string AttributeOf(const xml_tools::Node* inNode, const char* inName)
{
    const xml_tools::Attribute* attribute = inNode->first_attribute(inName);
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// The name of a directory entry whose extension is exactly the archive's, less that extension.
bool ProjectNameOf(const fs::path& inEntry, std::string& outName)
{
    const std::string extension = ProjectManager::kExtension;
    const std::string last = inEntry.filename().u8string();
    if (inEntry.extension().u8string() != extension || last.size() <= extension.size())
        return false;
    outName = last.substr(0, last.size() - extension.size());
    return true;
}

// Entry name -> content of an archive; empty when it cannot be read.
std::map<std::string, std::string> ArchiveContent(const std::string& inPath)
{
    std::ifstream stream(U8(inPath), std::ios::binary);
    if (!stream)
        return {};
    try
    {
        zip::ZipFile zip;
        zip.Read(stream);
        return zip.GetData();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

// Reads the list file: its entries as written and the current concert's name; false when it is
// absent. A file that does not parse (or has no "rootnode") is set aside, renamed with the suffix
// ".damaged" (numbered when taken), and answers false with outDamaged: it counts as absent.
bool ReadInfoFile(const std::string& inPath, std::vector<ProjectInfoEntry>& outEntries, std::string& outCurrent,
                  bool& outDamaged)
{
    outEntries.clear();
    outCurrent.clear();
    outDamaged = false;
    if (!ExistsNoFollow(U8(inPath)))
        return false;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root =
            xml_tools::LoadFile(inPath, &document, buffer) ? document.first_node("rootnode") : nullptr;
        if (root)
        {
            for (const xml_tools::Node* node = root->first_node("project"); node;
                 node = node->next_sibling("project"))
                outEntries.push_back({AttributeOf(node, "name"), AttributeOf(node, "date")});
            if (const xml_tools::Node* current = root->first_node("current"))
                outCurrent = AttributeOf(current, "name");
            return true;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, "Cannot parse project_info.xml file. File is corupted: ", exception.what());
    }
    std::string aside = inPath + ".damaged";
    for (int32_t number = 2; ExistsNoFollow(U8(aside)); ++number)
        aside = inPath + ".damaged" + std::to_string(number);
    std::error_code error;
    fs::rename(U8(inPath), U8(aside), error);
    if (error)
        NLOG(kCategory, kLogError, "The damaged list of concerts could not be set aside: ", error.message());
    else
        NLOG(kCategory, kLogWarning, "The damaged list of concerts is kept as ", aside, ": it is made again");
    outDamaged = !error;
    return false;
}

} // namespace

std::vector<ProjectInfoEntry> ProjectManager::RebuildProjectInfo()
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(U8(GetProjectsFolder()), error), end; !error && it != end; it.increment(error))
    {
        std::string name;
        if (ProjectNameOf(it->path(), name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<ProjectInfoEntry> entries;
    const std::string now = Now();
    for (const std::string& name : names)
        entries.push_back({name, now});
    WriteProjectInfo(entries);
    return entries;
}

bool ProjectManager::IsLoadableConcertArchive(const std::string& inBytes, std::string& outReason) const
{
    std::map<std::string, std::string> entries;
    try
    {
        std::istringstream stream(inBytes);
        zip::ZipFile zip;
        zip.Read(stream);
        for (const zip::ZipDirectoryEntry& entry : zip.GetEntries())
        {
            const auto data = zip.GetData().find(entry.mFileName);
            const bool folder = !entry.mFileName.empty() && entry.mFileName.back() == '/';
            if (data == zip.GetData().end() && !folder)
                throw std::runtime_error("entry " + entry.mFileName + " has no data");
            // Stored entries are checked here; deflated ones when they are unpacked.
            if (data != zip.GetData().end() && entry.mCompressionMethod == 0 &&
                (data->second.size() != entry.mUncompressedSize ||
                 zip::ZipFile::ComputeCrc32(data->second.data(), data->second.size()) != entry.mCrc32))
                throw std::runtime_error("damaged entry " + entry.mFileName);
            entries.emplace(entry.mFileName, std::string());
        }
    }
    catch (const std::exception& e)
    {
        outReason = std::string("not a concert archive (") + e.what() + ")";
        return false;
    }
    // The concert folder: the top folder named with the extension.
    std::set<std::string> tops;
    for (const auto& [name, unused] : entries)
    {
        const std::string top = name.substr(0, name.find('/'));
        if (top.size() > std::string(kExtension).size() &&
            top.compare(top.size() - std::string(kExtension).size(), std::string::npos, kExtension) == 0)
            tops.insert(top);
    }
    if (tops.size() != 1)
    {
        outReason = "the archive holds no concert";
        return false;
    }
    for (IProjectResource* resource : mResources)
    {
        const std::string prefix = *tops.begin() + "/" + U8(resource->GetPath()).filename().u8string() + "/";
        const auto below = entries.lower_bound(prefix);
        if (below == entries.end() || below->first.compare(0, prefix.size(), prefix) != 0)
        {
            outReason = "the archive holds no " + resource->GetFileName();
            return false;
        }
    }
    return true;
}

// ---- Resources ----

void IProjectResource::CopyProjectFolder(const std::string& inDestinationFolder)
{
    PrepareForCopy(inDestinationFolder);
    const fs::path source = U8(GetPath());
    const fs::path destination = U8(inDestinationFolder);
    std::error_code error;
    // The archive must not be written without what this resource holds: a destination that is gone
    // or a copy that failed fails the save.
    if (!fs::is_directory(fs::symlink_status(destination, error)))
        throw std::runtime_error("the staging folder " + destination.generic_u8string() + " is gone");
    if (!fs::exists(source, error))
    {
        NLOG(kCategory, kLogWarning, "Cannot save project: Cannot copy ", source.generic_u8string());
        return;
    }
    if (fs::is_directory(source, error))
        CopyFolder(source, destination / source.filename());
    else
        fs::copy_file(source, destination / U8(GetFileName()), fs::copy_options::overwrite_existing, error);
    if (error)
        throw std::runtime_error("Cannot copy " + source.generic_u8string() + " - " + error.message());
}

bool IProjectResource::RestoreProjectFolder(const std::string& inSourcePath, const std::function<bool()>& inBeforeSwap)
{
    const fs::path target = U8(GetPath());
    const fs::path source = U8(inSourcePath);
    std::error_code error;
    // The resource stays as it is unless the archive holds its replacement.
    if (!ExistsNoFollow(source))
    {
        NLOG(kCategory, kLogWarning, "Error while restoring project file. The project is corupted.");
        return false;
    }
    if (fs::is_directory(fs::symlink_status(source, error)))
    {
        // The copy is made whole beside the resource first; only then is the resource set aside (one
        // rename), the copy put in its place (one rename) and what was set aside removed. A kill at
        // any point is finished or undone at start (RepairRestore).
        const fs::path staged = target.parent_path() / U8(target.filename().u8string() + ".restore");
        const fs::path replaced = target.parent_path() / U8(target.filename().u8string() + ".replaced");
        try
        {
            if (ExistsNoFollow(staged))
                fs::remove_all(staged);
            CopyFolder(source, staged);
            if (ExistsNoFollow(replaced))
                fs::remove_all(replaced);
            ConcertStep("copy staged");
            if (inBeforeSwap && !inBeforeSwap())
                throw std::runtime_error("the replacement could not be recorded");
            const bool present = ExistsNoFollow(target);
            if (present)
                fs::rename(target, replaced);
            ConcertStep("resource set aside");
            try
            {
                fs::rename(staged, target);
            }
            catch (...)
            {
                if (present)
                    fs::rename(replaced, target, error);
                throw;
            }
            ConcertStep("resource replaced");
            fs::remove_all(replaced, error);
            ConcertStep("set-aside removed");
            return true;
        }
        catch (const std::exception& e)
        {
            fs::remove_all(staged, error);
            NLOG(kCategory, kLogWarning, "Error while restoring project file: ", e.what());
            return false;
        }
    }
    if (fs::is_directory(fs::symlink_status(target, error)))
    {
        NLOG(kCategory, kLogWarning, "Error while restoring project file: ", target.u8string(),
             " is a folder, the archive holds a file");
        return false;
    }
    // A file: copied beside the target, then renamed over it.
    const fs::path staged = target.parent_path() / U8(target.filename().u8string() + ".restore");
    fs::create_directories(target.parent_path(), error);
    error.clear();
    fs::copy_file(source, staged, fs::copy_options::overwrite_existing, error);
    if (!error && inBeforeSwap && !inBeforeSwap())
        error = std::make_error_code(std::errc::io_error);
    if (!error)
        fs::rename(staged, target, error);
    if (error)
    {
        std::error_code ignored;
        fs::remove(staged, ignored);
        NLOG(kCategory, kLogWarning, "Error while restoring project file: ", error.message());
        return false;
    }
    return true;
}

void IProjectResource::RepairRestore(const std::string& inPath)
{
    const fs::path target = U8(inPath);
    const fs::path staged = target.parent_path() / U8(target.filename().u8string() + ".restore");
    const fs::path replaced = target.parent_path() / U8(target.filename().u8string() + ".replaced");
    std::error_code error;
    // The folder's parent may have been made again, empty, as the instance started.
    const bool gone = !ExistsNoFollow(target) || (fs::is_directory(fs::symlink_status(target, error)) &&
                                                  fs::is_empty(target, error) && !error);
    if (gone && ExistsNoFollow(replaced))
    {
        if (ExistsNoFollow(target))
            fs::remove(target, error);
        fs::rename(ExistsNoFollow(staged) ? staged : replaced, target, error);
        NLOG(kCategory, kLogWarning, "A concert load cut short is ", ExistsNoFollow(replaced) ? "finished" : "undone",
             " for ", target.u8string());
    }
    if (error || !ExistsNoFollow(target))
    {
        NLOG(kCategory, kLogError, "Cannot repair ", target.u8string(), error ? ": " + error.message() : "");
        return;
    }
    for (const fs::path& leftover : {staged, replaced})
        if (ExistsNoFollow(leftover))
        {
            fs::remove_all(leftover, error);
            NLOG(kCategory, kLogNotice, "Removed what a concert load cut short left: ", leftover.u8string());
        }
}

// ---- Manager ----

ProjectManager::ProjectManager(std::string inRootFolder, PlaylistController* inPlaylists)
    : mRootFolder(std::move(inRootFolder))
    , mPlaylists(inPlaylists)
{
}

void ProjectManager::RemoveResource(IProjectResource* inResource)
{
    mResources.erase(std::remove(mResources.begin(), mResources.end(), inResource), mResources.end());
}

bool ProjectManager::IsSafeProjectName(const std::string& inName)
{
    return !inName.empty() && inName != "." && inName != ".." &&
           inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string ProjectManager::GetProjectsFolder() const
{
    return (U8(mRootFolder) / kProjectsFolder).generic_u8string();
}

std::string ProjectManager::GetProjectFilePath(const std::string& inName) const
{
    return (U8(GetProjectsFolder()) / U8(inName + kExtension)).u8string();
}

std::string ProjectManager::GetFactoryDemoPath() const
{
    return (U8(GetProjectsFolder()) / kReservedFolder / U8(std::string(kDemoName) + kExtension)).u8string();
}

std::string ProjectManager::GetSetAsideDemoPath() const
{
    return (U8(GetProjectsFolder()) / kReservedFolder / U8(std::string(kDemoName) + "_tmp" + kExtension)).u8string();
}

void ProjectManager::RemoveCutShortLoad()
{
    // Where loads unpacked before they staged in a folder of their own: a kill may have left one.
    const fs::path unpack = U8(GetProjectsFolder()) / "tmp_loadproject";
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(unpack, error)))
        return;
    fs::remove_all(unpack, error);
    NLOG(kCategory, kLogNotice, "Removed what a concert load cut short left: ", unpack.u8string());
}

std::string ProjectManager::GetChangeRecordPath()
{
    const std::string folder = Norvane::Resources::GetInstance()->MakeUserFolder("tmp");
    return folder.empty() ? std::string() : folder + "/concert.change.xml";
}

void ProjectManager::RepairCutShortChange()
{
    // What another instance is doing is no kill's: it is repaired at a start when none holds the store.
    const auto lock = LockStore("repair", std::string());
    if (!lock)
        return;
    ChangeRecord record;
    const bool recorded = ReadChangeRecord(record);
    // A load's copy that is still beside its resource, the resource not set aside, never took its place.
    bool replaced = true;
    for (IProjectResource* resource : mResources)
    {
        const std::string path = resource->GetPath();
        if (ExistsNoFollow(U8(path + ".restore")) && !ExistsNoFollow(U8(path + ".replaced")))
            replaced = false;
        IProjectResource::RepairRestore(path);
    }
    if (recorded && IsSafeProjectName(record.mName))
    {
        const std::string& name = record.mName;
        const bool archived = ExistsNoFollow(U8(GetProjectFilePath(name)));
        bool finished = false;
        if (record.mKind == "load" && replaced)
        {
            finished = true;
            mCurrentProjectName = name;
            UpdateProjectInfo(false);
        }
        // The archive is replaced whole or not at all: it holds the save when it holds what is saved.
        else if (record.mKind == "save" && archived && !DiffersFromArchive(name))
        {
            finished = true;
            mCurrentProjectName = name;
            UpdateProjectInfo(true);
        }
        // The new name was free: its archive is the rename's.
        else if (record.mKind == "rename" && archived && IsSafeProjectName(record.mOldName))
        {
            finished = true;
            mCurrentProjectName = name;
            UpdateProjectInfo(false);
            if (ExistsNoFollow(U8(GetProjectFilePath(record.mOldName))))
                DeleteSteps(record.mOldName, false);
            else
                RemoveProjectInfoEntry(record.mOldName);
        }
        else if (record.mKind == "import" && archived)
        {
            finished = true;
            const std::vector<ProjectInfoEntry> entries = ReadProjectInfo();
            if (std::none_of(entries.begin(), entries.end(), [&](const ProjectInfoEntry& e) { return e.name == name; }))
                AddProjectInfoEntry(name);
        }
        // A demo swap whose load never began: the factory copy goes, the user's demo comes back.
        else if (record.mKind == "demo" && name == kDemoName)
        {
            const fs::path user = U8(GetProjectFilePath(kDemoName));
            const fs::path setAside = U8(GetSetAsideDemoPath());
            std::error_code error;
            if (record.mOldName != kSetAside || ExistsNoFollow(setAside))
                fs::remove_all(user, error);
            if (record.mOldName == kSetAside && ExistsNoFollow(setAside))
                fs::rename(setAside, user, error);
            else if (record.mOldName != kSetAside)
                RemoveProjectInfoEntry(kDemoName);
            if (error)
                NLOG(kCategory, kLogError, "Cannot put the user's demo concert back: ", error.message());
        }
        // A way back from the demo: the demo's copy goes unless the user's own demo is back in its
        // place, the user's demo comes back, the concert before the demo is loaded.
        else if ((record.mKind == kRestore || record.mKind == kRestoreSetAside) && name == kDemoName)
        {
            finished = true;
            const fs::path user = U8(GetProjectFilePath(kDemoName));
            const fs::path setAside = U8(GetSetAsideDemoPath());
            if (archived && (record.mKind == kRestore || ExistsNoFollow(setAside)))
                DeleteSteps(kDemoName, false);
            std::error_code error;
            if (ExistsNoFollow(setAside))
                fs::rename(setAside, user, error);
            if (error)
                NLOG(kCategory, kLogError, "Cannot put the user's demo concert back: ", error.message());
            mDemoLoaded = false;
            if (IsSafeProjectName(record.mOldName) && ExistsNoFollow(U8(GetProjectFilePath(record.mOldName))))
                LoadStep(record.mOldName);
        }
        else if (record.mKind == "delete" && !archived)
        {
            finished = true;
            if (mCurrentProjectName == name)
                mCurrentProjectName.clear();
            if (!RemoveProjectInfoEntry(name))
                UpdateProjectInfo(false);
        }
        NLOG(kCategory, kLogWarning, "The concert ", record.mKind, " of ", name, " that was cut short is ",
             finished ? "finished" : "undone");
    }
    if (recorded || ExistsNoFollow(U8(GetChangeRecordPath())))
        RemoveChangeRecord();
    RemoveCutShortLoad();
}

std::vector<std::string> ProjectManager::GetProjectNames()
{
    std::vector<std::string> names;
    const fs::path folder = U8(GetProjectsFolder());
    try
    {
        std::error_code error;
        const fs::file_status status = fs::status(folder, error);
        if (error || !fs::exists(status))
        {
            NLOG(kCategory, kLogWarning, "Project folder does not exist, a new one will be created : ",
                 folder.generic_u8string());
            fs::create_directory(folder);
            return names;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        {
            std::string name;
            if (ProjectNameOf(entry.path(), name))
                names.push_back(name);
        }
        const std::vector<ProjectInfoEntry> entries = ReadProjectInfo();
        size_t position = 0;
        for (const ProjectInfoEntry& entry : entries)
        {
            if (position >= names.size())
                break;
            const auto found = std::find(names.begin() + static_cast<std::ptrdiff_t>(position), names.end(), entry.name);
            if (found != names.end())
                std::iter_swap(found, names.begin() + static_cast<std::ptrdiff_t>(position++));
        }
        std::vector<ProjectInfoEntry> updated = entries;
        bool appended = false;
        for (const std::string& name : names)
            if (std::none_of(entries.begin(), entries.end(), [&](const ProjectInfoEntry& e) { return e.name == name; }))
            {
                updated.push_back({name, std::string()});
                appended = true;
            }
        if (appended)
            WriteProjectInfo(updated);
    }
    catch (const fs::filesystem_error& e)
    {
        NLOG(kCategory, kLogError, "Failed to find/create project directory: ", e.what());
    }
    return names;
}

bool ProjectManager::IsProjectNameFree(const std::string& inName)
{
    const std::string candidate = Lower(inName);
    for (const std::string& name : GetProjectNames())
        if (Lower(name) == candidate)
            return false;
    return true;
}

std::vector<ProjectInfoEntry> ProjectManager::ReadProjectInfo()
{
    std::vector<ProjectInfoEntry> entries;
    std::string current;
    bool damaged = false;
    const std::string path = (U8(GetProjectsFolder()) / kInfoFile).u8string();
    if (!ReadInfoFile(path, entries, current, damaged))
        return damaged ? RebuildProjectInfo() : std::vector<ProjectInfoEntry>();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const ProjectInfoEntry& e) { return e.name.empty() || e.date.empty(); }),
                  entries.end());
    return entries;
}

bool ProjectManager::WriteProjectInfo(const std::vector<ProjectInfoEntry>& inEntries)
{
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    if (!root)
        return false;
    for (const ProjectInfoEntry& entry : inEntries)
        xml_tools::CreateNodeWithAttributes(&document, "project", root, "name", entry.name, "date", entry.date);
    xml_tools::Node* current = xml_tools::CreateNode(&document, "current", root);
    xml_tools::AppendAttribute(current, "name", mCurrentProjectName);
    std::error_code error;
    fs::create_directories(U8(GetProjectsFolder()), error);
    // Written whole to a temporary file, then renamed over the list file.
    return xml_tools::SaveFile((U8(GetProjectsFolder()) / kInfoFile).u8string(), &document);
}

std::string ProjectManager::ReadCurrentProjectName()
{
    std::vector<ProjectInfoEntry> entries;
    std::string current;
    bool damaged = false;
    const std::string path = (U8(GetProjectsFolder()) / kInfoFile).u8string();
    if (ReadInfoFile(path, entries, current, damaged))
        return current;
    // The list made again names the concert this instance holds as current.
    if (damaged)
        RebuildProjectInfo();
    return damaged ? mCurrentProjectName : std::string();
}

void ProjectManager::UpdateProjectInfo(bool inTouchCurrentDate)
{
    std::vector<ProjectInfoEntry> read;
    std::string current;
    bool damaged = false;
    const std::string path = (U8(GetProjectsFolder()) / kInfoFile).u8string();
    if (!ReadInfoFile(path, read, current, damaged) && damaged)
        read = RebuildProjectInfo();
    std::vector<ProjectInfoEntry> entries;
    bool found = false;
    for (ProjectInfoEntry& entry : read)
    {
        if (entry.name == mCurrentProjectName)
        {
            found = true;
            if (inTouchCurrentDate)
                entry.date = Now();
        }
        if (!entry.name.empty() && !entry.date.empty())
            entries.push_back(std::move(entry));
    }
    if (!found && !mCurrentProjectName.empty())
        entries.push_back({mCurrentProjectName, Now()});
    WriteProjectInfo(entries);
}

void ProjectManager::AddProjectInfoEntry(const std::string& inName)
{
    std::vector<ProjectInfoEntry> entries = ReadProjectInfo();
    entries.push_back({inName, Now()});
    WriteProjectInfo(entries);
}

bool ProjectManager::RemoveProjectInfoEntry(const std::string& inName)
{
    std::vector<ProjectInfoEntry> entries = ReadProjectInfo();
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const ProjectInfoEntry& e) { return e.name == inName; });
    if (found == entries.end())
        return false;
    entries.erase(found);
    WriteProjectInfo(entries);
    return true;
}

bool ProjectManager::CompressFolder(const std::string& inEntryName, const std::string& inSourceFolder,
                                    const std::string& inArchivePath)
{
    const fs::path source = U8(inSourceFolder);
    const fs::path archive = U8(inArchivePath);
    try
    {
        zip::ZipFile zip;
        AddFolderToZip(zip, source, inEntryName);
        std::ostringstream bytes;
        zip.Write(bytes);
        std::string error;
        if (!ReplaceFileContent(archive.u8string(), bytes.str(), error))
        {
            NLOG(kCategory, kLogError, "Cannot write the concert archive ", archive.generic_u8string(), ": ", error);
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "Cannot write the concert archive ", archive.generic_u8string(), ": ", e.what());
        return false;
    }
}

std::string ProjectManager::ComputeFileMD5(const std::string& inPath)
{
    std::ifstream stream(U8(inPath), std::ios::binary);
    std::istringstream nothing;
    return stream ? WrapperLib::ComputeMD5Hex(stream) : WrapperLib::ComputeMD5Hex(nothing);
}

void ProjectManager::TellViews(const std::string& inName)
{
    if (mProjectComponent)
        mProjectComponent->UpdateProjectName(inName);
    if (mProjectList)
        mProjectList->SetCurrentProject(inName);
}

void ProjectManager::SetModified(bool inModified)
{
    if (inModified == mModified)
        return;
    mModified = inModified;
    TellViews(mCurrentProjectName);
}

bool ProjectManager::CheckModified()
{
    return DiffersFromArchive(mCurrentProjectName);
}

bool ProjectManager::DiffersFromArchive(const std::string& inName)
{
    const std::string archive = GetProjectFilePath(inName);
    if (inName.empty() || !ExistsNoFollow(U8(archive)))
        return true;
    try
    {
        const ConcertStaging staging("concert-check");
        const std::string content = staging.Make("content");
        for (IProjectResource* resource : mResources)
            resource->CopyProjectFolder(content);
        const std::string rebuilt = (U8(staging.Path()) / "rebuilt.concert").u8string();
        if (!CompressFolder(inName + kExtension, content, rebuilt))
            return true;
        // The archive records when each entry was added: the contents are compared, not the bytes.
        return ArchiveContent(rebuilt) != ArchiveContent(archive);
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogWarning, "Cannot compare the concert ", inName, " with its archive: ", e.what());
        return true;
    }
}

bool ProjectManager::IsSaveQuestionDue()
{
    return mProjectComponent && !mCurrentProjectName.empty() && mModified && GetProjectNames().size() > 1 &&
           !IsProjectNameFree(mCurrentProjectName);
}

bool ProjectManager::SaveProject(const std::string& inName)
{
    return SaveSteps(inName, true);
}

bool ProjectManager::SaveSteps(const std::string& inName, bool inRecord)
{
    if (!IsSafeProjectName(inName))
    {
        NLOG(kCategory, kLogError, "Refused concert name \"", inName, "\"");
        return false;
    }
    // No other instance changes the playlists while they are copied, nor the list file meanwhile.
    const auto lock = LockStore("save", inName);
    if (!lock)
        return false;
    mCurrentProjectName = inName;
    TellViews(inName);
    try
    {
        fs::create_directories(U8(GetProjectsFolder()));
        const ConcertStaging staging("concert-save");
        const std::string content = staging.Make("content");
        for (IProjectResource* resource : mResources)
            resource->CopyProjectFolder(content);
        ConcertStep("staging written");
        // Once the archive is replaced the list file follows it, at the next start if need be.
        if (inRecord && !WriteChangeRecord({"save", inName, std::string()}))
            return false;
        if (!CompressFolder(inName + kExtension, content, GetProjectFilePath(inName)))
        {
            if (inRecord)
                RemoveChangeRecord();
            return false;
        }
        ConcertStep("archive replaced");
    }
    catch (const std::exception& e)
    {
        // An archive without the playlists would replace a good one: the old archive stays.
        NLOG(kCategory, kLogError, "Cannot save project ", inName, ": ", e.what());
        if (inRecord)
            RemoveChangeRecord();
        return false;
    }
    UpdateProjectInfo(true);
    ConcertStep("list file written");
    if (inRecord)
        RemoveChangeRecord();
    NLOG(kCategory, kLogNotice, "Project ", inName, " successfully saved");
    if (mProjectList)
        mProjectList->Refresh();
    if (mModified)
    {
        mModified = false;
        TellViews(inName);
    }
    return true;
}

bool ProjectManager::RenameProject(const std::string& inOldName, const std::string& inNewName)
{
    if (!IsSafeProjectName(inNewName) || !IsSafeProjectName(inOldName))
        return false;
    const auto lock = LockStore("rename", inOldName);
    // The start tells a rename done by its new archive: the name must be free.
    if (!lock || !IsProjectNameFree(inNewName) || !WriteChangeRecord({"rename", inNewName, inOldName}))
        return false;
    ConcertStep("recorded");
    if (!SaveSteps(inNewName, false))
    {
        RemoveChangeRecord();
        return false;
    }
    DeleteSteps(inOldName, false);
    RemoveChangeRecord();
    return true;
}

bool ProjectManager::NewProject(const std::string& inName)
{
    if (IsSaveQuestionDue())
        mProjectComponent->AskToSave("Do you want to save changes on Concert " + mCurrentProjectName +
                                         " before creating a new one ?",
                                     [this, inName] { NewProjectStep(inName); });
    else
        NewProjectStep(inName);
    if (mProjectList)
        mProjectList->Refresh();
    return true;
}

void ProjectManager::NewProjectStep(const std::string& inName)
{
    mCurrentProjectName = inName;
    UpdateProjectInfo(false);
    for (IProjectResource* resource : mResources)
        resource->OnNewProject();
    TellViews(inName);
    if (!mCurrentProjectName.empty())
        SaveProject(mCurrentProjectName);
    if (mPlaylists)
        mPlaylists->AddUntitledPlaylist();
    if (!mCurrentProjectName.empty())
        SaveProject(mCurrentProjectName);
    if (mProjectList)
        mProjectList->EmitOpenPlaylistView();
}

bool ProjectManager::LoadProject(const std::string& inName, bool inForceReload, bool inSkipSavePrompt)
{
    if (inName.empty() || (inName == mCurrentProjectName && !inForceReload))
        return false;
    if (!inSkipSavePrompt && IsSaveQuestionDue())
    {
        mProjectComponent->AskToSave("Do you want to save changes on Concert " + mCurrentProjectName +
                                         " before closing it ?",
                                     [this, inName] {
                                         if (!LoadStep(inName) && mProjectComponent)
                                             mProjectComponent->TellFailure("The concert \"" + inName +
                                                                            "\" could not be loaded.");
                                     });
        return true;
    }
    return LoadStep(inName);
}

bool ProjectManager::LoadStep(const std::string& inName)
{
    const std::string archive = GetProjectFilePath(inName);
    if (!IsSafeProjectName(inName) || !ExistsNoFollow(U8(archive)))
    {
        NLOG(kCategory, kLogError, "Impossible to load project ", inName, ". File not found: ", archive);
        return false;
    }
    // No other instance changes the playlists or the list file while they are replaced.
    const auto lock = LockStore("load", inName);
    if (!lock)
        return false;
    std::optional<ConcertStaging> staging;
    fs::path unpack;
    try
    {
        staging.emplace("concert-load");
        unpack = U8(staging->Path());
        UnpackArchive(archive, unpack);
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "Impossible to load project ", inName, ": ", e.what());
        return false;
    }
    const fs::path top = unpack / U8(inName + kExtension);
    try
    {
        std::vector<fs::path> others;
        for (const fs::directory_entry& entry : fs::directory_iterator(unpack))
            if (entry.path().extension() == kExtension && entry.path().filename() != top.filename())
                others.push_back(entry.path());
        for (const fs::path& other : others)
        {
            if (ExistsNoFollow(top))
                fs::remove_all(top);
            fs::rename(other, top);
        }
    }
    catch (const fs::filesystem_error& e)
    {
        NLOG(kCategory, kLogWarning, "Cannot rename imported project folder: ", e.what());
        return false;
    }
    if (!fs::is_directory(top))
    {
        NLOG(kCategory, kLogError, "Impossible to load project ", inName, ": the archive holds no concert");
        return false;
    }
    ConcertStep("staging written");
    // An archive that does not give back every resource is not loaded: the concert is not made current.
    // Once a resource's copy is whole, the record says the load is under way: a kill after it is
    // finished or undone at start by what lies beside the resource.
    bool restored = true;
    bool recorded = false;
    const auto record = [&] { return recorded || (recorded = WriteChangeRecord({"load", inName, std::string()})); };
    for (IProjectResource* resource : mResources)
    {
        try
        {
            restored =
                resource->RestoreProjectFolder((top / U8(resource->GetPath()).filename()).u8string(), record) &&
                restored;
        }
        catch (const std::out_of_range&)
        {
            NLOG(kCategory, kLogWarning, "Error in project openning: ", resource->GetFileName(),
                 " not found in archive.");
            restored = false;
        }
    }
    if (!restored)
    {
        if (recorded)
            RemoveChangeRecord();
        NLOG(kCategory, kLogError, "Impossible to load project ", inName, ": the archive is incomplete");
        return false;
    }
    staging.reset();
    mCurrentProjectName = inName;
    TellViews(inName);
    UpdateProjectInfo(false);
    ConcertStep("list file written");
    if (recorded)
        RemoveChangeRecord();
    for (IProjectResource* resource : mResources)
        resource->OnProjectLoaded();
    NLOG(kCategory, kLogNotice, "Project ", inName, " successfully loaded");
    if (mProjectList)
    {
        mProjectList->Refresh();
        mProjectList->EmitOpenPlaylistView();
    }
    if (mModified)
    {
        mModified = false;
        TellViews(inName);
    }
    return true;
}

// ---- Import, export, delete, the demo concert ----

bool ProjectManager::ImportProject(const std::string& inPath)
{
    const fs::path source = U8(inPath);
    std::string base;
    if (!ProjectNameOf(source, base) || !IsSafeProjectName(base))
        return false;
    std::ifstream stream(source, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (!stream)
    {
        NLOG(kCategory, kLogWarning, "Cannot import project from file ", source.generic_u8string(), ": not readable");
        return false;
    }
    // Only a concert that could load is listed: a zip whose entries are whole, with one concert
    // folder holding every resource's folder.
    std::string reason;
    if (!IsLoadableConcertArchive(bytes.str(), reason))
    {
        NLOG(kCategory, kLogWarning, "Cannot import project from file ", source.generic_u8string(), ": ", reason);
        return false;
    }
    // No other instance takes the same free name meanwhile.
    const auto lock = LockStore("import", base);
    if (!lock)
        return false;
    std::string candidate = base;
    for (int n = 1; !IsProjectNameFree(candidate); ++n)
        candidate = base + " (" + std::to_string(n) + ")";
    if (!WriteChangeRecord({"import", candidate, std::string()}))
        return false;
    ConcertStep("recorded");
    // Written to a temporary file and renamed: the archive is there whole or not at all.
    std::string error;
    if (!ReplaceFileContent(GetProjectFilePath(candidate), bytes.str(), error))
    {
        RemoveChangeRecord();
        NLOG(kCategory, kLogWarning, "Cannot import project from file ", source.generic_u8string(), ":", error);
        return false;
    }
    ConcertStep("archive written");
    AddProjectInfoEntry(candidate);
    ConcertStep("list file written");
    RemoveChangeRecord();
    return true;
}

bool ProjectManager::ExportProject(const std::string& inName, const std::string& inDestination)
{
    if (mProjectComponent && mModified && ReadCurrentProjectName() == inName)
    {
        mProjectComponent->AskToSave("Do you want to save the current Concert before exporting ?",
                                     [this, inName, inDestination] {
                                         if (!ExportStep(inName, inDestination) && mProjectComponent)
                                             mProjectComponent->TellFailure("The concert \"" + inName +
                                                                            "\" could not be exported to " +
                                                                            inDestination + ".");
                                     });
        return true;
    }
    return ExportStep(inName, inDestination);
}

bool ProjectManager::ExportStep(const std::string& inName, const std::string& inDestination)
{
    const fs::path archive = U8(GetProjectFilePath(inName));
    const fs::path destination = U8(inDestination);
    if (!IsSafeProjectName(inName) || !fs::is_regular_file(archive) || !fs::is_directory(destination.parent_path()))
        return false;
    std::ifstream stream(archive, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    ConcertStep("archive read");
    std::string error;
    // The destination is replaced only once the copy is complete.
    if (!stream || !ReplaceFileContent(destination.u8string(), bytes.str(), error))
    {
        NLOG(kCategory, kLogWarning, "Cannot export project ", inName, " to ", inDestination, ": ", error);
        return false;
    }
    ConcertStep("destination written");
    return true;
}

bool ProjectManager::DeleteProject(const std::string& inName)
{
    return DeleteSteps(inName, true);
}

bool ProjectManager::DeleteSteps(const std::string& inName, bool inRecord)
{
    const fs::path archive = U8(GetProjectFilePath(inName));
    if (!IsSafeProjectName(inName) || !ExistsNoFollow(archive))
        return false;
    const auto lock = LockStore("delete", inName);
    if (!lock || (inRecord && !WriteChangeRecord({"delete", inName, std::string()})))
        return false;
    if (inRecord)
        ConcertStep("recorded");
    std::error_code error;
    fs::remove_all(archive, error);
    if (error)
    {
        if (inRecord)
            RemoveChangeRecord();
        NLOG(kCategory, kLogError, "Cannot delete project ", inName, ": ", error.message());
        return false;
    }
    ConcertStep("archive removed");
    // Only the deleted concert stops being current: after a rename the new name stays.
    const bool wasCurrent = inName == mCurrentProjectName;
    if (wasCurrent)
        mCurrentProjectName.clear();
    if (!RemoveProjectInfoEntry(inName))
        UpdateProjectInfo(false);
    ConcertStep("list file written");
    if (inRecord)
        RemoveChangeRecord();
    if (mProjectList)
        mProjectList->Refresh();
    // The concert button and the list name what is current now.
    if (wasCurrent)
        TellViews(mCurrentProjectName);
    return true;
}

bool ProjectManager::LoadDemoProject()
{
    const fs::path factory = U8(GetFactoryDemoPath());
    if (!fs::is_regular_file(factory))
        return false;
    // Held from the record to the load's end, as by every concert change: another instance's start
    // takes a record it can lock for a kill's, and would undo the swap under way.
    const auto lock = LockStore("load", kDemoName);
    if (!lock)
        return false;
    const fs::path user = U8(GetProjectFilePath(kDemoName));
    const fs::path setAside = U8(GetSetAsideDemoPath());
    // While the factory demo is loaded, the user's own demo is already set aside: it stays there,
    // and the concert to come back to stays the one before the first demo load.
    const bool alreadyLoaded = mDemoLoaded || ExistsNoFollow(setAside);
    // Until the load's own record takes over, the record says how to undo the swap at the next
    // start: the user's demo put back, the factory copy taken away.
    const bool recorded = !alreadyLoaded && WriteChangeRecord({"demo", kDemoName, ExistsNoFollow(user) ? kSetAside : ""});
    if (recorded)
        ConcertStep("recorded");
    if (!alreadyLoaded)
    {
        mNameBeforeDemo = mCurrentProjectName;
        if (ExistsNoFollow(user))
            fs::rename(user, setAside);
        ConcertStep("user demo set aside");
    }
    else if (ExistsNoFollow(user))
        fs::remove_all(user);
    // A copy that fails (a full disk) raises to the caller as before, but leaves no part of the demo
    // under the concert's name.
    std::string failure = "the concert's archive is in the way";
    if (ExistsNoFollow(user) || !CopyWhole(factory, user, failure))
        throw fs::filesystem_error("Cannot copy the demo concert: " + failure, factory, user,
                                   std::make_error_code(std::errc::io_error));
    ConcertStep("demo copied");
    mDemoLoaded = true;
    const bool result = LoadProject(kDemoName, true, true);
    // A load that failed before its own record leaves the demo's.
    if (recorded)
        RemoveChangeRecord();
    if (mProjectComponent && mPlaylists)
        mPlaylists->SetCurrentIndex(1, false, false);
    GetProjectNames();
    return result;
}

void ProjectManager::RestoreUserDemoProject()
{
    if (mProjectList)
        mProjectList->EmitClosePlaylistView();
    // Held throughout, as in LoadDemoProject.
    const auto lock = LockStore("restore", kDemoName);
    if (!lock)
        return;
    const fs::path setAside = U8(GetSetAsideDemoPath());
    // The record covers the whole way back (until the load's own record takes over): a start after a
    // kill finishes it.
    const bool recorded =
        ExistsNoFollow(U8(GetProjectFilePath(kDemoName))) &&
        WriteChangeRecord({ExistsNoFollow(setAside) ? kRestoreSetAside : kRestore, kDemoName, mNameBeforeDemo});
    if (recorded)
        ConcertStep("recorded");
    DeleteSteps(kDemoName, !recorded);
    if (ExistsNoFollow(setAside))
        fs::rename(setAside, U8(GetProjectFilePath(kDemoName)));
    ConcertStep("user demo back");
    mDemoLoaded = false;
    const std::vector<std::string> names = GetProjectNames();
    if (!mNameBeforeDemo.empty() && std::find(names.begin(), names.end(), mNameBeforeDemo) != names.end())
        LoadProject(mNameBeforeDemo, true, true);
    if (recorded)
        RemoveChangeRecord();
}

void ProjectManager::RestoreCurrentProjectName(const std::string& inName)
{
    mCurrentProjectName = inName;
    TellViews(inName);
}

void ProjectManager::ResumeCurrentProject()
{
    const std::string name = ReadCurrentProjectName();
    if (IsSafeProjectName(name) && ExistsNoFollow(U8(GetProjectFilePath(name))))
        mCurrentProjectName = name;
}

void ProjectManager::InstallFactoryDemo(const std::string& inBundledDemoPath)
{
    const fs::path factory = U8(GetFactoryDemoPath());
    const fs::path listFile = U8(GetProjectsFolder()) / kInfoFile;
    std::error_code error;
    if (inBundledDemoPath.empty() || !fs::is_regular_file(U8(inBundledDemoPath), error) ||
        (ExistsNoFollow(factory) && ExistsNoFollow(listFile)))
        return;
    // Each copy is written whole beside its place and renamed into it, so a start that a kill or a
    // full disk cuts short leaves no damaged demo under its name, and the next start does what is
    // left. Two instances starting together on one user folder take turns.
    const std::unique_ptr<StoreLock> lock = LockStore("install", kDemoName);
    if (!lock)
        return;
    std::string failure;
    if (!ExistsNoFollow(factory))
    {
        fs::create_directories(factory.parent_path(), error);
        if (error)
            failure = error.message();
        if (error || !CopyWhole(U8(inBundledDemoPath), factory, failure))
        {
            NLOG(kCategory, kLogWarning, "Cannot install the demo concert: ", failure);
            return;
        }
        ConcertStep("factory demo written");
    }
    // A user folder without concerts yet starts with the demo among them. The projects folder may
    // already be there (the concert list makes it); the list file is not before a concert is kept.
    if (ExistsNoFollow(listFile))
        return;
    const fs::path userDemo = U8(GetProjectFilePath(kDemoName));
    if (!ExistsNoFollow(userDemo))
    {
        if (!CopyWhole(factory, userDemo, failure))
        {
            NLOG(kCategory, kLogWarning, "Cannot install the demo concert: ", failure);
            return;
        }
        ConcertStep("user demo written");
    }
    AddProjectInfoEntry(kDemoName);
    ConcertStep("list file written");
    if (mProjectList)
        mProjectList->Refresh();
}

} // namespace Norvane::JuceNorvaneLib

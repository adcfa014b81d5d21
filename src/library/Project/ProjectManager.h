#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PlaylistController;

// A file or folder whose content a concert keeps. Saving copies it into the staging folder (a file
// under GetFileName, a folder under its own name); loading puts the archived copy back.
class IProjectResource
{
public:
    virtual ~IProjectResource() = default;
    // After a concert was loaded and made current.
    virtual void OnProjectLoaded() = 0;
    // When a new concert is made, before its first save.
    virtual void OnNewProject() = 0;
    // Just before the resource is copied into the staging folder: bring the file up to date.
    virtual void PrepareForCopy(const std::string& inDestinationFolder) = 0;
    // The resource's file or folder (UTF-8).
    virtual std::string GetPath() const = 0;
    // The name under which a file resource is archived.
    virtual std::string GetFileName() const = 0;

    // Copies the resource into the folder (problems are logged; CopyFolder's errors reach the caller).
    void CopyProjectFolder(const std::string& inDestinationFolder);
    // Puts the archived copy at inSourcePath in place of the resource. The resource is replaced only
    // once the copy is known to exist and has been copied whole beside it; false (logged) otherwise,
    // with the resource as it was. inBeforeSwap runs once the copy is whole, just before the
    // resource is replaced; its false stops the replacement.
    bool RestoreProjectFolder(const std::string& inSourcePath, const std::function<bool()>& inBeforeSwap = {});
    // At start: finishes or undoes the replacement of a resource that a kill cut short. The copy
    // (".restore" beside it) is whole once the resource was set aside (".replaced"): with the
    // resource gone it takes its place; with the resource there, what is beside it goes.
    static void RepairRestore(const std::string& inPath);
};

// The current-concert view the manager tells of name and modified-flag changes, and asks before
// discarding unsaved changes.
class IProjectPanelView
{
public:
    virtual ~IProjectPanelView() = default;
    virtual void UpdateProjectName(const std::string& inName) = 0;
    // Asks whether to save first; runs the continuation once answered (after saving on "Yes").
    virtual void AskToSave(const std::string& inMessage, std::function<void()> inContinuation) = 0;
    // A command run after the question failed.
    virtual void TellFailure(const std::string&) {}
};

// The concert list view.
class IProjectListView
{
public:
    virtual ~IProjectListView() = default;
    virtual void Refresh() = 0;
    virtual void SetCurrentProject(const std::string& inName) = 0;
    virtual void EmitOpenPlaylistView() = 0;
    virtual void EmitClosePlaylistView() = 0;
};

// One concert of the list file: its name and the time of its last save (decimal seconds since 1970).
struct ProjectInfoEntry
{
    std::string name;
    std::string date;
};

// The concerts: each one zip archive "<name>.tbconcert" in the projects folder holding a copy of
// every registered resource; "project_info.xml" keeps their order, dates and the current concert.
// Message thread only.
class ProjectManager
{
public:
    static constexpr const char* kExtension = ".tbconcert";
    static constexpr const char* kDemoName = "Demo Concert";
    static constexpr const char* kNoProjectLabel = "New Concert (unsaved)";

    // inRootFolder holds the projects folder; the playlist controller (may be null) gets the new
    // concert's untitled playlist and the demo's first song.
    explicit ProjectManager(std::string inRootFolder, PlaylistController* inPlaylists = nullptr);
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // Views attach themselves and detach (null) when they go.
    void SetProjectComponent(IProjectPanelView* inView) { mProjectComponent = inView; }
    void SetProjectList(IProjectListView* inList) { mProjectList = inList; }
    IProjectPanelView* GetProjectComponent() const { return mProjectComponent; }
    IProjectListView* GetProjectList() const { return mProjectList; }
    // Resources are not owned; they are archived in the order registered.
    void AddResource(IProjectResource* inResource) { mResources.push_back(inResource); }
    void RemoveResource(IProjectResource* inResource);

    // ---- Names and the list file ----
    // At start: removes what a load that a kill cut short left in the concerts folder.
    void RemoveCutShortLoad();
    // At start, under the store's lock: finishes or undoes the concert change (save, load, rename,
    // import, delete) that a kill cut short, from its record, and puts every resource's replacement
    // right (RepairRestore); then RemoveCutShortLoad. A change that another instance is making is
    // left alone.
    void RepairCutShortChange();
    // Where the record of a concert change in progress lies (the user folder's "tmp").
    static std::string GetChangeRecordPath();
    std::vector<std::string> GetProjectNames();
    bool IsProjectNameFree(const std::string& inName);
    std::string GetCurrentProjectName() const { return mCurrentProjectName; }
    // Makes inName current again and tells the views (a save under a new name that failed).
    void RestoreCurrentProjectName(const std::string& inName);
    std::string ReadCurrentProjectName();
    std::string GetProjectsFolder() const;
    std::string GetProjectFilePath(const std::string& inName) const;
    std::string GetFactoryDemoPath() const;
    std::string GetSetAsideDemoPath() const;
    std::vector<ProjectInfoEntry> ReadProjectInfo();
    bool WriteProjectInfo(const std::vector<ProjectInfoEntry>& inEntries);
    void UpdateProjectInfo(bool inTouchCurrentDate);
    void AddProjectInfoEntry(const std::string& inName);
    bool RemoveProjectInfoEntry(const std::string& inName);

    // Whether a concert name can be a file name of the projects folder: one component, no NUL, not
    // "." or "..".
    static bool IsSafeProjectName(const std::string& inName);

    // Zips the folder's content under inEntryName into the archive file, through a temporary file
    // renamed over the target: a failure leaves an existing archive as it was. False (logged) when
    // it could not be written.
    static bool CompressFolder(const std::string& inEntryName, const std::string& inSourceFolder,
                               const std::string& inArchivePath);
    static std::string ComputeFileMD5(const std::string& inPath);

    // ---- State ----
    bool IsModified() const { return mModified; }
    void SetModified(bool inModified);
    bool CheckModified();

    // ---- Operations ----
    bool NewProject(const std::string& inName);
    // False when the name is not a safe file name or the archive could not be written.
    bool SaveProject(const std::string& inName);
    // The current state saved under the new (free) name, then the old concert deleted: both or
    // neither across a kill. False, nothing changed, when the new name is taken or the save failed.
    bool RenameProject(const std::string& inOldName, const std::string& inNewName);
    // False for an empty name, for the current one without inForceReload, and when the load ran and
    // failed; true once loaded or while the save question is pending.
    bool LoadProject(const std::string& inName, bool inForceReload, bool inSkipSavePrompt);
    // Lists a copy of a concert archive under a free name; false (nothing listed, nothing written)
    // when the file is no archive that could load: not a zip, a damaged entry, no concert folder or
    // a resource's folder missing.
    bool ImportProject(const std::string& inPath);
    bool ExportProject(const std::string& inName, const std::string& inDestination);
    bool DeleteProject(const std::string& inName);
    bool LoadDemoProject();
    void RestoreUserDemoProject();
    bool IsDemoLoaded() const { return mDemoLoaded; }
    const std::string& GetNameBeforeDemo() const { return mNameBeforeDemo; }

    // At start-up: the concert the list file names current becomes current again when its archive exists.
    void ResumeCurrentProject();
    // Copies the bundle's factory demo archive into the "reserved" folder when it is not there yet,
    // and lists a copy of it among the concerts of a user folder that has none yet. Each file is
    // written whole before it takes its name, under the store's lock; a start cut short leaves the
    // rest to the next one.
    void InstallFactoryDemo(const std::string& inBundledDemoPath);

private:
    // SaveProject's steps; inRecord writes the change's own record (a rename writes its own).
    bool SaveSteps(const std::string& inName, bool inRecord);
    bool DeleteSteps(const std::string& inName, bool inRecord);
    // Whether the state a save would archive now differs from the archive of that concert.
    bool DiffersFromArchive(const std::string& inName);
    void NewProjectStep(const std::string& inName);
    bool LoadStep(const std::string& inName);
    bool ExportStep(const std::string& inName, const std::string& inDestination);
    void TellViews(const std::string& inName);
    bool IsSaveQuestionDue();
    // Whether the bytes are a concert archive that LoadProject could load; outReason says why not.
    bool IsLoadableConcertArchive(const std::string& inBytes, std::string& outReason) const;
    // The list file made again from the concerts folder (each archive there listed, dated now), after
    // a damaged one was set aside; answers its entries.
    std::vector<ProjectInfoEntry> RebuildProjectInfo();

    IProjectPanelView* mProjectComponent = nullptr;
    IProjectListView* mProjectList = nullptr;
    bool mModified = false;
    std::vector<IProjectResource*> mResources;
    std::string mCurrentProjectName;
    std::string mNameBeforeDemo;
    std::string mRootFolder;
    PlaylistController* mPlaylists = nullptr;
    bool mDemoLoaded = false;
};

} // namespace Norvane::JuceNorvaneLib

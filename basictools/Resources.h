#pragma once

#include "CSingleton.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane {

// The search for instrument files: the current resources folder first, then the search folders.
// Folders are stored with a final "/" (the working directory entry is the empty string).
// The search list and the resources folder are guarded by a mutex of the instance, so plug-in
// objects of several threads may search and set them at once.
class Resources : public CSingleton<Resources>
{
public:
    Resources();
    ~Resources() override;

    // A shared library ("x.so", "x.so.1") is only looked for in absolute folders, never relative
    // to the working directory.
    bool FindFile(const std::string& inName, std::string& outFolder, bool inWarn);
    static bool IsSharedLibraryName(const std::string& inName);
    void AddNewResourcesPath(const std::string& inFolder);
    void SetResourcesFolder(const std::string& inFolder);
    std::string GetResourcesFolder() const;
    void BuildDefaultSearchFolders();

    // Set at construction (and by ResetForModulePath); a session folder instead once the user
    // folder proved not writable (EnsureUserFolder).
    std::string GetProgramDataPath() const;
    const std::string& GetProductName() const { return mProductName; }
    // The instrument's user folder, program data + "/Norvane/" + product name (no final "/"), where
    // everything the module writes lives: the bundle is never written. Empty while the program-data
    // folder or the product name is unknown.
    std::string GetUserFolder() const;
    // The presets folder that the instruments of program data share, program data +
    // "/Norvane/Presets" (it need not exist); empty while program data is unknown.
    std::string GetSharedPresetsFolder() const;
    // GetUserFolder() + "/" + inSubFolder (the user folder itself for an empty name), made with its
    // missing parents on first use. Empty, with an error logged, when it cannot be made.
    std::string MakeUserFolder(const std::string& inSubFolder) const;
    // Makes the user folder if it is missing and checks that it can be written. When it can be
    // neither made nor written (a read-only home), the instance runs without one: from then on, for
    // the life of the process, program data is a session folder of its own (made like mkdtemp in
    // the system's temporary folder, only the user can enter it, removed by its exact path when the
    // module goes) and the user folder lies in it, so that presets, MIDI configs, preferences and
    // samples live for the session and nothing is saved; this is logged once. True while the user
    // folder is the real one.
    bool EnsureUserFolder();
    // Whether the user folder is a session folder (see EnsureUserFolder).
    bool IsSessionOnly() const;
    // The text that tells the user that nothing will be saved.
    static const char* GetSessionOnlyText();
    // Removes below the user folder and below the shared presets folder the temporaries that
    // writers of ours which died in the middle of a save left (RemoveStaleTemporaryFiles), each
    // logged; done once per user folder for the life of this object (the module's load in a
    // process): a second call for a folder already swept, also after another folder, while
    // another thread sweeps it or while its sweep is reserved (ReserveStaleTemporariesSweep),
    // returns at once. Called when an instance starts.
    void RemoveStaleTemporaries();
    // The same sweep for a caller that does it later (on another thread): reserves the user
    // folder's sweep, so that RemoveStaleTemporaries returns at once from now on, and gives the
    // folders to sweep (the user folder first); empty when the folder was swept already or there is
    // none. A reservation that is never swept (an instance closed at once) is reserved again by the
    // next caller.
    std::vector<std::string> ReserveStaleTemporariesSweep();
    // Sweeps the folders of a reservation unless another reservation's sweep did; each removal is
    // logged as RemoveStaleTemporaries logs it.
    void SweepReservedStaleTemporaries(const std::vector<std::string>& inFolders);
    // A copy of the search list as it stands (empty until first built).
    std::vector<std::string> GetSearchFolders() const;

    // For tests and tools: a module path other than this module's own, applied as at construction;
    // clears the search list and the resources folder.
    void ResetForModulePath(const std::string& inModulePath);

private:
    void InitFromModulePath(const std::string& inModulePath);
    // Removes the stale temporaries below each folder, logged.
    static void SweepFolders(const std::vector<std::string>& inFolders);
    // BuildDefaultSearchFolders with the mutex held; its messages are written by the caller
    // once the mutex is released.
    void BuildDefaultSearchFoldersLocked(std::vector<std::pair<int, std::string>>& outMessages);

    std::string mProgramDataPath;
    std::string mProductName;
    std::vector<std::string> mSearchFolders;
    std::string mResourcesFolder;
    std::string mModulePath;
    std::set<std::string> mSweptUserFolders;
    // Reserved and not swept yet (ReserveStaleTemporariesSweep).
    std::set<std::string> mReservedUserFolders;
    // The session's program data when the real user folder cannot be written; empty otherwise.
    std::string mSessionFolder;
    mutable std::mutex mMutex;
};

} // namespace Norvane

#pragma once

#include "CSingleton.h"

#include <string>
#include <vector>

namespace Norvane {

// The search for instrument files: the current resources folder first, then the search folders.
// Folders are stored with a final "/" (the working directory entry is the empty string).
class Resources : public CSingleton<Resources>
{
public:
    Resources();

    bool FindFile(const std::string& inName, std::string& outFolder, bool inWarn);
    void AddNewResourcesPath(const std::string& inFolder);
    void SetResourcesFolder(const std::string& inFolder);
    std::string GetResourcesFolder() const;
    void BuildDefaultSearchFolders();

    const std::string& GetProgramDataPath() const { return mProgramDataPath; }
    const std::string& GetProductName() const { return mProductName; }
    const std::vector<std::string>& GetSearchFolders() const { return mSearchFolders; }

    // For tests and tools: a module path other than this module's own, applied as at construction;
    // clears the search list and the resources folder.
    void ResetForModulePath(const std::string& inModulePath);

private:
    void InitFromModulePath(const std::string& inModulePath);

    std::string mProgramDataPath;
    std::string mProductName;
    std::vector<std::string> mSearchFolders;
    std::string mResourcesFolder;
    std::string mModulePath;
};

} // namespace Norvane

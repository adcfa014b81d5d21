#include "Resources.h"

#include "CLog.h"
#include "FileTools.h"

#include <algorithm>

#include <sys/stat.h>

namespace Norvane {

namespace {

const char* const kCategory = "description";

bool PathExists(const std::string& inPath)
{
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0;
}

} // namespace

Resources::Resources()
{
    InitFromModulePath(GetDyLibFullPath());
}

void Resources::ResetForModulePath(const std::string& inModulePath)
{
    mSearchFolders.clear();
    mResourcesFolder.clear();
    mProductName.clear();
    mProgramDataPath.clear();
    InitFromModulePath(inModulePath);
}

void Resources::InitFromModulePath(const std::string& inModulePath)
{
    CLog* log = CLog::GetInstance();
    const bool found = GetKnownFolderPath(KnownFolder::ProgramData, mProgramDataPath);
    log->Log(kCategory, kLogInfo, "[CONF] ProgramData Path : ", mProgramDataPath);
    if (!found)
        log->Log(kCategory, kLogError, "[CONF] ProgramData not found - Path : ", mProgramDataPath);
    while (!mProgramDataPath.empty() && (mProgramDataPath.back() == '/' || mProgramDataPath.back() == '\\'))
        mProgramDataPath.pop_back();

    mModulePath = inModulePath;
    log->Log(kCategory, kLogNotice, "[CONF] GetDyLibFullPath filename:", mModulePath);
    if (!mModulePath.empty())
    {
        mProductName = RemoveFileExtension(GetFileNameOfPath(mModulePath));
        if (mProductName == "Tonebay 3")
            mProductName = "Tonebay 4";
        log->Log(kCategory, kLogNotice, "[CONF] productname:", mProductName);
    }
    else
    {
        log->Log(kCategory, kLogNotice, "[CONF] DyLibFullPath not found - Path : ", mModulePath);
    }
}

void Resources::BuildDefaultSearchFolders()
{
    CLog* log = CLog::GetInstance();
    const std::string binary = GetDirectoryOfPath(mModulePath) + "/";
    const std::string parent = GetDirectoryOfPath(binary);
    const std::string grandParent = GetDirectoryOfPath(parent);

    mSearchFolders.push_back(binary);
    log->Log(kCategory, kLogNotice, "[CONF] Get Current Binary Folder absolute path:", binary);
    mSearchFolders.push_back(binary + "resources/");
    mSearchFolders.push_back(parent + "/resources/");
    mSearchFolders.push_back(parent + "/");
    mSearchFolders.push_back("");
    const std::string workingCopy = grandParent + "/data/resources/";
    mSearchFolders.push_back(workingCopy);
    log->Log(kCategory, kLogNotice, "[CONF] Get Working copy resources folder:", workingCopy);
    const std::string programData = mProgramDataPath + "/Norvane/" + mProductName + "/";
    mSearchFolders.push_back(programData);
    log->Log(kCategory, kLogNotice, "[CONF] Get Program Data Product Absolute path:", programData);
    mSearchFolders.push_back(programData + "resources/");
}

bool Resources::FindFile(const std::string& inName, std::string& outFolder, bool inWarn)
{
    CLog* log = CLog::GetInstance();
    if (mSearchFolders.empty())
        BuildDefaultSearchFolders();

    const std::string first = mResourcesFolder + inName;
    if (PathExists(first))
    {
        outFolder = mResourcesFolder;
        log->Log(kCategory, kLogInfo, "[CONF] File found on ", first);
        return true;
    }
    std::string tried;
    for (const std::string& folder : mSearchFolders)
    {
        const std::string path = folder + inName;
        if (PathExists(path))
        {
            outFolder = folder;
            log->Log(kCategory, kLogInfo, "[CONF] File found on ", path);
            return true;
        }
        tried += path;
        tried += "\n";
    }
    log->Log(kCategory, inWarn ? kLogWarning : kLogInfo, "[CONF] File not found on ", tried);
    return false;
}

void Resources::AddNewResourcesPath(const std::string& inFolder)
{
    CLog::GetInstance()->Log(kCategory, kLogInfo, "AddNewResourcesPath : ", inFolder);
    if (mSearchFolders.empty())
        BuildDefaultSearchFolders();
    if (inFolder.empty())
        return;
    std::string folder = inFolder;
    if (folder.back() != '/')
        folder += "/";
    mSearchFolders.erase(std::remove(mSearchFolders.begin(), mSearchFolders.end(), folder), mSearchFolders.end());
    mSearchFolders.insert(mSearchFolders.begin(), folder);
    mResourcesFolder = folder;
}

void Resources::SetResourcesFolder(const std::string& inFolder)
{
    mResourcesFolder = inFolder;
    if (!mResourcesFolder.empty() && mResourcesFolder.back() != '/')
        mResourcesFolder += "/";
}

std::string Resources::GetResourcesFolder() const
{
    if (mResourcesFolder.empty())
        CLog::GetInstance()->Log(kCategory, kLogError, "Resources Folder not yet defined");
    return mResourcesFolder;
}

} // namespace Norvane

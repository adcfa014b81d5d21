#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Loads, saves, lists and deletes the local presets of parts of the instrument ("targets", one per
// "controlled-block" of its element): small files that keep the values of a target's parameters.
// Factory presets are read from the bundle's resources (folder + "Factory"); user presets are
// written under the user folder only. Widgets that show the presets derive from GuiHandler and
// are linked by their name ("handler" attributes). Slots "LoadPrevious", "LoadNext", "LoadIdx".
// Operations report failures through GetLastError / GetLastErrorMessage. Message thread only.
class LocalPresetManager : public DeclarativeUI::IViewControlled,
                           public DeclarativeUI::ISmartComponentListener,
                           public DeclarativeUI::Slots
{
public:
    // A widget that shows the presets of a manager.
    class GuiHandler
    {
    public:
        GuiHandler() = default;
        GuiHandler(const GuiHandler&) = delete;
        GuiHandler& operator=(const GuiHandler&) = delete;
        // Leaves the manager's handler list.
        virtual ~GuiHandler();
        // The preset name of a target changed (another origin wrote its preset-name parameter).
        virtual void OnPresetNameChanged(uint64_t /*inTarget*/, const std::string& /*inName*/) {}
        // The manager has just linked itself (GetManager() is set).
        virtual void OnManagerLinked() {}
        LocalPresetManager* GetManager() const { return mManager; }

    private:
        friend class LocalPresetManager;
        LocalPresetManager* mManager = nullptr;
    };

    // One controlled item: a bound view (all its parameters at the time of each operation), or one
    // parameter when the view is null.
    struct ControlledItem
    {
        DeclarativeUI::IViewControlled* mView = nullptr;
        int32_t mParamId = -1;
    };
    struct ParamIdEntry
    {
        int32_t mParamId = -1;
        bool mStored = true;
    };

    enum Error : int32_t
    {
        kNoError = 0,
        kCannotLoadSave = 1,
        kFileNotFound = 2,
        kCannotOpen = 3,
        kCorrupted = 4,
        kCannotRead = 5,
        kAlreadyExisting = 6,
        kCannotCreate = 7,
        kCannotWrite = 8,
        kFactoryProtected = 9,
    };

    static LocalPresetManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    // Throws CException when inParamIds is empty.
    LocalPresetManager(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       const std::vector<int32_t>& inParamIds, std::vector<std::vector<ControlledItem>> inTargets,
                       std::vector<int32_t> inPresetNameParams);
    ~LocalPresetManager() override;

    void SetExtension(const std::string& inExtension) { mExtension = inExtension; }
    // Factory presets under inResourcesFolder/inPath/Factory (read only), user presets under the
    // user folder's "Local Presets/<inPath>/User" (made on demand). Refuses an empty path or one
    // with "..". Rebuilds the lists.
    void SetPresetFolder(const std::string& inResourcesFolder, const std::string& inPath);
    // Tests put the user presets elsewhere.
    void SetUserFolder(const std::string& inFolder);
    void SetOptions(bool inShowSubfolders, bool inSaveOnlyShownTargets, bool inSaveAllTargets);
    void SetPrioritaryParam(int32_t inIndex) { mPrioritaryParam = inIndex; }
    void AddHandler(GuiHandler* inHandler);
    void RemoveHandler(GuiHandler* inHandler);

    void UpdatePresetList();
    const std::vector<std::string>& GetFactoryPresets() const { return mFactoryPresets; }
    const std::vector<std::string>& GetUserPresets() const { return mUserPresets; }
    size_t GetNbPresets() const { return mFactoryPresets.size() + mUserPresets.size(); }
    size_t GetNbTargets() const { return mTargets.size(); }
    const std::vector<int32_t>& GetPresetNameParams() const { return mPresetNameParams; }
    bool GetShowSubfolders() const { return mShowSubfolders; }
    const std::string& GetFactoryFolder() const { return mFactoryFolder; }
    const std::string& GetUserFolder() const { return mUserFolder; }

    // The file of a combined index (factory entries first) when it exists; empty otherwise.
    std::string GetPresetPathFromIdx(uint64_t inIndex);
    std::string GetPresetNameFromIdx(uint64_t inIndex);

    bool LoadPreset(uint64_t inIndex, uint64_t inTarget);
    // A user preset from the target's values; inRefuseExisting keeps an existing file of that name.
    bool SavePreset(const std::string& inName, uint64_t inTarget, bool inRefuseExisting);
    // Removes a user preset; factory presets (by their flag, or lying in the bundle) are kept.
    bool DeletePreset(uint64_t inIndex);
    // Sets the target's preset-name parameter (cut or padded to its data size), without notifying.
    void SetStringParam(uint64_t inTarget, const std::string& inText);
    // The text of a preset-name parameter: its bytes up to the first zero byte.
    std::string GetPresetNameParamText(uint64_t inTarget);

    int32_t GetLastError() const { return mLastError; }
    std::string GetLastErrorMessage() const;
    static std::string GetErrorMessage(int32_t inCode);
    uint64_t GetCurrentTarget() const { return mCurrentTarget; }
    uint64_t GetCurrentPreset() const { return mCurrentPreset; }
    // The working parameter list of a target, in file order (for tests).
    std::vector<ParamIdEntry> GetParamIdsOfTarget(uint64_t inTarget);

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

private:
    bool InitParamIdsFromTarget(uint64_t inTarget);
    void CollectParamIds(const ControlledItem& inItem);
    std::string FolderOfIndex(uint64_t inIndex, std::string& outEntry);
    // Tells every view of the manager the preset name now shown for a target.
    void NotifyPresetName(uint64_t inTarget, const std::string& inName);
    bool IsIndexInBundle(uint64_t inIndex) const { return inIndex < mFactoryPresets.size(); }

    std::vector<std::vector<ControlledItem>> mTargets;
    std::vector<int32_t> mPresetNameParams;
    std::string mExtension;
    std::string mFactoryFolder;
    std::string mUserFolder;
    bool mShowSubfolders = false;
    bool mSaveOnlyShownTargets = false;
    bool mSaveAllTargets = false;
    std::vector<ParamIdEntry> mParamIds;
    int32_t mPrioritaryParam = -1;
    std::vector<std::string> mFactoryPresets;
    std::vector<std::string> mUserPresets;
    int32_t mLastError = kNoError;
    std::vector<GuiHandler*> mHandlers;
    uint64_t mCurrentTarget = 0;
    uint64_t mCurrentPreset = 0;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "Preset/IPresetManager.h"
#include "Preset/PresetParamWrapper.h"

#include <map>
#include <string>

namespace Norvane::WrapperLib {

class BaseController;
class IParametersModifier;

// The plug-in's preset manager: owns the product's parameter wrapper bound to one plug-in side and
// does, for the edit controller it serves, what the preset core cannot do alone: the sound-design
// switch, usage counters, GUI values kept in the preferences, the loading state and engine preload
// around preset loads, and access to the controller's undo history. Built without a controller
// (as the audio component does for its state operations), every such operation gives its default.
class PresetManager : public Norvane::JuceNorvaneLib::IPresetManager
{
public:
    // inController may be null.
    PresetManager(IParametersModifier* inParamsOwner, BaseController* inController);
    ~PresetManager() override;

    Norvane::JuceNorvaneLib::PresetParamWrapper& GetParamWrapper() { return *mParamWrapper; }

    // The current preset with the live values of slot 0's preset parameters, whatever the wrapper
    // was last set up for (a host state, a load).
    Norvane::JuceNorvaneLib::PresetData GetCurrentPresetData() override;
    bool CanLoadPreset(const Norvane::JuceNorvaneLib::PresetDataId& inId) override;
    void IncrementUsageCounter(const std::string& inSection, const std::string& inProperty) override;
    bool IsSoundDesignMode() override { return mSoundDesignMode; }
    void SetSoundDesignMode(bool inOn) override;
    bool HasSoundDesignModeFile() override { return mHasSoundDesignModeFile; }
    void SetMapFilterMode(float inMode) override;
    void SetHardwareFilterDisplay(float inItemIndex) override;
    bool IsPresetLoading() override { return mPresetLoading; }
    void SetPresetLoading(bool inLoading, int32_t inSlot) override;
    void PublishPresetMode(int32_t inSlot) override;
    void OnPresetLoaded(const Norvane::JuceNorvaneLib::PresetData& inPreset, int32_t inSlot) override;
    bool PreparePresetLoad(const Norvane::JuceNorvaneLib::PresetData& inPreset, int32_t inSlot) override;
    bool Load(const Norvane::JuceNorvaneLib::PresetData& inPreset, int32_t inSlot) override;
    bool SaveCurrentPresetAs(const Norvane::JuceNorvaneLib::PresetData& inIdentity, int32_t inSlot,
                             const void* inExtra) override;
    bool ConvertSingleOnSlot1ToMulti() override;
    bool ConvertMultiToSingleByRemovingSlot(int32_t inSlot) override;
    bool IsFxBusUsed() override;
    void SetCurrentSlot(int32_t inSlot) override;
    void ConvertCurrentEditedPresetFromSingleToMulti(bool inCopyParts) override;
    void ImportSysExPresets(const std::string& inFile, std::vector<Norvane::JuceNorvaneLib::PresetData>& ioPresets,
                            const std::string& inName) override;
    bool CanImportSysExPresets(const std::string& inFile, std::vector<Norvane::JuceNorvaneLib::PresetData>& ioPresets,
                               const std::string& inName) override;
    bool GetGuiString(const std::string& inName, std::string& outText) override;
    bool GetGuiValue(const std::string& inName, float& outValue) override;
    void SetGuiString(const std::string& inName, const std::string& inText) override;
    void SetGuiValue(const std::string& inName, float inValue) override;
    bool IsMidiLearnOn() override;
    // The browser's previous and next requests wait while MIDI learn is on.
    bool IsPresetStepBlocked() override { return IsMidiLearnOn(); }
    std::string GetParamNameFromProcessorName(const std::string& inName) override;
    void AddPresetFilesToExport(Norvane::JuceNorvaneLib::PresetData& ioPreset,
                                std::vector<Norvane::JuceNorvaneLib::FileToExport>& ioFiles) override;
    void ImportPresetFiles(Norvane::JuceNorvaneLib::PresetData& ioPreset,
                           std::vector<Norvane::JuceNorvaneLib::FileToImport>& ioFiles) override;
    std::string GetImportedFilesFolder() override;
    IUndoSystem* GetUndoSystem() override;
    void BeginPresetChange(int32_t inPart) override;
    void EndPresetChange() override;
    void CancelPresetChange() override;
    // Clears the loading mark and any engine preload, telling the audio component.
    void AbandonPresetLoad(int32_t inSlot) override;

    // Forgets an engine preload and tells the audio component that no engine is loading; the
    // preset-loading mark goes too, so that an abandoned preload never blocks later loads.
    void ResetEngineLoading();
    // Removes a slot from the current preset when it has a bank and a name.
    void RemoveSlot(int32_t inSlot);
    bool GetControllerSlotFlag(int32_t inSlot);
    bool IsPreloadInProgress() const { return mPreloadInProgress; }

    // The sound-design switch file: <program data>/Norvane/sounddesignmode.txt.
    static std::string GetSoundDesignModeFilePath();

    // The preset whose engines are being preloaded.
    Norvane::JuceNorvaneLib::PresetData mPreloadPreset;

protected:
    // Counts of feature uses as decimal texts, by section and property.
    std::map<std::string, std::map<std::string, std::string>> mUsageCounters;

private:
    // The full identifier of a parameter of the slot looked up by name; false without controller.
    bool FindSlotParam(int32_t inSlot, const char* inName, uint32_t& outParamId) const;
    // A reserved internal parameter of the slot; false without controller or when the slot lacks it.
    bool FindReservedParam(const char* inName, int32_t inSlot, uint32_t& outParamId) const;
    // A full change of a float through the controller's message-thread mailbox.
    void PostValue(uint32_t inParamId, float inValue, uint32_t inOrigin);

    BaseController* mController; // not owned; may be null
    bool mHasSoundDesignModeFile = false;
    bool mSoundDesignMode = false;
    bool mPresetLoading = false;
    bool mPreloadInProgress = false;
    Norvane::JuceNorvaneLib::PresetParamWrapper* mParamWrapper; // owned through mPresetParamWrapper
};

} // namespace Norvane::WrapperLib

#pragma once

#include "Midi/MidiConfigManager.h"
#include "Params/IParamListener.h"

#include <cstdint>

#include <string>
#include <vector>

namespace Norvane::WrapperLib {
class IParamManager;
}

namespace Norvane::JuceNorvaneLib {

// The output towards hardware controllers described by a controllers file. No description is read
// yet: there are no controller names and none is connected.
class OutputMidiManager : public Norvane::WrapperLib::IParamListener
{
public:
    OutputMidiManager();
    virtual ~OutputMidiManager();

    // The names of the controllers a description file declares.
    static std::vector<std::string> ParseControllerNames(const std::string& inPath);
    // Reads the controllers of a description file; false when nothing was read.
    bool LoadFromFile(const std::string& inPath, const MidiConfigManager::NameResolver& inResolver);
    // The names of the controllers read.
    const std::vector<std::string>& GetControllerNames() const { return mControllerNames; }
    // The name of the first described controller found among the MIDI output devices; empty when none.
    std::string FindConnectedController() const;
    // One hardware controller as a description file declares it.
    struct ControllerDescription
    {
        std::string mName;
        std::vector<std::string> mDeviceNames; // the MIDI output devices it can be reached through
        int32_t mSelectedDevice = -1;
        uint32_t mFlags = 0; // bit 0: the controller shows parameter values
    };

    // The description of the named controller, else the default description (no name, no device).
    ControllerDescription GetCurrentController(const std::string& inName) const;
    // Selects a controller and opens the output device of the given index (-1: the first one
    // found). No devices are described yet, so nothing is opened: only the selection is kept.
    void OpenControllerOutput(const ControllerDescription& inDescription, int32_t inDeviceIndex);
    // The name of the selected controller; empty while none is selected.
    const std::string& GetSelectedControllerName() const { return mSelectedControllerName; }
    // The parameters the described controllers refer to.
    const std::vector<uint32_t>& GetControllerParamIds() const { return mControllerParamIds; }

    // The parameter services of the edit controller that the output feeds (not owned; may be null).
    void SetParamManager(Norvane::WrapperLib::IParamManager* inParamManager) { mParamManager = inParamManager; }
    Norvane::WrapperLib::IParamManager* GetParamManager() const { return mParamManager; }

    // A parameter a controller refers to changed: its value goes to the controller.
    void ParamChangedNotification(uint32_t inParamId, const Norvane::WrapperLib::ParamValue* inValue,
                                  uint32_t inOrigin) override;

private:
    std::vector<std::string> mControllerNames;
    std::vector<uint32_t> mControllerParamIds;
    std::vector<ControllerDescription> mControllers;
    std::string mSelectedControllerName;
    Norvane::WrapperLib::IParamManager* mParamManager = nullptr;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "Midi/MidiConfigManager.h"

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The output towards hardware controllers described by a controllers file. No description is read
// yet: there are no controller names and none is connected.
class OutputMidiManager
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

private:
    std::vector<std::string> mControllerNames;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
class IUndoSystem;
}

namespace Norvane::WrapperLib {

class IPresetChangeListener;

// What the mapping manager asks of the instance's preset manager and tells it (IPresetManager
// implements it), so that the parameter model needs nothing of the preset core. Message thread only.
class IMappingPresets
{
public:
    virtual ~IMappingPresets() = default;

    virtual void AddListener(IPresetChangeListener* inListener) = 0;
    virtual void RemoveListener(IPresetChangeListener* inListener) = 0;
    virtual void IncrementUsageCounter(const std::string& inSection, const std::string& inProperty) = 0;
    virtual bool IsPresetLoading() = 0;
    virtual Norvane::JuceNorvaneLib::DeclarativeUI::IUndoSystem* GetUndoSystem() = 0;
    virtual void SetCurrentSlot(int32_t inSlot) = 0;
    virtual void SetPresetModifiedOnPart(int32_t inSlot, int32_t inPart) = 0;

    // The current preset: its mode (0 for a single preset), one entry of its data map (null when it
    // has none of that key), and the multi preset's state.
    virtual int32_t GetCurrentPresetMode() const = 0;
    virtual const std::string* FindCurrentPresetData(const std::string& inKey) const = 0;
    virtual int32_t GetMultiState() const = 0;
    virtual bool IsPartMacro() const = 0;
    virtual int32_t GetPartNumber() const = 0;
    virtual bool IsKeepState() const = 0;
    virtual int32_t GetKeptPartCount() const = 0;
    virtual bool IsKeptPart() const = 0;
    virtual bool IsHardwareDefaults() const = 0;
};

} // namespace Norvane::WrapperLib

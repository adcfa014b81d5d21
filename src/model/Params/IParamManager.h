#pragma once

#include "Params/BaseParameter.h"
#include "Params/ParamValue.h"
#include "math/mapping/Mapping.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace juce {
class Component;
}

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
}

namespace Norvane::WrapperLib {

class IParamListener;

// Hears of the editor's own edits: a widget's gesture opening and closing, and each value it set.
class IParamEditObserver
{
public:
    virtual ~IParamEditObserver() = default;
    virtual void OnBeginEdit(uint32_t inParamId, juce::Component* inComponent) = 0;
    virtual void OnEndEdit(uint32_t inParamId, juce::Component* inComponent) = 0;
    virtual void OnValueEdited(uint32_t inParamId, juce::Component* inComponent) = 0;
};

// The edit controller's parameter services for the editor's widgets, the parameter actions, the
// mapping pages and MIDI learn. Every operation runs on the message thread.
class IParamManager
{
public:
    virtual ~IParamManager() = default;

    virtual Norvane::JuceNorvaneLib::IMidiAssignmentManager* GetMidiAssignmentManager() = 0;
    // MIDI learn: the parameter a widget selected for assignment, and the selection's identifier
    // (-1 when none).
    virtual void SetLastSelectedParameterId(uint32_t inParamId, bool inUnassign, bool inToggleLearn,
                                            juce::Component* inComponent) = 0;
    virtual int32_t MIDICCAssignmentParamChanged() = 0;

    // The host's edit gesture around changes of a host-visible parameter.
    virtual void BeginEdit(uint32_t inOrigin, uint32_t inParamId) = 0;
    virtual void EndEdit(uint32_t inOrigin, uint32_t inParamId) = 0;
    // The one entry of every change made inside the plug-in; false when the change was refused or
    // could not be reported.
    virtual bool SetParamFromX(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) = 0;
    // A widget's gesture on the parameter opened or closed, or it set a value: passed on to the edit
    // observer when there is one.
    virtual void NotifyBeginEdit(uint32_t inParamId, juce::Component* inComponent)
    {
        if (mEditObserver)
            mEditObserver->OnBeginEdit(inParamId, inComponent);
    }
    virtual void NotifyEndEdit(uint32_t inParamId, juce::Component* inComponent)
    {
        if (mEditObserver)
            mEditObserver->OnEndEdit(inParamId, inComponent);
    }
    virtual void NotifyValueEdited(uint32_t inParamId, juce::Component* inComponent)
    {
        if (mEditObserver)
            mEditObserver->OnValueEdited(inParamId, inComponent);
    }
    void SetEditObserver(IParamEditObserver* inObserver) { mEditObserver = inObserver; }
    IParamEditObserver* GetEditObserver() const { return mEditObserver; }

    // Passed on to the open editor view.
    virtual void ForwardToViewA(int32_t /*inFirst*/, int32_t /*inSecond*/, int32_t /*inThird*/) {}
    virtual void ForwardToViewB(int32_t /*inFirst*/, int32_t /*inSecond*/) {}
    virtual void ForwardToViewC(int32_t /*inFirst*/, int32_t /*inSecond*/, int32_t /*inThird*/) {}
    // Changes of a parameter's description.
    virtual void SetParamName(uint32_t /*inParamId*/, const std::string& /*inName*/) {}
    virtual void SetParamFloat(uint32_t /*inParamId*/, float /*inValue*/) {}
    virtual void SetParamMapping(uint32_t /*inParamId*/, const Norvane::MappingTools::Mapping& /*inMapping*/) {}
    virtual void SetParamUnit(uint32_t /*inParamId*/, const std::string& /*inUnit*/) {}

    // Adds the listener to the parameter (when it exists) and hands out a new origin identifier,
    // which the listener passes with its own changes: 9, 11, 13, ...
    virtual uint32_t RegisterParamListener(uint32_t inParamId, IParamListener* inListener) = 0;
    virtual void UnregisterParamListener(uint32_t inParamId, IParamListener* inListener) = 0;
    // Moves a listener from one parameter to another; it keeps its origin identifier.
    virtual void ChangeRegisteredController(IParamListener* inListener, uint32_t inOldParamId,
                                            uint32_t inNewParamId) = 0;
    // Throws std::out_of_range when the parameter does not exist.
    virtual ParamInterface* GetParamInterface(uint32_t inParamId) = 0;
    // The same, null when the parameter does not exist (an absence the caller expects).
    virtual ParamInterface* FindParamInterface(uint32_t inParamId)
    {
        try
        {
            return GetParamInterface(inParamId);
        }
        catch (const std::out_of_range&)
        {
            return nullptr;
        }
    }
    // Slot 0's parameter of a reserved name (index 0-46 of the first table); null when absent.
    virtual ParamInterface* GetReservedParam(uint32_t inNameIndex) = 0;
    // The parameters of the control and state tables; throw std::out_of_range when absent.
    virtual ParamInterface* GetReservedControlParam(uint32_t inNameIndex, uint32_t inSlotId) = 0;
    virtual ParamInterface* GetReservedStateParam(uint32_t inNameIndex, uint32_t inSlotId) = 0;

    virtual void OnParamManagerHook() {}

private:
    IParamEditObserver* mEditObserver = nullptr;
};

} // namespace Norvane::WrapperLib

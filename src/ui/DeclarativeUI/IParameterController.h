#pragma once

#include "math/mapping/Mapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The bytes of a data parameter's value: a pointer and a byte count.
struct ParamDataView
{
    const void* mData = nullptr;
    uint32_t mSize = 0;
};

// One link between a widget and one parameter: the widget's only way to read and edit it.
class IParameterController
{
public:
    explicit IParameterController(int32_t inParamId) : mParamId(inParamId) {}
    virtual ~IParameterController() = default;

    int32_t GetParamId() const { return mParamId; }

    // The current normalised value, and the bytes of a data value.
    virtual float GetValue() = 0;
    virtual ParamDataView GetData() = 0;
    // The value's bytes as a text, ending at the first zero byte; empty for an empty value.
    virtual std::string GetDataAsText() = 0;
    // The parameter's value is bytes (a name, a path) rather than a number.
    virtual bool IsData() { return false; }
    virtual bool IsDiscrete() = 0;
    // The number of items, 0 when none.
    virtual int32_t GetNbDiscreteValues() = 0;
    // int(count x value) limited to 0 ... count - 1; 0 when count < 1.
    virtual int32_t GetDiscreteIndex() = 0;
    virtual float GetDefaultValue() = 0;
    // The engine's identifier of the parameter, -1 when it has no engine counterpart.
    virtual int32_t GetEngineParamId() = 0;
    // The name declared in the parameter file, and the live parameter's current name.
    virtual std::string GetName() = 0;
    virtual std::string GetDisplayName() = 0;
    // The name declared in the parameter file is not empty.
    virtual bool HasName() = 0;
    // The current value as text with its unit.
    virtual std::string GetValueString() = 0;
    virtual std::string GetTextDesc() = 0;
    virtual std::vector<std::string> GetTextArray() = 0;
    virtual bool IsMidiAssignable() = 0;
    virtual bool IsMappable() = 0;
    virtual bool IsAutomatable() = 0;
    // The host's bypass parameter.
    virtual bool IsBypass() = 0;
    // Whether an edit marks the preset modified: false only for a parameter that neither presets
    // nor states keep and that is declared not to set the modified mark.
    virtual bool MarksPresetModified() = 0;
    // The value mapping (normalised <-> displayed value); the plain 0..1 range when it has none.
    virtual Norvane::MappingTools::Mapping GetMapping() { return {}; }
    // The unit shown after the value (empty when none).
    virtual std::string GetUnit() { return {}; }

    // An edit gesture.
    virtual bool BeginEdit() = 0;
    virtual bool EndEdit() = 0;
    // Selects (or releases) the parameter as the target of MIDI learn.
    // The answer is true while MIDI learn is on, or, for a mappable parameter, while the mapping
    // pages assign.
    virtual bool SelectForAssignment(bool inUnselect, bool inNotify) = 0;
    // MIDI learn is on and the parameter is its current target.
    virtual bool IsSelectedForAssignment() = 0;
    // Whether a double-click may return the parameter to its default.
    virtual bool IsResetable() { return true; }
    // Whether presets keep the parameter's value, and whether loading a state passes it over.
    virtual bool IsStored() { return true; }
    virtual bool IsIgnoredOnLoad() { return false; }
    // A widget bound to the parameter was pressed (the editor's controller handles MIDI learn here).
    virtual void NotifyMouseDown(bool /*inRightButton*/) {}
    // Hands the value to the edit controller under this controller's own origin; with inNotify the
    // widget then redraws from the model.
    virtual void SetValue(float inValue, bool inNotify) = 0;
    virtual void SetData(ParamDataView inData, bool inNotify) = 0;

protected:
    int32_t mParamId;
};

namespace DeclarativeUI {

class IUndoSystem;

class IViewControlled;
class SmartComponent;

// Makes and re-targets the parameter controllers of widgets (the GUI builder is one).
class IParameterControllerGenerator
{
public:
    virtual ~IParameterControllerGenerator() = default;
    // A new controller of the parameter for the widget (its component may be null); the caller owns it.
    virtual std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId,
                                                                            SmartComponent* inComponent,
                                                                            IViewControlled* inOwner) = 0;
    // Points an existing controller at another parameter; a null controller is ignored.
    virtual void SetControllerParamId(IParameterController* inController, int32_t inParamId) = 0;
    // Writes the parameter list for the authors of GUI files (MIDI CC helpers only when asked).
    virtual void DumpParametersInfo(bool /*inIncludeMidiHelpers*/) {}
    virtual IPresetManager* GetPresetManager() { return nullptr; }
    // Where the edits of the bound widgets are recorded for undo; null when nothing is.
    virtual IUndoSystem* GetUndoSystem() { return nullptr; }
};

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "Params/ParamValue.h"
#include "Preset/UndoSystem.h"

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

class BaseController;

// One parameter's change as an undoable step: replaying it sets the parameter again through the
// controller (as a gesture of the program's own, origin 2) and marks the preset modified.
class ParameterUndoableChange : public Norvane::JuceNorvaneLib::UndoableChange
{
public:
    // The description is built at once from the controller's live parameter.
    ParameterUndoableChange(uint32_t inParamId, const ParamValue& inOldValue, const ParamValue& inNewValue,
                            BaseController* inController);

    bool Redo() override;
    bool Undo() override;
    // A later change of the same parameter: its new value is taken, the old value stays.
    bool MergeWith(const Norvane::JuceNorvaneLib::UndoableChange& inLater) override;
    bool IsNoOp() const override { return mOldValue == mNewValue; }

    // "name : old --> new" (a data value: "name modified").
    void BuildDescription();

    uint32_t mParamId;
    ParamValue mOldValue;
    ParamValue mNewValue;
    BaseController* mController; // not owned

private:
    bool Apply(const ParamValue& inValue);
    // One value as the description shows it.
    std::string ValueText(const ParamValue& inValue) const;
};

} // namespace Norvane::WrapperLib

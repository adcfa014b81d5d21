#pragma once

#include "DeclarativeUI/IParameterController.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The base of the tests' fake parameter controllers: a continuous parameter at 0 with no engine
// counterpart, no name and no texts, automatable but neither MIDI-assignable nor mappable, whose
// gestures succeed and whose writes are dropped. A fake overrides only what it answers otherwise.
class NeutralParameterController : public Norvane::JuceNorvaneLib::IParameterController
{
public:
    using ParamDataView = Norvane::JuceNorvaneLib::ParamDataView;

    explicit NeutralParameterController(int32_t inParamId) : IParameterController(inParamId) {}

    float GetValue() override { return 0.0f; }
    ParamDataView GetData() override { return {}; }
    bool IsDiscrete() override { return false; }
    int32_t GetNbDiscreteValues() override { return 0; }
    int32_t GetDiscreteIndex() override { return 0; }
    float GetDefaultValue() override { return 0.0f; }
    int32_t GetEngineParamId() override { return -1; }
    std::string GetName() override { return {}; }
    std::string GetDisplayName() override { return {}; }
    bool HasName() override { return !GetName().empty(); }
    std::string GetDataAsText() override { return {}; }
    std::string GetValueString() override { return {}; }
    std::string GetTextDesc() override { return {}; }
    std::vector<std::string> GetTextArray() override { return {}; }
    bool IsMidiAssignable() override { return false; }
    bool IsMappable() override { return false; }
    bool IsAutomatable() override { return true; }
    bool IsBypass() override { return false; }
    bool MarksPresetModified() override { return true; }
    bool BeginEdit() override { return true; }
    bool EndEdit() override { return true; }
    bool SelectForAssignment(bool, bool) override { return false; }
    bool IsSelectedForAssignment() override { return false; }
    void SetValue(float, bool) override {}
    void SetData(ParamDataView, bool) override {}
};

} // namespace testsupport

#pragma once

#include "DeclarativeUI/UIBuilder.h"

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

class IParamManager;
class InstrumentParamDescProxy;
class ParamMappingMgr;

// The GUI builder of the plug-in: resolves parameter names to identifiers of its slot, binds widgets
// to parameters through GUI parameter controllers, and adds the wrapper's own widgets.
class JucedUIBuilder : public Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder
{
public:
    using SmartComponent = Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
    using IViewControlled = Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled;
    using IParameterController = Norvane::JuceNorvaneLib::IParameterController;

    static constexpr const char* kParamSelectorElement = "param-selector";

    // A builder of the editors' standard catalog.
    JucedUIBuilder(Norvane::JuceNorvaneLib::IPresetManager* inPresetManager,
                   Norvane::JuceNorvaneLib::IMidiAssignmentManager* inMidiAssignmentManager,
                   SmartComponent* inRootComponent, int32_t inSlotIndex);
    ~JucedUIBuilder() override;

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, SmartComponent* inComponent,
                                                                    IViewControlled* inOwner) override;
    void SetControllerParamId(IParameterController* inController, int32_t inParamId) override;
    // Writes "param.txt" into the desktop folder (or the folder given by SetParamListFolder).
    void DumpParametersInfo(bool inIncludeMidiHelpers) override;
    SmartComponent* CreateCustomComponent(XmlNode* inElement, const std::string& inTitle) override;
    int32_t GetParamIdFromName(const std::string& inComponentName, const std::string& inParamName,
                               bool& ioInternal) override;

    // The folder of the parameter list; empty: the desktop folder.
    void SetParamListFolder(const std::string& inFolder) { mParamListFolder = inFolder; }
    std::string GetParamListPath() const;

    // Set by the controller right after construction; not owned.
    IParamManager* mParamManager = nullptr;
    InstrumentParamDescProxy* mDescProxy = nullptr;
    ParamMappingMgr* mMappingManager = nullptr;
    int32_t mSlotIndex = 0;

private:
    std::string mParamListFolder;
};

} // namespace Norvane::WrapperLib

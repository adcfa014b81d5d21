/*
 * Default implementation of the GUI builder, in which most build steps are hooks that make nothing
 * and return a fixed answer. The constructor stores the managers and fills the context with the
 * slot index and the root component. Lookups by name go to that same context, which the actions
 * pass fills and searches while it wires signals to slots. The flags and the debug listener are
 * only stored here.
 */
#include "DeclarativeUI/UIBuilder.h"

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "widgets/ColorSelector.h"
#include "widgets/ParamMidiAssignDialog.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

UIBuilder::UIBuilder(IPresetManager* inPresetManager, IMidiAssignmentManager* inMidiAssignmentManager,
                     SmartComponent* inRootComponent, int32_t inSlotIndex)
    : mRootComponent(inRootComponent), mPresetManager(inPresetManager), mMidiAssignmentManager(inMidiAssignmentManager)
{
    // The actions pass reads this index: a value other than 0 makes it skip connections from
    // sources that exist only in the main editor.
    mContext.mSlotIndex = inSlotIndex;
    mContext.mRootComponent = inRootComponent;
}

UIBuilder::~UIBuilder() = default;

bool UIBuilder::BuildUI(const std::string& /*inPath*/, const std::string& /*inSlotName*/, bool /*inAddResourceFolders*/)
{
    return false;
}

void UIBuilder::UpdateRootCompSize() {}
void UIBuilder::SetResolution(const std::string& /*inName*/) {}
void UIBuilder::UpdateImagesForResolution() {}
// True although nothing is made, so that a caller testing the result does not take it for a
// failure.
bool UIBuilder::BuildCustomSharedComponent(XmlNode* /*inElement*/) { return true; }
SmartComponent* UIBuilder::CreateCustomComponent(XmlNode* /*inElement*/, const std::string& /*inTitle*/) { return nullptr; }
// CreateAction falls back on this for element names it does not know. Null makes BuildActionsNode
// throw, so an unknown action stops the build unless an override makes it.
ISmartComponentListener* UIBuilder::CreateCustomAction(XmlNode* /*inElement*/, const std::string& /*inTitle*/) { return nullptr; }
// The name is read as a number: "12" gives 12, and text that does not start with a number makes
// std::stoi throw std::invalid_argument. The flag is left untouched.
int32_t UIBuilder::GetParamIdFromName(const std::string&, const std::string& inParamName, bool&) { return std::stoi(inParamName); }
bool UIBuilder::BuildChildren(XmlNode*, SmartComponent*, int) { return true; }
void UIBuilder::BuildComponentNode(XmlNode*, SmartComponent*, int) {}
void UIBuilder::BuildXMLFileComponentNode(SmartComponent*, int, XmlNode*) {}
// Replaces the whole set of flags; earlier ones are not kept. AddTabsToGroup tests kFlagStrict in
// it.
void UIBuilder::SetBuildFlags(uint32_t inFlags) { mFlags = inFlags; }
SmartComponent* UIBuilder::FindComponent(const std::string& inName) const { return mContext.FindComponent(inName); }
ISmartComponentListener* UIBuilder::FindAction(const std::string& inName) const { return mContext.FindAction(inName); }
SmartComponent* UIBuilder::GetComponentFromAttribute(const XmlAttribute*, const std::string&, const std::string&, bool) const { return nullptr; }
void UIBuilder::SetDebugListener(ISmartComponentListener* inListener) { mDebugListener = inListener; }
std::pair<std::string, std::string> UIBuilder::ComputeSlotResourceFolders(const std::string&, const std::string&) { return {}; }
bool UIBuilder::BuildResolutionsNode(XmlNode*) { return true; }
void UIBuilder::SetBestResolution(int32_t, int32_t, float) {}
bool UIBuilder::ZoomIn() { return false; }
bool UIBuilder::ZoomOut() { return false; }
bool UIBuilder::BuildSharedComponentsNode(XmlNode*) { return true; }
void UIBuilder::AddComponent(SmartComponent*, SmartComponent*, XmlNode*) {}
void UIBuilder::WriteUsedComponentsFile() {}
bool UIBuilder::CheckTutorialsAreValid() { return true; }
bool UIBuilder::SaveComponentBoundsInFile(SmartComponent*, const std::string&) { return false; }
UIBuilder::XmlNode* UIBuilder::FindComponentNode(SmartComponent*, XmlNode*) { return nullptr; }
void UIBuilder::CollectXmlFileComponentFiles(XmlNode*, std::vector<std::string>&) {}
// The path comes back unchanged.
std::string UIBuilder::GetDiagnosticsPath(const std::string& inPath) const { return inPath; }
std::string UIBuilder::GetUsedComponentsPath() const { return {}; }
bool UIBuilder::BuildFromFile(const std::string&) { return false; }
void UIBuilder::FinishBuild() {}
void UIBuilder::DetachBuiltComponents() {}
void UIBuilder::ResetSharedComponents() {}
IParameterController* UIBuilder::GetSizeParamController() { return nullptr; }

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

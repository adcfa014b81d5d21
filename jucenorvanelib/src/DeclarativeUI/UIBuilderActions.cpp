#include "DeclarativeUI/UIBuilder.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

bool UIBuilder::BuildActionsNode(XmlNode* /*inNode*/)
{
    return true;
}

ISmartComponentListener* UIBuilder::CreateAction(XmlNode* inElement, const std::string& /*inElementName*/,
                                                 const std::string& inTitle)
{
    return CreateCustomAction(inElement, inTitle);
}

bool UIBuilder::BuildConnect(XmlNode* /*inElement*/)
{
    return true;
}

bool UIBuilder::BuildMultiConnect(XmlNode* /*inElement*/)
{
    return true;
}

ISmartComponentListener* UIBuilder::CreateDiscreteConverter(XmlNode* /*inElement*/, const std::string& /*inTitle*/,
                                                            bool /*inParameter*/)
{
    return nullptr;
}

void UIBuilder::AddTabsToGroup(ISmartComponentListener* /*inAction*/, XmlNode* /*inElement*/,
                               const std::string& /*inTitle*/)
{
}

bool UIBuilder::IsMainEditorOnlyComponent(const std::string& inName)
{
    return inName == "Smart_preset_browser" || inName == "Toolbar_Preset_Lib" || inName == "Toolbar_MidiConfig_AssignOn";
}

void UIBuilder::OpenAboutBox() {}

void UIBuilder::FocusSearchBar() {}

std::vector<std::string> UIBuilder::GetTutorialNames()
{
    return {};
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

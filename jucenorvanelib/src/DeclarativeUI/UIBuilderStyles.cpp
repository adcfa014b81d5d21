#include "DeclarativeUI/UIBuilder.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

bool UIBuilder::BuildPredefinedStylesNode(XmlNode* /*inNode*/)
{
    return true;
}

void UIBuilder::BuildPredefinedStylesFile(XmlNode* /*inElement*/) {}

void UIBuilder::DeclarePredefinedStyle(XmlNode* /*inElement*/) {}

void UIBuilder::UndeclarePredefinedStyle(XmlNode* /*inElement*/) {}

void UIBuilder::BuildPredefinedStylesArray(XmlNode* /*inElement*/) {}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

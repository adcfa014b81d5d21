#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/UIBuilder.h"
#include "widgets/BlurableComponent.h"
#include "widgets/Glower.h"
#include "widgets/Shadower.h"
#include "widgets/Spinner.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

SmartComponent* UIBuilder::CreateComponent(XmlNode* inElement, const std::string& inElementName,
                                           const std::string& inTitle, bool& ioBuildChildren)
{
    if (inElementName == "label" || inElementName == "smartcomponent")
        return new SmartComponent(inTitle);
    if (inElementName == "smartcomponentover")
        return new SmartComponentOver(inTitle);
    if (inElementName == "smartcomponentmousegroup")
        return new SmartComponentMouseGroup(inTitle);
    if (inElementName == "dropcomponentmousegroup")
        return new DropComponentMouseGroup(inTitle);
    if (inElementName == "blurable-component")
        return new BlurableComponent(inTitle);
    if (inElementName == "spinner")
        return Spinner::Create(inElement, inTitle, mContext);
    if (inElementName == "shadower")
        return Shadower::Create(inElement, inTitle, mContext);
    if (inElementName == "glower")
        return Glower::Create(inElement, inTitle, mContext);
    SmartComponent* slider = nullptr;
    if (CreateSlider(slider, inElement, inElementName, inTitle))
    {
        ioBuildChildren = false;
        return slider;
    }
    return CreateCustomComponent(inElement, inTitle);
}

bool UIBuilder::CreateSlider(SmartComponent*& outWidget, XmlNode* /*inElement*/, const std::string& /*inElementName*/,
                             const std::string& /*inTitle*/)
{
    outWidget = nullptr;
    return false;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

#include "DeclarativeUI/UIBuilder.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

bool UIBuilder::BuildConstantsAndMacrosNode(XmlNode* /*inNode*/, bool inAddReservedConstants)
{
    if (inAddReservedConstants)
        ResetLayoutConstants();
    return true;
}

void UIBuilder::ResetLayoutConstants()
{
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        mContext.mNumericConstants[name] = 0.0;
}

void UIBuilder::BuildConstantsFileNode(XmlNode* /*inNode*/) {}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

// The shared components node: the text tooltip, the debug toolbar flag and predefined styles here;
// the catalog's hook makes the others (message manager, MIDI assignment dialog, colour selector),
// once per build.
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilder.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

bool UIBuilder::BuildSharedComponentsNode(XmlNode* inNode)
{
    CTiming timing("Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildSharedComponentsNode", kLogNotice);
    // Done before the null check, so a build without this node also drops the shared components of
    // the previous one.
    ResetSharedComponents();
    if (!inNode)
        return true;
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        // Recorded before the element is handled, so the name is in the set even if building it
        // throws.
        if (mContext.mRecordUsedComponents)
            mContext.mUsedComponents.insert(name);
        if (name == "text_tooltip")
        {
            // The text tooltip and the message manager exclude each other; this refuses the
            // tooltip when the manager was made earlier.
            if (mShared.mMessageManager)
                NUIB_THROW(kBothTooltipsMessage);
            // The manager was given a raw pointer to the tooltip, so it must go before the
            // assignment below destroys the old tooltip.
            mShared.mTextTooltipManager.reset();
            mShared.mTooltip = std::make_unique<Tooltip>("Tooltip");
            mShared.mTextTooltipManager = std::make_unique<TextTooltipManager>(mShared.mTooltip.get());
            // The context only borrows the manager; mShared owns it.
            mContext.mTextTooltipManager = mShared.mTextTooltipManager.get();
        }
        else if (name == "debugtoolbar")
        {
            mContext.mDebugMode = true;
        }
        else if (name == "predef-xml-file")
        {
            BuildPredefinedStylesFile(child);
        }
        else if (name == "predefined-style")
        {
            DeclarePredefinedStyle(child);
        }
        else if (mCatalog.mSharedComponents && mCatalog.mSharedComponents(*this, child))
        {
        }
        else if (!BuildCustomSharedComponent(child))
        {
            // Reached only when neither the catalog's hook nor BuildCustomSharedComponent, asked
            // in that order, accepts the element.
            NUIB_THROW("sharedcomponent - Node not existing " + name);
        }
    }
    return true;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

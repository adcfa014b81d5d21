// The shared components node: tooltips, message manager, MIDI assignment dialog, debug toolbar and
// colour selector, made once per build.
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilder.h"
#include "FileTools.h"
#include "Midi/IMidiAssignmentManager.h"
#include "widgets/ColorSelector.h"
#include "widgets/MessageManagerControlled.h"
#include "widgets/ParamMidiAssignDialog.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

const char* const kBothTooltips = "Can't have both \"text_tooltip\" and \"messagemanager\".";

} // namespace

bool UIBuilder::BuildSharedComponentsNode(XmlNode* inNode)
{
    CTiming timing("Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildSharedComponentsNode", kLogNotice);
    ResetSharedComponents();
    if (!inNode)
        return true;
    bool messageManagerMade = false;
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (mContext.mRecordUsedComponents)
            mContext.mUsedComponents.insert(name);
        if (name == "text_tooltip")
        {
            if (messageManagerMade)
                NUIB_THROW(kBothTooltips);
            mTextTooltipManager.reset();
            mTooltip = std::make_unique<Tooltip>("Tooltip");
            mTextTooltipManager = std::make_unique<TextTooltipManager>(mTooltip.get());
            mContext.mTextTooltipManager = mTextTooltipManager.get();
        }
        else if (name == "dialog_midi_assign")
        {
            mMidiAssignDialog.reset();
            // The dialog edits the controller's assignments: a builder without them has none.
            if (!mMidiAssignmentManager)
            {
                NLOG("gui", kLogWarning, "dialog_midi_assign: no MIDI assignment manager, no dialog");
                continue;
            }
            const std::vector<int32_t> params = {
                static_cast<int32_t>(mMidiAssignmentManager->GetMidiAssignmentChangedParamId()),
                static_cast<int32_t>(mMidiAssignmentManager->GetMidiLearnParamId())};
            mMidiAssignDialog = std::make_unique<ParamMidiAssignDialog>(mMidiAssignmentManager, this, params);
            // Hidden until the view opens it beside a widget.
            mMidiAssignDialog->setVisible(false);
            if (mRootComponent)
            {
                mRootComponent->addChildComponent(mMidiAssignDialog.get());
                mMidiAssignDialog->AttachRenderState();
            }
        }
        else if (name == "messagemanager")
        {
            if (mTextTooltipManager)
                NUIB_THROW(kBothTooltips);
            // The tooltip managers show through the message manager: they go before it.
            mParamTooltipManager.reset();
            mTextTooltipManager.reset();
            mContext.mParamTooltipManager = nullptr;
            mContext.mTextTooltipManager = nullptr;
            mMessageManager.reset(MessageManagerControlled::Create(child, "Message Manager", mContext));
            mContext.mMessageManager = mMessageManager.get();
            mContext.mComponents.emplace("Message Manager", mMessageManager.get());
            messageManagerMade = true;
            if (const XmlAttribute* parent = child->first_attribute("parent"))
            {
                mMessageManagerParent.assign(parent->value(), parent->value_size());
            }
            else if (mRootComponent)
            {
                mMessageManager->setVisible(true);
                mRootComponent->addChildComponent(mMessageManager.get());
                mMessageManager->AttachRenderState();
            }
            mParamTooltipManager = std::make_unique<ParamTooltipManager>(mMessageManager.get());
            mContext.mParamTooltipManager = mParamTooltipManager.get();
            mTextTooltipManager = std::make_unique<TextTooltipManager>(mMessageManager.get());
            mContext.mTextTooltipManager = mTextTooltipManager.get();
        }
        else if (name == "debugtoolbar")
        {
            mContext.mDebugMode = true;
        }
        else if (name == "color_selector")
        {
            mColorSelector.reset();
            mColorSelector = std::make_unique<ColorSelector>("Color Selector");
            mColorSelector->SetColours({{juce::Colour(0xffff0000u), "MyColor"}}, 0);
            // A window needs a display; headless, the selector exists without showing.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            {
                mColorSelector->addToDesktop();
                mColorSelector->setVisible(true);
            }
            mColorSelector->setContentNonOwned(&mColorSelector->GetContent(), false);
            mColorSelector->setResizable(true, true);
            mColorSelector->setSize(400, 200);
            mColorSelector->GetContent().setSize(mColorSelector->getWidth(), mColorSelector->getHeight() * 2);
            mColorSelector->UpdateCurrentColor();
        }
        else if (name == "predef-xml-file")
        {
            BuildPredefinedStylesFile(child);
        }
        else if (name == "predefined-style")
        {
            DeclarePredefinedStyle(child);
        }
        else if (!BuildCustomSharedComponent(child))
        {
            NUIB_THROW("sharedcomponent - Node not existing " + name);
        }
    }
    return true;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

// The editor's shared components: the message manager (which shows the tooltips), the MIDI
// assignment dialog and the developer colour selector.
#include "Editor/StandardCatalog.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilder.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "widgets/ColorSelector.h"
#include "widgets/MessageManagerControlled.h"
#include "widgets/ParamMidiAssignDialog.h"

namespace Norvane::JuceNorvaneLib::Editor {

namespace {

using namespace DeclarativeUI;

// Matches the element's name against the three it can build. True means the element was dealt
// with, even when no dialog came of it; false means the name is none of these and nothing was
// changed. The builder's shared components own what is built, while the root and the context hold
// plain pointers to it.
bool BuildSharedComponent(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement)
{
    UIBuilder::SharedComponents& shared = ioBuilder.GetSharedComponents();
    UIBuilderContext& context = ioBuilder.GetContext();
    SmartComponent* root = ioBuilder.GetRootComponent();
    // The length is passed along, so the name need not end in a null character.
    const std::string name(inElement->name(), inElement->name_size());
    if (name == "dialog_midi_assign")
    {
        // A dialog from an earlier build goes first: emplace keeps an existing entry and would
        // discard the new one.
        shared.mByElement.erase(name);
        // The dialog edits the controller's assignments: a builder without them has none.
        IMidiAssignmentManager* midi = ioBuilder.GetMidiAssignmentManager();
        if (!midi)
        {
            NLOG("gui", kLogWarning, "dialog_midi_assign: no MIDI assignment manager, no dialog");
            return true;
        }
        const std::vector<int32_t> params = {static_cast<int32_t>(midi->GetMidiAssignmentChangedParamId()),
                                             static_cast<int32_t>(midi->GetMidiLearnParamId())};
        auto dialog = std::make_unique<ParamMidiAssignDialog>(midi, &ioBuilder, params);
        // Hidden until the view opens it beside a widget.
        dialog->setVisible(false);
        if (root)
        {
            // The root does not own the dialog, and addChildComponent leaves it hidden. The render
            // state is attached once the dialog has its parent.
            root->addChildComponent(dialog.get());
            dialog->AttachRenderState();
        }
        shared.mByElement.emplace(name, std::move(dialog));
        return true;
    }
    if (name == "messagemanager")
    {
        // Checked before anything is reset, so a throw leaves the existing managers in place. This
        // branch sets the text tooltip manager itself, so a second messagemanager element for the
        // same shared components throws too.
        if (shared.mTextTooltipManager)
            NUIB_THROW(UIBuilder::kBothTooltipsMessage);
        // The tooltip managers show through the message manager: they go before it.
        shared.mParamTooltipManager.reset();
        shared.mTextTooltipManager.reset();
        // Cleared before the creation below, so that the context holds no dangling tooltip
        // managers if that throws.
        context.mParamTooltipManager = nullptr;
        context.mTextTooltipManager = nullptr;
        shared.mMessageManager.reset(MessageManagerControlled::Create(inElement, "Message Manager", context));
        context.mMessageManager = shared.mMessageManager.get();
        context.mComponents.emplace("Message Manager", shared.mMessageManager.get());
        if (const UIBuilder::XmlAttribute* parent = inElement->first_attribute("parent"))
        {
            // With a parent attribute only the parent's name is kept, and the message manager is
            // neither shown nor added to the root here.
            shared.mMessageManagerParent.assign(parent->value(), parent->value_size());
        }
        else if (root)
        {
            shared.mMessageManager->setVisible(true);
            root->addChildComponent(shared.mMessageManager.get());
            shared.mMessageManager->AttachRenderState();
        }
        shared.mParamTooltipManager = std::make_unique<ParamTooltipManager>(shared.mMessageManager.get());
        context.mParamTooltipManager = shared.mParamTooltipManager.get();
        shared.mTextTooltipManager = std::make_unique<TextTooltipManager>(shared.mMessageManager.get());
        context.mTextTooltipManager = shared.mTextTooltipManager.get();
        return true;
    }
    if (name == "color_selector")
    {
        shared.mByElement.erase(name);
        auto selector = std::make_unique<ColorSelector>("Color Selector");
        selector->SetColours({{juce::Colour(0xffff0000u), "MyColor"}}, 0);
        // A window needs a display; headless, the selector exists without showing.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        {
            selector->addToDesktop();
            selector->setVisible(true);
        }
        // The window does not delete this content, and false keeps it from taking the content's
        // size.
        selector->setContentNonOwned(&selector->GetContent(), false);
        selector->setResizable(true, true);
        selector->setSize(400, 200);
        // Follows setSize because it reads the window's size: at 400 by 200 the content becomes
        // 400 by 400.
        selector->GetContent().setSize(selector->getWidth(), selector->getHeight() * 2);
        selector->UpdateCurrentColor();
        shared.mByElement.emplace(name, std::move(selector));
        return true;
    }
    return false;
}

} // namespace

void AddSharedComponents(ElementCatalog& ioCatalog)
{
    ioCatalog.mSharedComponents = BuildSharedComponent;
}

// The shared components keep ownership. A null or a component of another type both come out of the
// cast as null.
ParamMidiAssignDialog* GetMidiAssignDialog(const UIBuilder& inBuilder)
{
    return dynamic_cast<ParamMidiAssignDialog*>(inBuilder.GetSharedComponent("dialog_midi_assign"));
}

ColorSelector* GetColorSelector(const UIBuilder& inBuilder)
{
    return dynamic_cast<ColorSelector*>(inBuilder.GetSharedComponent("color_selector"));
}

} // namespace Norvane::JuceNorvaneLib::Editor

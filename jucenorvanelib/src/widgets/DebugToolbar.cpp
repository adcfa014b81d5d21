/*
 * Lays out and tears down the row of tool buttons. Since mListener is read both on adding and on
 * clearing, it must stay the same in between.
 */
#include "widgets/DebugToolbar.h"

namespace Norvane::JuceNorvaneLib {

DebugToolbar::DebugToolbar() : SmartComponent("Debug Toolbar")
{
    setSize(kWidth, kHeight);
}

DebugToolbar::~DebugToolbar()
{
    ClearButtons();
}

void DebugToolbar::AddButton(const std::string& inName)
{
    auto button = std::make_unique<DeclarativeUI::SmartComponent>(inName + "_Button");
    button->SetText(inName);
    // The count of existing tools sets the place: x is 550, then 652, then 754, leaving 2 pixels
    // between buttons.
    const int x = kFirstButtonX + kButtonStep * static_cast<int>(mTools.size());
    button->setBounds(x, 0, kButtonWidth, getHeight());
    if (mListener)
        button->AddListener(mListener);
    button->setVisible(true);
    addAndMakeVisible(*button);
    button->UpdateAfterChildrenLoading();
    mTools.push_back(std::move(button));
}

void DebugToolbar::ClearButtons()
{
    // Buttons are detached before clear() destroys them.
    for (auto& tool : mTools)
    {
        if (mListener)
            tool->RemoveListener(mListener);
        removeChildComponent(tool.get());
    }
    mTools.clear();
}

} // namespace Norvane::JuceNorvaneLib

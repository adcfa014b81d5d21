/*
 * Builds a strip of tool buttons beside a component mover that is created on first use. AddButton
 * makes sure the mover exists, then styles, places and registers a button before storing it in
 * mTools, which owns it. ClearButtons undoes this, and the destructor runs it before detaching and
 * deleting the mover. The owner must set mListener before the first AddButton.
 */
#include "Editor/DebugToolbar.h"

#include "AttributesHolder.h"
#include "NColour.h"
#include "widgets/Button.h"

namespace Norvane::JuceNorvaneLib {

namespace {

// Sets a colour through the button's attribute table, as the GUI XML would.
void SetColourAttribute(Button& ioButton, const std::string& inName, juce::Colour inColour)
{
    GetAttributeEntry(ioButton.GetAttributes(), inName).mSetter(ioButton, AttributeValue(inColour));
}

} // namespace

DebugToolbar::DebugToolbar() : SmartComponent("Debug Toolbar")
{
    mBgColour = NColour::GetInstance()->GetColour("bg-darkblue");
    setSize(kWidth, kHeight);
}

DebugToolbar::~DebugToolbar()
{
    ClearButtons();
    // Tests the pointer rather than calling Mover(), which would create a mover during
    // destruction.
    if (mMover)
        removeChildComponent(&mMover->GetComponent());
    mMover.reset();
}

SmartComponentMover& DebugToolbar::Mover()
{
    if (!mMover)
    {
        mMover = std::make_unique<SmartComponentMover>("Component Mover");
        mMover->GetComponent().setVisible(true);
        addAndMakeVisible(mMover->GetComponent());
    }
    return *mMover;
}

void DebugToolbar::AddButton(const std::string& inName)
{
    // Called only for its side effect: the mover becomes a child before the first button does.
    Mover();
    NColour* colours = NColour::GetInstance();
    const juce::Colour background = colours->GetColour("popupmenu-bg");
    const juce::Colour activeBackground = colours->GetColour("popupmenu-active-bg");
    const juce::Colour text = colours->GetColour("popupmenu-text");
    const juce::Colour activeText = colours->GetColour("popupmenu-active-text");

    auto button = std::make_unique<Button>(inName + "_Button", false);
    button->SetText(inName);
    button->mBgColour = background;
    // "hover-color" also sets the repaint on mouse activity, on exactly when the colour shows.
    SetColourAttribute(*button, "hover-color", activeBackground);
    button->SetTextColour(text);
    SetColourAttribute(*button, "text-color-hover", activeText);
    // Uses the count before push_back, so the third button (size 2) starts at 550 + 204 = 754,
    // leaving a 2 pixel gap after the second.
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
    for (auto& tool : mTools)
    {
        // mListener must still be the pointer AddButton registered, or the wrong one is passed
        // here.
        if (mListener)
            tool->RemoveListener(mListener);
        removeChildComponent(tool.get());
    }
    // Deletes the buttons after they are detached; the next AddButton starts at kFirstButtonX
    // again.
    mTools.clear();
}

} // namespace Norvane::JuceNorvaneLib

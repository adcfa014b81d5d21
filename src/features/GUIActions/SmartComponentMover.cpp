/*
 * Lets a developer pick a component with the mouse and change its place by dragging, arrow keys or
 * typed values. Mouse events from the components listened to reach Select on a press and Drag on a
 * move, and both work from two shared members: mSelected, and mOrigin, the position at selection.
 * Drag and Nudge keep the component inside its parent and move it through Place, while ApplyFields
 * sets the typed bounds as they are. mSelected is not owned, so it is cleared when its component
 * is deleted.
 */
#include "GUIActions/SmartComponentMover.h"

#include "CLog.h"
#include "NColour.h"
#include "math/ArithmeticExpression.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

const juce::Colour kSelectionBorder = juce::Colours::red.withAlpha(0.6f);

} // namespace

ComponentAttributeEditor::ComponentAttributeEditor(const std::string& inAttributeName)
    : SmartComponent(inAttributeName)
    , mLabel(inAttributeName + "_label")
{
    mLabel.setBounds(0, 0, 30, 30);
    mLabel.SetText(inAttributeName);
    mLabel.SetTextColour(NColour::GetInstance()->GetColour("popupmenu-text"));
    mField.setBounds(30, 5, 50, 20);
    addAndMakeVisible(mLabel);
    addAndMakeVisible(mField);
}

ComponentAttributeEditor::~ComponentAttributeEditor() = default;

SmartComponentMover::SmartComponentMover(const std::string& inName)
    : SmartComponent(inName)
    , ISmartComponentListener(inName)
{
    // The order has to match the Field enum, which indexes mRows.
    const char* names[] = {"title", "x", "y", "w", "h"};
    for (std::size_t index = 0; index < mRows.size(); ++index)
    {
        mRows[index] = std::make_unique<ComponentAttributeEditor>(names[index]);
        mRows[index]->setBounds(0, 0, 80, 30);
    }
    // The title field is 150 wide after a 30 wide label, hence a row of 180. The other four rows
    // take 80 each, so the mover is 500 wide.
    ComponentAttributeEditor& title = *mRows[kTitle];
    title.GetField().setSize(150, title.GetField().getHeight());
    title.setSize(180, 30);
    int x = 0;
    for (auto& row : mRows)
    {
        const int width = std::max(80, row->getWidth());
        row->setBounds(x, 0, width, 30);
        x += width;
        addAndMakeVisible(*row);
        row->GetField().addListener(this);
    }
    setSize(x, 30);
    RefreshFields();
}

SmartComponentMover::~SmartComponentMover()
{
    for (auto& row : mRows)
        row->GetField().removeListener(this);
    // Takes the border off a component that outlives the mover; SetBorder accepts null.
    SetBorder(mSelected, false);
}

void SmartComponentMover::SetBorder(SmartComponent* inComponent, bool inOn)
{
    if (!inComponent)
        return;
    inComponent->mBorder = inOn;
    if (inOn)
        inComponent->mBorderColour = kSelectionBorder;
    inComponent->repaint();
}

void SmartComponentMover::onSmartComponentMouseDown(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    Select(inComponent, inEvent);
}

void SmartComponentMover::onSmartComponentMouseDrag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    Drag(inComponent, inEvent);
}

void SmartComponentMover::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent == mSelected)
        mSelected = nullptr;
}

void SmartComponentMover::Select(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    if (inEvent.mods.isAltDown())
    {
        // The old border goes off before the new one goes on, so selecting the same component
        // again keeps its border.
        SetBorder(mSelected, false);
        mSelected = inComponent;
        SetBorder(mSelected, true);
        setWantsKeyboardFocus(true);
        // JUCE expects a component to be showing when it grabs the focus.
        if (isShowing())
            grabKeyboardFocus();
        if (mSelected)
            mOrigin = mSelected->getPosition();
    }
    else if (mSelected)
    {
        SetBorder(mSelected, false);
        mSelected = nullptr;
        setWantsKeyboardFocus(false);
        // The argument includes children, so focus held by one of the text fields is given up too.
        if (hasKeyboardFocus(true))
            giveAwayKeyboardFocus();
    }
    RefreshFields();
}

void SmartComponentMover::SetCurrentComponent(SmartComponent* inComponent)
{
    SetBorder(mSelected, false);
    mSelected = inComponent;
    SetBorder(mSelected, true);
    if (mSelected)
        mOrigin = mSelected->getPosition();
    RefreshFields();
}

void SmartComponentMover::RefreshFields()
{
    const auto set = [this](Field inField, const std::string& inText) {
        // No notification is sent, since the mover itself listens to these fields.
        GetRow(inField).GetField().setText(inText, juce::dontSendNotification);
    };
    if (!mSelected)
    {
        set(kTitle, "Undefined");
        for (Field field : {kX, kY, kW, kH})
            set(field, "");
        return;
    }
    set(kTitle, mSelected->getName().toStdString());
    set(kX, std::to_string(mSelected->getX()));
    set(kY, std::to_string(mSelected->getY()));
    set(kW, std::to_string(mSelected->getWidth()));
    set(kH, std::to_string(mSelected->getHeight()));
}

void SmartComponentMover::Place(SmartComponent& ioComponent, int inX, int inY)
{
    ioComponent.setTopLeftPosition(inX, inY);
    // A SmartComponent parent keeps bounds for its children and is told of the new ones; any other
    // parent is not.
    if (auto* parent = dynamic_cast<SmartComponent*>(ioComponent.getParentComponent()))
        parent->UpdateChildRelativeBounds(&ioComponent, inX, inY, ioComponent.getWidth(), ioComponent.getHeight());
}

void SmartComponentMover::Drag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* parent = inComponent ? dynamic_cast<SmartComponent*>(inComponent->getParentComponent()) : nullptr;
    if (!inEvent.mods.isAltDown() || !parent)
        return;
    const juce::Point<float> moved = inEvent.position - inEvent.mouseDownPosition;
    // The offset since the press is added to mOrigin, not to the current position, so successive
    // drag events do not add up.
    int x = mOrigin.x + static_cast<int>(std::lround(moved.x));
    // In a parent 200 wide, a component 100 wide dragged from 90 by 30 stops at 100, not 120. If
    // it is wider than the parent the limit is negative and the outer max gives 0.
    x = std::max(0, std::min(x, parent->getWidth() - inComponent->getWidth()));
    int y = mOrigin.y + static_cast<int>(std::lround(moved.y));
    y = std::max(0, std::min(y, parent->getHeight() - inComponent->getHeight()));
    Place(*inComponent, x, y);
    RefreshFields();
}

bool SmartComponentMover::Nudge(const juce::KeyPress& inKey)
{
    if (!mSelected)
        return false;
    auto* parent = mSelected->getParentComponent();
    // Without a parent the limit is the current position, so right and down change nothing.
    const int maxX = parent ? parent->getWidth() - mSelected->getWidth() : mSelected->getX();
    const int maxY = parent ? parent->getHeight() - mSelected->getHeight() : mSelected->getY();
    int x = mSelected->getX();
    int y = mSelected->getY();
    if (inKey.isKeyCode(juce::KeyPress::leftKey))
        x = std::min(maxX, x - 1);
    else if (inKey.isKeyCode(juce::KeyPress::rightKey))
        x = std::min(x + 1, maxX);
    else if (inKey.isKeyCode(juce::KeyPress::upKey))
        y = std::min(maxY, y - 1);
    else if (inKey.isKeyCode(juce::KeyPress::downKey))
        y = std::min(y + 1, maxY);
    else
        return false;
    Place(*mSelected, std::max(0, x), std::max(0, y));
    // An arrow key counts as handled even at an edge where the position stays the same.
    return true;
}

bool SmartComponentMover::keyPressed(const juce::KeyPress& inKey)
{
    // False lets JUCE offer the key to the parent components.
    return Nudge(inKey);
}

void SmartComponentMover::textEditorReturnKeyPressed(juce::TextEditor&)
{
    ApplyFields();
}

void SmartComponentMover::ApplyFields()
{
    if (!mSelected)
        return;
    try
    {
        // All four values are worked out before setBounds, so one bad field leaves the others
        // unapplied as well.
        int values[4] = {0, 0, 0, 0};
        const Field fields[4] = {kX, kY, kW, kH};
        for (int index = 0; index < 4; ++index)
        {
            const double value = ArithmeticExpression::evaluate(GetFieldText(fields[index]), {});
            // Checked before the cast, because converting a double that int cannot hold is
            // undefined in C++.
            if (!std::isfinite(value) || std::fabs(value) > 1.0e6)
                throw std::runtime_error("'" + GetFieldText(fields[index]) + "' is no position or size");
            // The fraction is cut off, not rounded: 10.9 becomes 10 and -10.9 becomes -10.
            values[index] = static_cast<int>(value);
        }
        mSelected->setBounds(values[0], values[1], values[2], values[3]);
    }
    catch (const std::exception& inError)
    {
        // The bounds stay as they are.
        NLOG("gui", kLogError, getName().toStdString(), ": bounds not applied: ", inError.what());
    }
}

} // namespace Norvane::JuceNorvaneLib

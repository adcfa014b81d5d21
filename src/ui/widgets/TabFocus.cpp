/*
 * Keeps a keyboard focus for a container in a transparent child laid over it. HandleKey moves the
 * focus on Tab through a list of stops that is collected afresh for each move, and turns Return or
 * Space on a focused button into a simulated click. A text box that is reached takes the keyboard
 * itself, while for a button the container takes it. The focused control is held by a safe
 * pointer, so it may be deleted at any time, and a mouse press anywhere clears it.
 */
#include "widgets/TabFocus.h"

#include "DeclarativeUI/SmartComponent.h"
#include "widgets/Button.h"
#include "widgets/KeyboardFocusRing.h"
#include "widgets/TextBox.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

namespace {

// isShowing also requires the parents to be visible. A text box counts while it is active, so a
// read-only one is passed over.
bool IsStop(const DeclarativeUI::SmartComponent& inComponent)
{
    if (!inComponent.isShowing() || !inComponent.isEnabled() || inComponent.getWidth() <= 0 ||
        inComponent.getHeight() <= 0)
        return false;
    if (const auto* box = dynamic_cast<const TextBox*>(&inComponent))
        return box->IsActive();
    return dynamic_cast<const Button*>(&inComponent) != nullptr;
}

// Whether a click at the middle of the control reaches it (nothing in front of it takes it).
bool IsReachable(juce::Component& inComponent)
{
    // The test runs from the top-level component, so a cover that lies outside the container
    // counts too. A hit on a child of the control is accepted as a hit on the control; no hit at
    // all means unreachable.
    juce::Component* top = inComponent.getTopLevelComponent();
    const juce::Point<int> centre = top->getLocalPoint(&inComponent, inComponent.getLocalBounds().getCentre());
    juce::Component* hit = top->getComponentAt(centre);
    return hit == &inComponent || inComponent.isParentOf(hit);
}

void Collect(juce::Component& inParent, const juce::Component* inSkip,
             std::vector<DeclarativeUI::SmartComponent*>& ioStops)
{
    for (juce::Component* child : inParent.getChildren())
    {
        if (child == inSkip || !child->isVisible())
            continue;
        auto* smart = dynamic_cast<DeclarativeUI::SmartComponent*>(child);
        if (smart && IsStop(*smart))
        {
            // A covered button or text box is left out, and its children are not searched either.
            if (IsReachable(*smart))
                ioStops.push_back(smart);
            // A text field's editor and a button's decoration are parts of the one control.
            if (dynamic_cast<TextBox*>(smart) || dynamic_cast<Button*>(smart))
                continue;
        }
        Collect(*child, inSkip, ioStops);
    }
}

} // namespace

TabFocus::TabFocus(juce::Component& ioContainer) : mContainer(ioContainer)
{
    setName("Tab Focus Ring");
    // This also keeps the ring out of getComponentAt. Lying on top of the container, it would
    // otherwise be the hit in IsReachable and no control would be a stop.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setAlwaysOnTop(true);
    mContainer.addAndMakeVisible(this);
    setBounds(mContainer.getLocalBounds());
    mContainer.addComponentListener(this);
    // The desktop and the container hold plain pointers to this object, so the destructor has to
    // take both registrations back.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

TabFocus::~TabFocus()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    mContainer.removeComponentListener(this);
    mContainer.removeChildComponent(this);
}

std::vector<DeclarativeUI::SmartComponent*> TabFocus::GetStops() const
{
    std::vector<DeclarativeUI::SmartComponent*> stops;
    Collect(mContainer, this, stops);
    return stops;
}

DeclarativeUI::SmartComponent* TabFocus::GetFocused() const
{
    DeclarativeUI::SmartComponent* focused = mFocused.getComponent();
    // A hidden control gives null but stays remembered, so the ring is back when the control shows
    // again.
    return focused && focused->isShowing() ? focused : nullptr;
}

void TabFocus::Clear()
{
    if (mFocused == nullptr)
        return;
    mFocused = nullptr;
    repaint();
}

bool TabFocus::HandleKey(const juce::KeyPress& inKey)
{
    if (KeyboardFocusRing::IsTab(inKey))
    {
        Move(inKey.getModifiers().isShiftDown());
        return true;
    }
    const int code = inKey.getKeyCode();
    DeclarativeUI::SmartComponent* focused = GetFocused();
    if (focused && KeyboardFocusRing::IsPlain(inKey) &&
        (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey) && dynamic_cast<Button*>(focused))
    {
        Press(*focused);
        return true;
    }
    return false;
}

void TabFocus::Move(bool inBackwards)
{
    const std::vector<DeclarativeUI::SmartComponent*> stops = GetStops();
    // Where the focus is: the ring's control, else the text field that holds the keyboard.
    DeclarativeUI::SmartComponent* current = GetFocused();
    // A text box that holds the keyboard wins over the ring's control: the user may have clicked
    // into it, which cleared the ring.
    if (juce::Component* keyboard = juce::Component::getCurrentlyFocusedComponent())
        for (DeclarativeUI::SmartComponent* stop : stops)
            if (dynamic_cast<TextBox*>(stop) && (stop == keyboard || stop->isParentOf(keyboard)))
                current = stop;
    const auto at = std::find(stops.begin(), stops.end(), current);
    const int next = KeyboardFocusRing::Next(static_cast<int>(stops.size()),
                                             at == stops.end() ? -1 : static_cast<int>(at - stops.begin()), inBackwards);
    // The old box gives up its focus before the target takes it; done afterwards, it could disturb
    // the new focus.
    if (auto* box = dynamic_cast<TextBox*>(current); box && box->IsFocused())
        box->SetFocused(false);
    if (next < 0)
    {
        Clear();
        return;
    }
    DeclarativeUI::SmartComponent* target = stops[static_cast<std::size_t>(next)];
    mFocused = target;
    if (auto* box = dynamic_cast<TextBox*>(target))
        box->Focus();
    else
    {
        // The keys (Return, Space, the next Tab) come to the container.
        const bool wants = mContainer.getWantsKeyboardFocus();
        // JUCE gives the keyboard to a component only if it wants it, and otherwise tries its
        // children or parent. The wish is switched on for the grab alone and then restored.
        mContainer.setWantsKeyboardFocus(true);
        mContainer.grabKeyboardFocus();
        mContainer.setWantsKeyboardFocus(wants);
    }
    toFront(false);
    repaint();
}

void TabFocus::Press(DeclarativeUI::SmartComponent& ioButton)
{
    const juce::Point<float> centre = ioButton.getLocalBounds().getCentre().toFloat();
    const juce::Time now = juce::Time::getCurrentTime();
    // The events go straight to the button and not through the desktop, so this object's own
    // mouseDown does not hear them and the ring stays.
    const auto event = [&](juce::ModifierKeys inMods) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre, inMods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &ioButton, &ioButton, now, centre, now, 1,
                                false);
    };
    // The button's handler for the press may delete the button, in which case there is nothing
    // left to release.
    juce::Component::SafePointer<juce::Component> alive(&ioButton);
    ioButton.mouseDown(event(juce::ModifierKeys::leftButtonModifier));
    if (alive != nullptr)
        ioButton.mouseUp(event(juce::ModifierKeys()));
}

void TabFocus::paint(juce::Graphics& g)
{
    DeclarativeUI::SmartComponent* focused = GetFocused();
    if (!focused)
        return;
    KeyboardFocusRing::Draw(g, getLocalArea(focused, focused->getLocalBounds()));
}

void TabFocus::componentMovedOrResized(juce::Component&, bool, bool inResized)
{
    // The ring uses the container's local coordinates, so a mere move of the container changes
    // nothing.
    if (inResized)
        setBounds(mContainer.getLocalBounds());
}

void TabFocus::mouseDown(const juce::MouseEvent&)
{
    Clear();
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Lets the mouse drag a handle over a pad and writes its position to two parameters. DragTo limits
 * the pointer to a disc and writes the parameters, then RefreshFromParams reads them back into mX
 * and mY, from which HandleCentre and Paint work. The vertical axis is inverted on both ways,
 * since screen y grows downwards. mouseDown and mouseUp bracket the gestures of a drag.
 */
#include "widgets/pads/VocalFilterComponentXY.h"

#include "widgets/BoundController.h"
#include "widgets/pads/PadBinding.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

VocalFilterComponentXY::VocalFilterComponentXY(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                               const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
    Slots::RegisterSlot("initcurrentxy", std::function<void()>([this] { InitCurrentXY(); }));
}

VocalFilterComponentXY::~VocalFilterComponentXY()
{
    ExpireSlotConnections();
}

VocalFilterComponentXY* VocalFilterComponentXY::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                       UIBuilderContext& ioContext)
{
    const std::vector<int32_t> ids = ReadBoundParamIds(inNode, inName, ioContext, "VocalFilterComponentXY", 2);
    return std::make_unique<VocalFilterComponentXY>(inName, ioContext.mGenerator, ids).release();
}

// Callers check this before dereferencing the first two controllers.
bool VocalFilterComponentXY::IsBound() const
{
    const auto& entries = GetEntries();
    return entries.size() >= 2 && entries[0].mController && entries[1].mController;
}

void VocalFilterComponentXY::RefreshFromParams()
{
    if (!IsBound())
        return;
    const auto& entries = GetEntries();
    mX = std::clamp(entries[0].mController->GetValue(), 0.0f, 1.0f);
    mY = 1.0f - std::clamp(entries[1].mController->GetValue(), 0.0f, 1.0f);
    repaint();
}

// Moves the handle off the exact centre, where its ring has almost no radius; at another position
// it does nothing. The parameters become 0.6 and, with the axis inverted, 1 - 0.6 = 0.4.
void VocalFilterComponentXY::InitCurrentXY()
{
    if (mX != 0.5f || mY != 0.5f)
        return;
    mX = 0.6f;
    mY = 0.6f;
    if (IsBound())
    {
        WriteInGesture(*this, GetParamIdFromIdx(0), mX, false);
        WriteInGesture(*this, GetParamIdFromIdx(1), 1.0f - mY, false);
    }
    RefreshFromParams();
    // RefreshFromParams returns early when unbound, so this repaint is what shows the move in that
    // case.
    repaint();
}

void VocalFilterComponentXY::mouseDown(const juce::MouseEvent& inEvent)
{
    mDragging = true;
    // Closes gestures left over from a drag that never got its mouseUp.
    mDragGestures.EndAll();
    SmartComponent::mouseDown(inEvent);
}

void VocalFilterComponentXY::mouseUp(const juce::MouseEvent& inEvent)
{
    mDragging = false;
    Guard("mouseUp", [this] { mDragGestures.EndAll(); });
    SmartComponent::mouseUp(inEvent);
}

void VocalFilterComponentXY::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (mDragging && !ShowsMidiLearnHighlight(*this))
            DragTo(inEvent.position.x, inEvent.position.y);
    });
    SmartComponent::mouseDrag(inEvent);
}

// Takes component coordinates, which may lie outside the pad.
void VocalFilterComponentXY::DragTo(float inX, float inY)
{
    const auto w = static_cast<double>(getWidth());
    const auto h = static_cast<double>(getHeight());
    // Before layout there is no disc to move in.
    if (w <= 0.0 || h <= 0.0 || !IsBound())
        return;
    double px = inX;
    double py = inY;
    const double a = h / 2.0;
    const double b = w / 2.0;
    const double d = (py - a) * (py - a) + (px - b) * (px - b);
    // The squared radius is a * b. On a 200 x 100 pad it is 5000, so a pointer at (200, 50) has d
    // = 10000 and g = 0.707, and is pulled back to x = 170.7, written as about 0.85. Here d is
    // above zero, so the division is valid.
    if (d > a * b)
    {
        const double g = std::sqrt(a * b / d);
        px = g * (px - b) + b;
        py = g * (py - a) + a;
    }
    // The disc of radius sqrt(a b) reaches past the shorter side of a pad that is not square.
    const auto x = static_cast<float>(std::clamp(px / w, 0.0, 1.0));
    const auto y = static_cast<float>(std::clamp(py / h, 0.0, 1.0));
    // Outside a drag (a call of its own) the write is a gesture of its own.
    if (mDragging)
    {
        mDragGestures.Write(*this, GetParamIdFromIdx(0), x, false);
        mDragGestures.Write(*this, GetParamIdFromIdx(1), 1.0f - y, false);
    }
    else
    {
        WriteInGesture(*this, GetParamIdFromIdx(0), x, false);
        WriteInGesture(*this, GetParamIdFromIdx(1), 1.0f - y, false);
    }
    // The handle is placed from what the parameters now hold, not from the pointer.
    RefreshFromParams();
}

// Updates are skipped while hidden; visibilityChanged catches up when the pad is shown again.
void VocalFilterComponentXY::UpdateViewFromModel(int32_t /*inParamId*/)
{
    if (IsShownOnScreen())
        RefreshFromParams();
}

void VocalFilterComponentXY::visibilityChanged()
{
    Guard("visibilityChanged", [this] {
        if (IsShownOnScreen())
            RefreshFromParams();
    });
}

void VocalFilterComponentXY::UpdateAfterChildrenLoading()
{
    // The height at load is the scale 1 reference for Ratio, so it must be stored before later
    // resizes.
    mReferenceHeight = getHeight();
}

// Only the size follows the pad, with 0.5 added to round to the nearest pixel; positions are left
// alone.
void VocalFilterComponentXY::UpdateRelativeChildBounds()
{
    for (ChildEntry& entry : mChildren)
    {
        if (!entry.mChild)
            continue;
        const int w = static_cast<int>(getWidth() * entry.mFraction[2] + 0.5);
        const int h = static_cast<int>(getHeight() * entry.mFraction[3] + 0.5);
        entry.mChild->setSize(w, h);
    }
    repaint();
}

void VocalFilterComponentXY::ResetAllParams(bool inNotify)
{
    IViewControlled::ResetAllParams(inNotify);
    // Children that are not parameter-controlled make the cast return null and are passed over.
    for (ChildEntry& entry : mChildren)
        if (auto* controlled = dynamic_cast<IViewControlled*>(entry.mChild.get()))
            controlled->ResetAllParams(inNotify);
}

float VocalFilterComponentXY::Ratio() const
{
    return mReferenceHeight > 0 ? static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight) : 1.0f;
}

// The travel is shortened by the handle's diameter to keep it inside the pad. At ratio 1 and width
// 224, mX from 0 to 1 moves the centre from 12 to 212.
juce::Point<float> VocalFilterComponentXY::HandleCentre() const
{
    const float e = 24.0f * Ratio();
    return {(static_cast<float>(getWidth()) - e) * mX + e / 2.0f, (static_cast<float>(getHeight()) - e) * mY + e / 2.0f};
}

void VocalFilterComponentXY::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void VocalFilterComponentXY::Paint(juce::Graphics& g)
{
    const float r = Ratio();
    // Must match the diameter used in HandleCentre, or the handle would be drawn off its computed
    // place.
    const float e = 24.0f * r;
    const juce::Point<float> centre(static_cast<float>(getWidth() / 2), static_cast<float>(getHeight() / 2));
    const juce::Point<float> handle = HandleCentre();
    // The ring's radius is the distance to the handle, so the handle's centre lies on the ring.
    const float m = centre.getDistanceFrom(handle);
    const juce::Colour colour = mForegroundColour;
    g.setColour(colour);
    g.drawEllipse(centre.x - m, centre.y - m, 2.0f * m, 2.0f * m, 2.0f * r);
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(51)));
    g.fillEllipse(centre.x - m, centre.y - m, 2.0f * m, 2.0f * m);
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(204)));
    g.fillEllipse(handle.x - e / 2.0f, handle.y - e / 2.0f, e, e);
}

} // namespace Norvane::JuceNorvaneLib

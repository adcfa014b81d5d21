/*
 * Holds a loop as two point indices, start and end, and keeps them in step with the mouse, the
 * point list and three bound parameters. A pin drag or a double-click changes the pair and writes
 * the parameter; a parameter change comes in through UpdateViewFromModel, which may correct the
 * pair and write the correction back. Pin positions follow from the point centres and are worked
 * out again after a point move or a resize. InitFromXML must find the three parameters before
 * UpdateAfterChildrenLoading builds the points, sizes the pins and reads the loop.
 */
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <algorithm>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

// ---- Pin ---------------------------------------------------------------------------------------

LoopableMultipointEnvelopEditor::LooperPin::LooperPin(const std::string& inName, int inPinIndex,
                                                      LoopableMultipointEnvelopEditor* inEditor)
    : SmartComponent(inName), mPinIndex(inPinIndex), mEditor(inEditor)
{
}

// The first pin pressed takes mDraggedPin; while it is held, a press on the other pin cannot take
// it over, and OnPinDragged ignores that pin's movement.
void LoopableMultipointEnvelopEditor::LooperPin::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    mMouseDownPosition = getPosition();
    if (mEditor->mDraggedPin == -1)
        mEditor->mDraggedPin = mPinIndex;
}

void LoopableMultipointEnvelopEditor::LooperPin::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // Both event positions are in the pin's own coordinates, so their difference is the
        // distance moved since the press, whatever jumps the pin has made meanwhile. A pin pressed
        // at x 100 and pulled 13 pixels right asks for 113.
        mEditor->OnPinDragged(mPinIndex,
                              mMouseDownPosition.x + juce::roundToInt(inEvent.position.x - inEvent.mouseDownPosition.x),
                              mMouseDownPosition.y + juce::roundToInt(inEvent.position.y - inEvent.mouseDownPosition.y));
    });
}

void LoopableMultipointEnvelopEditor::LooperPin::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    if (mEditor->mDraggedPin == mPinIndex)
        mEditor->mDraggedPin = -1;
}

// ---- Editor ------------------------------------------------------------------------------------

LoopableMultipointEnvelopEditor::LoopableMultipointEnvelopEditor(const std::string& inName,
                                                                 IParameterControllerGenerator* inGenerator,
                                                                 const std::vector<int32_t>& inParamIds)
    : BasicMultiPointEnvelopEditor(inName, inGenerator, inParamIds)
{
    mPins[0] = std::make_unique<LooperPin>(inName + "StartPin", 0, this);
    mPins[1] = std::make_unique<LooperPin>(inName + "EndPin", 1, this);
}

LoopableMultipointEnvelopEditor::~LoopableMultipointEnvelopEditor()
{
    for (auto& pin : mPins)
        removeChildComponent(pin.get());
}

LoopableMultipointEnvelopEditor* LoopableMultipointEnvelopEditor::Create(rapidxml::xml_node<char>* inNode,
                                                                         const std::string& inName,
                                                                         UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The unique_ptr frees the widget if InitFromXML throws for a missing role; once it passes,
    // the caller owns the raw pointer.
    auto widget = std::make_unique<LoopableMultipointEnvelopEditor>(inName, ioContext.mGenerator, parameters.mIds);
    widget->InitFromXML(parameters, inNode, ioContext);
    return widget.release();
}

// Finds the loop parameters by a part of their controller's name; if several match one role, the
// last entry wins. mLoopRolesBound turns true only once the three ids are known, so until then
// parameter changes go to the base alone and LoopEndChanged does nothing.
void LoopableMultipointEnvelopEditor::InitFromXML(const ParametersAttributes& inAttributes,
                                                  rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    BasicMultiPointEnvelopEditor::InitFromXML(inAttributes, inNode, ioContext);
    bool found[3] = {false, false, false};
    for (const ParamControllerEntry& entry : GetEntries())
    {
        if (!entry.mController)
            continue;
        const std::string name = entry.mController->GetName();
        if (name.find("Sustain Point") != std::string::npos)
            mSustainParamId = entry.mParamId, found[1] = true;
        else if (name.find("Loop Start") != std::string::npos)
            mLoopStartParamId = entry.mParamId, found[0] = true;
        else if (name.find("Display Sust Point") != std::string::npos)
            mDisplaySustainParamId = entry.mParamId, found[2] = true;
    }
    // The three roles decide where the loop is and how it shows: a GUI without one of them is wrong.
    // (Parameter ids may be negative: internal parameters carry bit 31.)
    const auto require = [&](bool inFound, const char* inRole) {
        if (!inFound)
            throw CException(std::string("Loopable MSEG : no \"") + inRole + "\" parameter bound (" + getName().toStdString() +
                                 ")",
                             "jucenorvanelib/src/widgets/LoopableMultipointEnvelopEditor", __LINE__);
    };
    require(found[1], "Sustain Point");
    require(found[0], "Loop Start");
    require(found[2], "Display Sust Point");
    mLoopRolesBound = true;
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    mPinColour = NColour::GetColourAttribute("pin-color", inNode, style, juce::Colour(0x00000000u), ioContext);
    mLoopColour = NColour::GetColourAttribute("loop-color", inNode, style, juce::Colour(0x00000000u), ioContext);
}

// The value is spread over the largest point count, not the current one, so an index keeps its
// value when points come and go. With mMaxPoints 17, index 4 is written as 4 / 16 = 0.25. The test
// for one point or fewer avoids a division by zero.
void LoopableMultipointEnvelopEditor::WriteIndex(int32_t inParamId, int inIndex)
{
    WriteId(inParamId, mMaxPoints <= 1 ? 0.0f : static_cast<float>(inIndex) / static_cast<float>(mMaxPoints - 1));
}

int LoopableMultipointEnvelopEditor::PointCentreX(int inIndex) const
{
    const DraggablePoint* point = inIndex >= 0 && inIndex < mNbPoints ? GetPoint(inIndex) : nullptr;
    return point ? point->getX() + point->getWidth() / 2 : -1;
}

void LoopableMultipointEnvelopEditor::MarkPoint(int inIndex, bool inMarked)
{
    if (DraggablePoint* point = inIndex >= 0 && inIndex < mNbPoints ? GetPoint(inIndex) : nullptr)
    {
        point->SetDisplayImage(inMarked);
        point->repaint();
    }
}

void LoopableMultipointEnvelopEditor::RepositionPin(int inPin)
{
    LooperPin& pin = *mPins[static_cast<size_t>(inPin)];
    // The start pin hangs to the right of its point and the end pin to the left. For an end point
    // centred at 200 and a pin 22 wide, x is 178.
    const int x = inPin == 0 ? PointCentreX(mLoopPoints[0]) : PointCentreX(mLoopPoints[1]) - pin.getWidth();
    pin.setTopLeftPosition(x, 0);
    repaint();
}

void LoopableMultipointEnvelopEditor::UpdateAfterChildrenLoading()
{
    mLoadedHeight = getHeight();
    RebuildPoints(false);
    SetStatus(3);
    for (int i = 0; i < mNbPoints; ++i)
        if (GetPoint(i)->GetPointColour() == juce::Colour(0x00FFFFFFu))
            GetPoint(i)->SetPointColour(mActiveColour);
    // The ratios taken from this first size let resized scale the pins with the editor: in a
    // height of 190 the ratio is 0.1, so a height of 380 gives pins 38 high. addAndMakeVisible
    // shows both pins; reading the display parameter below hides them again when loop mode is off.
    for (auto& pin : mPins)
    {
        pin->setBounds(pin->getX(), pin->getY(), 22, 19);
        addAndMakeVisible(pin.get());
    }
    mPinAspect = 22.0f / 19.0f;
    mPinHeightRatio = getHeight() > 0 ? 19.0f / static_cast<float>(getHeight()) : 0.1f;
    // The order matters: LoopEndChanged branches on the mode, and a start at or after the end
    // pushes the end. With six points, a stored end of 4 and a stored start of 2, reading the
    // start first against the initial end of 1 would move the end to 3 and write that over the
    // stored 4.
    UpdateViewFromModel(mDisplaySustainParamId);
    UpdateViewFromModel(mSustainParamId);
    UpdateViewFromModel(mLoopStartParamId);
}

void LoopableMultipointEnvelopEditor::ReloadFromModel()
{
    BasicMultiPointEnvelopEditor::ReloadFromModel();
    for (int i = 0; i < mNbPoints; ++i)
        if (GetPoint(i)->GetPointColour() == juce::Colour(0x00FFFFFFu))
            GetPoint(i)->SetPointColour(mActiveColour);
    if (mLoopRolesBound)
    {
        // The stored ends as they are, only kept inside the points: reading them writes nothing.
        const int end = std::clamp(GetParameterController(mSustainParamId)->GetDiscreteIndex(), 1,
                                   std::max(mNbPoints - 2, 1));
        // With five points and both parameters at 4, the end becomes 3 and the start 2. The pair
        // is set before SetLoopMode, which marks or unmarks the point at the end index.
        mLoopPoints[0] = std::clamp(GetParameterController(mLoopStartParamId)->GetDiscreteIndex(), 0, end - 1);
        mLoopPoints[1] = end;
        SetLoopMode(GetParameterController(mDisplaySustainParamId)->GetValue() > 0.0f);
        RepositionPin(0);
        RepositionPin(1);
    }
    repaint();
}

void LoopableMultipointEnvelopEditor::resized()
{
    BasicMultiPointEnvelopEditor::resized();
    const int height = static_cast<int>(static_cast<float>(getHeight()) * mPinHeightRatio);
    for (auto& pin : mPins)
        pin->setSize(static_cast<int>(static_cast<float>(height) * mPinAspect), height);
    // The size is set first because the end pin's x depends on the pin's width.
    RepositionPin(0);
    RepositionPin(1);
}

void LoopableMultipointEnvelopEditor::UpdateViewFromModel(int32_t inParamId)
{
    if (!mLoopRolesBound)
    {
        BasicMultiPointEnvelopEditor::UpdateViewFromModel(inParamId);
        return;
    }
    if (inParamId == mSustainParamId)
    {
        LoopEndChanged();
        return;
    }
    if (inParamId == mLoopStartParamId)
    {
        const int d = GetParameterController(mLoopStartParamId)->GetDiscreteIndex();
        // Code that writes the start sets mLoopPoints[0] beforehand, so a write that comes back as
        // a change ends here.
        if (d == mLoopPoints[0])
            return;
        // A start at or after the end pushes the end after it while there is room, else it is
        // pulled back before the end; never past the inner points.
        const int n = mNbPoints;
        if (d < mLoopPoints[1])
            mLoopPoints[0] = std::max(d, 0);
        else if (mLoopPoints[1] < n - 2)
        {
            // With six points, an end at 2 and a new start of 4, the start is held at 3 so that
            // the end fits at 4, the last inner point. The start is then written too, because 3
            // differs from the 4 that came in.
            const int start = std::min(d, n - 3);
            mLoopPoints[0] = std::max(start, 0);
            mLoopPoints[1] = mLoopPoints[0] + 1;
            WriteIndex(mSustainParamId, mLoopPoints[1]);
            if (start != d)
                WriteIndex(mLoopStartParamId, mLoopPoints[0]);
            RepositionPin(1);
        }
        else
        {
            // No room is left after the end: with six points and an end at 4, a start of 4 or 5
            // goes back to 3.
            mLoopPoints[0] = std::max(mLoopPoints[1] - 1, 0);
            WriteIndex(mLoopStartParamId, mLoopPoints[0]);
        }
        RepositionPin(0);
        return;
    }
    if (inParamId == mDisplaySustainParamId)
    {
        SetLoopMode(GetParameterController(mDisplaySustainParamId)->GetValue() > 0.0f);
        return;
    }
    BasicMultiPointEnvelopEditor::UpdateViewFromModel(inParamId);
}

// Takes over the stored end and adjusts the pair where the two would clash. Without loop mode, an
// end on or past the last point moves to the one before it and is written; other values go to
// SetSustainPoint without a write.
void LoopableMultipointEnvelopEditor::LoopEndChanged()
{
    if (!mLoopRolesBound)
        return;
    const int d = GetParameterController(mSustainParamId)->GetDiscreteIndex();
    const int n = mNbPoints;
    if (!mLoopMode)
    {
        if (d >= n - 1)
            SetSustainPoint(std::max(n - 2, 1), true);
        else
            SetSustainPoint(d, false);
        return;
    }
    if (d != mLoopPoints[1])
    {
        // An end at or before the start takes the start along: with a start of 3, a new end of 2
        // gives start 1 and end 2. The end needs no write, as its parameter already holds it.
        if (d <= mLoopPoints[0])
        {
            if (mLoopPoints[0] > 0 && d >= 1)
            {
                mLoopPoints[1] = d;
                mLoopPoints[0] = d - 1;
                WriteIndex(mLoopStartParamId, mLoopPoints[0]);
                RepositionPin(0);
            }
            else
            {
                // The end never reaches the first point: the loop needs a start before it.
                mLoopPoints[0] = 0;
                mLoopPoints[1] = 1;
                WriteIndex(mLoopStartParamId, 0);
                WriteIndex(mSustainParamId, 1);
                RepositionPin(0);
            }
        }
        else if (d < n - 1)
            mLoopPoints[1] = d;
        else
        {
            // With six points, a stored 5 becomes 4 and is written back. The max keeps the end
            // after the start when few points remain.
            mLoopPoints[1] = std::max(n - 2, mLoopPoints[0] + 1);
            WriteIndex(mSustainParamId, mLoopPoints[1]);
            NLOG("gui", kLogWarning, NLOG_LOCATION, "[MSEG] Pt ", mLoopPoints[1]);
        }
    }
    RepositionPin(1);
}

// Accepts inner points only; the first, the last or an index outside the points changes nothing.
// Pass inNotify false when the end parameter already holds the index; a start that has to give way
// is written in either case.
void LoopableMultipointEnvelopEditor::SetSustainPoint(int inIndex, bool inNotify)
{
    if (inIndex <= 0 || inIndex >= mNbPoints - 1)
        return;
    if (mLoopPoints[0] >= inIndex && mLoopPoints[0] > 0)
    {
        mLoopPoints[0] = inIndex - 1;
        WriteIndex(mLoopStartParamId, mLoopPoints[0]);
    }
    const int previous = mLoopPoints[1];
    mLoopPoints[1] = inIndex;
    if (!mLoopMode)
    {
        MarkPoint(previous, false);
        MarkPoint(inIndex, true);
    }
    if (inNotify)
        WriteIndex(mSustainParamId, inIndex);
    repaint();
}

// Pins and mark exclude each other, so the mark is the reverse of inOn. When the mode is turned on
// in a status other than 3, the pins are placed but not shown; SetStatus calls back here once
// editing returns.
void LoopableMultipointEnvelopEditor::SetLoopMode(bool inOn)
{
    mLoopMode = inOn;
    if (mLoopPoints[1] >= 0 && mLoopPoints[1] < mNbPoints - 1 && mStatus == 3)
        MarkPoint(mLoopPoints[1], !inOn);
    for (int p = 0; p < 2; ++p)
    {
        LooperPin& pin = *mPins[static_cast<size_t>(p)];
        if (inOn)
        {
            RepositionPin(p);
            if (mStatus == 3)
            {
                pin.toFront(false);
                pin.setVisible(true);
                pin.setEnabled(true);
            }
        }
        else
        {
            pin.toBack();
            pin.setVisible(false);
            pin.setEnabled(false);
        }
    }
    repaint();
}

// Moves a loop end to the point nearest in x to the pin's left edge; the height plays no part. On
// a tie the lower index stays, because only a smaller distance replaces the best.
void LoopableMultipointEnvelopEditor::OnPinDragged(int inPin, int inX, int)
{
    if (inPin != mDraggedPin || mNbPoints < 2)
        return;
    int target = 0;
    int best = std::abs(PointCentreX(0) - inX);
    for (int i = 1; i < mNbPoints; ++i)
    {
        const int distance = std::abs(PointCentreX(i) - inX);
        if (distance < best)
        {
            best = distance;
            target = i;
        }
    }
    if (target == mLoopPoints[static_cast<size_t>(inPin)])
        return;
    // With six points and a start at 2, an end pin pulled to the first point stops at 3 and one
    // pulled to the last stops at 4. The second comparison avoids a write when the limits bring
    // the target back to the present index.
    if (inPin == 0)
        target = std::min(target, mLoopPoints[1] - 1);
    else
        target = std::min(std::max(target, mLoopPoints[0] + 1), mNbPoints - 2);
    if (target == mLoopPoints[static_cast<size_t>(inPin)])
        return;
    mLoopPoints[static_cast<size_t>(inPin)] = target;
    WriteIndex(inPin == 0 ? mLoopStartParamId : mSustainParamId, target);
    RepositionPin(inPin);
    repaint();
}

void LoopableMultipointEnvelopEditor::PaintForeground(juce::Graphics& g)
{
    BasicMultiPointEnvelopEditor::PaintForeground(g);
    if (!mLoopMode || !mPins[0]->isVisible() || !mPins[1]->isVisible())
        return;
    const juce::Rectangle<int> s = mPins[0]->getBounds(), e = mPins[1]->getBounds();
    // The right border is the end pin's right edge. The start pin's width serves for it because
    // resized gives both pins the same size.
    const int r = e.getX() + s.getWidth();
    const float h = static_cast<float>(getHeight());
    g.setColour(mLoopColour);
    g.fillRect(juce::Rectangle<int>(s.getX(), s.getHeight() / 2, r - s.getX(), getHeight() - s.getHeight() / 2));
    g.setColour(mPinColour);
    g.drawLine(static_cast<float>(s.getX()), 0.0f, static_cast<float>(s.getX()), h, 1.77f);
    g.drawLine(static_cast<float>(r), 0.0f, static_cast<float>(r), h, 1.77f);
    juce::Path pins;
    pins.addTriangle(static_cast<float>(s.getX()), 0.0f, static_cast<float>(s.getX() + s.getWidth()),
                     static_cast<float>(s.getHeight() / 2), static_cast<float>(s.getX()), static_cast<float>(s.getHeight()));
    pins.addTriangle(static_cast<float>(r), 0.0f, static_cast<float>(r), static_cast<float>(s.getHeight()),
                     static_cast<float>(e.getX()), static_cast<float>(s.getHeight() / 2));
    g.fillPath(pins);
}

// An insertion at r shifts the points from r on by one, so a loop index at or after r moves up:
// for r = 2, an end of 3 becomes 4 and a start of 1 stays. With inNotify false, as from
// SetNbPoints, the loop indices are not shifted.
int LoopableMultipointEnvelopEditor::AddPoint(int inPx, int inPy, float inTensionBefore, float inTensionAfter, bool inNotify)
{
    const int r = BasicMultiPointEnvelopEditor::AddPoint(inPx, inPy, inTensionBefore, inTensionAfter, inNotify);
    const int last = mNbPoints - 1;
    // Each point has its x and y side by side in the list, so the y of the last of five points is
    // at 2 * 4 + 1 = 9.
    if (mZeroLastY && IsShowing() && last >= 0 && static_cast<size_t>(2 * last + 1) < mPointParamIdx.size())
    {
        mPointY[static_cast<size_t>(last)] = 0.0f;
        Write(mPointParamIdx[static_cast<size_t>(2 * last + 1)], 0.0f);
        UpdatePointDisplay(last);
    }
    if (DraggablePoint* point = GetPoint(last))
        if (point->GetPointColour() == juce::Colour(0x00FFFFFFu))
            point->SetPointColour(mActiveColour);
    SetEditable(mStatus == 3);
    if (r >= 0 && inNotify)
    {
        if (mLoopPoints[1] >= r)
        {
            // The parameter is written here, so SetSustainPoint below only has to move the index
            // and the mark.
            WriteIndex(mSustainParamId, mLoopPoints[1] + 1);
            if (mLoopMode)
            {
                ++mLoopPoints[1];
                RepositionPin(1);
            }
            else
                SetSustainPoint(mLoopPoints[1] + 1, false);
        }
        if (mLoopPoints[0] >= r)
        {
            ++mLoopPoints[0];
            WriteIndex(mLoopStartParamId, mLoopPoints[0]);
            RepositionPin(0);
        }
    }
    return r;
}

// An unchanged count shows that the base kept the point, and the loop then stays as it is.
// Removing point 2 turns a loop from 3 to 5 into 2 to 4. As inIndex is at least 1 past the test, a
// start moved down cannot go below 0.
void LoopableMultipointEnvelopEditor::RemovePoint(int inIndex, bool inNotify)
{
    const int before = mNbPoints;
    BasicMultiPointEnvelopEditor::RemovePoint(inIndex, inNotify);
    if (inIndex <= 0 || !inNotify || mNbPoints == before)
        return;
    if (mLoopPoints[0] >= inIndex)
    {
        --mLoopPoints[0];
        WriteIndex(mLoopStartParamId, mLoopPoints[0]);
        RepositionPin(0);
    }
    if (mLoopPoints[1] >= inIndex)
    {
        WriteIndex(mSustainParamId, mLoopPoints[1] - 1);
        if (!mLoopMode)
            SetSustainPoint(mLoopPoints[1] - 1, false);
        else
        {
            --mLoopPoints[1];
            RepositionPin(1);
        }
    }
}

void LoopableMultipointEnvelopEditor::SetNbPoints(int inCount)
{
    inCount = std::clamp(inCount, std::max(mMinPoints, 2), std::max(mMaxPoints, 2));
    if (inCount == mNbPoints || mPoints.empty())
        return;
    if (inCount > mNbPoints)
    {
        const int toAdd = inCount - mNbPoints;
        // New points are stacked on the present last point without notifying; a refused addition
        // ends the loop. Only the final last point has its x read back here.
        for (int k = 0; k < toAdd; ++k)
        {
            const juce::Point<int> c = GetPointCentre(mNbPoints - 1);
            if (AddPoint(c.x, c.y, 0.5f, 0.5f, false) < 0)
                break;
        }
        const int last = mNbPoints - 1;
        mPointX[static_cast<size_t>(last)] = GetPointXFromModel(last);
        UpdatePointDisplay(last);
    }
    else
    {
        const int count = mNbPoints;
        // The last point survives by taking the coordinates of the one before it, which is then
        // removed. From six points to four, k = 1 removes index 4 and k = 2 index 3.
        for (int k = 1; k <= count - inCount; ++k)
        {
            const int last = mNbPoints - 1;
            mPointX[static_cast<size_t>(last)] = mPointX[static_cast<size_t>(last - 1)];
            mPointY[static_cast<size_t>(last)] = mPointY[static_cast<size_t>(last - 1)];
            RemovePoint(count - 1 - k, false);
        }
    }
    // The loop must stay on inner points of the new count.
    if (mLoopPoints[1] > mNbPoints - 2 || mLoopPoints[0] >= mLoopPoints[1])
        LoopEndChanged();
}

void LoopableMultipointEnvelopEditor::NotifyPointMoved(int inIndex)
{
    if (inIndex < 0 || inIndex > mNbPoints - 1)
        return;
    EmitPointMoved(inIndex);
    if (inIndex == mLoopPoints[0])
        RepositionPin(0);
    if (inIndex == mLoopPoints[1])
        RepositionPin(1);
    repaint();
}

// The base runs first because SetLoopMode tests mStatus. Leaving status 3 hides the pins but keeps
// mLoopMode, so they return in the same mode.
void LoopableMultipointEnvelopEditor::SetStatus(int inStatus)
{
    BasicMultiPointEnvelopEditor::SetStatus(inStatus);
    if (inStatus == 3)
    {
        SetLoopMode(mLoopMode);
        SendLastPtPosition();
    }
    else
        for (auto& pin : mPins)
        {
            pin->setEnabled(false);
            pin->setVisible(false);
        }
}

void LoopableMultipointEnvelopEditor::OnPointDoubleClicked(DraggablePoint*, int inIndex, const juce::MouseEvent&)
{
    if (mLoopMode)
        return;
    SetSustainPoint(inIndex, true);
    repaint();
}

} // namespace Norvane::JuceNorvaneLib

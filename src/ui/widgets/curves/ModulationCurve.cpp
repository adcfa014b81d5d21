/*
 * Edits a curve given by four values: the level at the left end, the x and y of a control point,
 * and the level at the right end. ReadValues copies the parameters into mValues, and GetPoint
 * turns them into the three points that are drawn and picked. A press opens the gestures of the
 * nearest point in reach and moves it to the mouse, a drag goes on through WriteSelected, and the
 * release closes the gestures. mSelected has to keep its value in between, as it decides which
 * parameters are written and closed.
 */
#include "widgets/curves/ModulationCurve.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

ModulationCurveAttribute ModulationCurve::GetModulationCurveAttribute(rapidxml::xml_node<char>* inNode,
                                                                      UIBuilderContext& ioContext)
{
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    ModulationCurveAttribute attributes;
    attributes.mLineColour = NColour::GetColourAttribute("line-color", inNode, style, attributes.mLineColour, ioContext);
    attributes.mArrowColour = NColour::GetColourAttribute("arrow-color", inNode, style, attributes.mArrowColour, ioContext);
    attributes.mBackgroundColour =
        NColour::GetColourAttribute("background-color", inNode, style, attributes.mBackgroundColour, ioContext);
    return attributes;
}

ModulationCurve* ModulationCurve::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    // The 4 matches positions 0 to 3, a layout that GetPoint, PositionsOf and WriteSelected share.
    return PointEditing::Create<ModulationCurve>(inNode, inName, ioContext, "Modulation curve", 4, &ModulationCurve::GetModulationCurveAttribute);
}

ModulationCurve::ModulationCurve(const std::string& inName, const ModulationCurveAttribute& inAttributes,
                                 IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamIds, this), mAttributes(inAttributes)
{
    mClickOnMouseDown = true;
    ReadValues();
    repaint();
}

ModulationCurve::~ModulationCurve() = default;

void ModulationCurve::ReadValues()
{
    for (size_t position = 0; position < mValues.size(); ++position)
        mValues[position] = PointEditing::ValueAt(*this, position);
}

// The ends are fixed at x = 0 and x = 1, so they have no x parameter. A number other than kLeft or
// kRight gives the control point.
juce::Point<float> ModulationCurve::GetPoint(int inPoint) const
{
    if (inPoint == kLeft)
        return {0.0f, mValues[0]};
    if (inPoint == kRight)
        return {1.0f, mValues[3]};
    return {mValues[1], mValues[2]};
}

// The y is turned over: the model's top, kModelY + kModelHeight, gives pixel 0 and kModelY gives
// the height - 1. The added 0.5 rounds to the nearest pixel.
juce::Point<int> ModulationCurve::ModelToPixel(juce::Point<float> inModel) const
{
    const float w = static_cast<float>(getWidth() - 1);
    const float h = static_cast<float>(getHeight() - 1);
    return {static_cast<int>((inModel.x - kModelX) / kModelWidth * w + 0.5f),
            static_cast<int>((kModelY + kModelHeight - inModel.y) / kModelHeight * h + 0.5f)};
}

juce::Point<float> ModulationCurve::MouseToModel(juce::Point<float> inMouse) const
{
    return {PointEditing::MouseToModel(inMouse.x, getWidth(), kModelWidth, kModelX),
            kModelY + kModelHeight - PointEditing::MouseToModel(inMouse.y, getHeight(), kModelHeight, 0.0f)};
}

// Has to name the same positions that WriteSelected writes for the point, or a write would fall
// outside its gesture.
std::vector<size_t> ModulationCurve::PositionsOf(int inPoint) const
{
    if (inPoint == kLeft)
        return {0};
    if (inPoint == kRight)
        return {3};
    return {1, 2};
}

// Ignores x for the two ends, which move up and down only. The values are read back afterwards, so
// the curve shows what the parameters hold.
void ModulationCurve::WriteSelected(juce::Point<float> inPosition)
{
    if (mSelected == kLeft)
        PointEditing::WriteWhenChanged(*this, 0, inPosition.y);
    else if (mSelected == kRight)
        PointEditing::WriteWhenChanged(*this, 3, inPosition.y);
    else
    {
        PointEditing::WriteWhenChanged(*this, 1, inPosition.x);
        PointEditing::WriteWhenChanged(*this, 2, inPosition.y);
    }
    ReadValues();
    repaint();
}

void ModulationCurve::UpdateViewFromModel(int32_t /*inParamId*/)
{
    ReadValues();
    repaint();
}

void ModulationCurve::mouseDown(const juce::MouseEvent& inEvent)
{
    if (!isEnabled() || PointEditing::AnyMidiLearnHighlight(*this))
        return;
    Guard("mouseDown", [&] {
        const juce::Point<float> mouse = MouseToModel(inEvent.getEventRelativeTo(this).position);
        const std::vector<juce::Point<float>> points = {GetPoint(kLeft), GetPoint(kControl), GetPoint(kRight)};
        const int nearest = PointEditing::NearestPoint(points, mouse.x, mouse.y, kPickSquared);
        // Works only with kLeft, kControl and kRight being 1, 2 and 3, in the order of the list
        // above.
        mSelected = nearest < 0 ? -1 : nearest + 1;
        // Leaves just the lambda: the base class still gets the press, and mouseUp finds no
        // gesture to close.
        if (mSelected < 0)
            return;
        // Opened before WriteSelected, so that the jump to the mouse is already part of the
        // gesture.
        PointEditing::BeginEdits(*this, PositionsOf(mSelected));
        const float startX = mSelected == kLeft ? 0.0f : mSelected == kRight ? 1.0f : mouse.x;
        mStart = {startX, mouse.y};
        mPress = mouse;
        // The point jumps to the mouse.
        WriteSelected(mouse);
    });
    SmartComponent::mouseDown(inEvent);
}

void ModulationCurve::mouseDrag(const juce::MouseEvent& inEvent)
{
    if (!isEnabled())
        return;
    Guard("mouseDrag", [&] {
        if (mSelected < 1)
            return;
        const juce::Point<float> mouse = MouseToModel(inEvent.getEventRelativeTo(this).position);
        // The start and the press have the same y, so the point follows the mouse: pressed at 0.42
        // and dragged to 0.6 it is at 0.6, and at 1.2 it stops at 1.
        WriteSelected({std::clamp(mStart.x + (mouse.x - mPress.x), 0.0f, 1.0f),
                       std::clamp(mStart.y + (mouse.y - mPress.y), 0.0f, 1.0f)});
    });
    SmartComponent::mouseDrag(inEvent);
}

void ModulationCurve::mouseUp(const juce::MouseEvent& inEvent)
{
    // A curve disabled during a drag still goes on, to close the gestures that mouseDown opened.
    if (!isEnabled() && mSelected < 1)
        return;
    Guard("mouseUp", [&] {
        mPress = {};
        if (mSelected > 0)
            PointEditing::EndEdits(*this, PositionsOf(mSelected));
        // PaintBackground does not show the selection, so clearing it needs no repaint.
        mSelected = -1;
    });
    SmartComponent::mouseUp(inEvent);
}

void ModulationCurve::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.fillAll(mAttributes.mBackgroundColour);
    if (w <= 0.0f || h <= 0.0f)
        return;
    auto pixel = [this](float inX, float inY) { return ModelToPixel({inX, inY}).toFloat(); };

    g.setColour(mAttributes.mArrowColour);
    g.drawArrow(juce::Line<float>(pixel(0.0f, 0.0f), pixel(0.0f, 1.0f)), h * 0.01f, h * 0.04f, h * 0.08f);
    // The horizontal axis lies at level 0.5, halfway up the vertical one.
    g.drawArrow(juce::Line<float>(pixel(0.0f, 0.5f), pixel(1.0f, 0.5f)), h * 0.01f, h * 0.04f, h * 0.08f);

    g.setColour(mAttributes.mLineColour);
    const float diameter = h * 0.04f;
    for (int point : {kLeft, kRight, kControl})
    {
        const juce::Point<float> centre = ModelToPixel(GetPoint(point)).toFloat();
        g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    }

    juce::Path curve;
    curve.startNewSubPath(ModelToPixel(GetPoint(kLeft)).toFloat());
    // The control point pulls the curve without lying on it in general: with both ends at 0 and
    // the control point at (0.5, 1), the middle of the curve is at 0.5 * 1 = 0.5.
    curve.quadraticTo(ModelToPixel(GetPoint(kControl)).toFloat(), ModelToPixel(GetPoint(kRight)).toFloat());
    g.strokePath(curve, juce::PathStrokeType(h * 0.01f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace Norvane::JuceNorvaneLib

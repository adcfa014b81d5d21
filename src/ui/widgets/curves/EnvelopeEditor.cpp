/*
 * Draws a five-point envelope and turns mouse drags on its points into parameter writes.
 * ReadPoints copies the bound values into mLevels and mLengths, and both drawing and hit testing
 * work from those copies through GetPoint. A press picks a point and opens its edit gestures, each
 * drag writes the parameters and reads them back, and the release closes the gestures. mSelected
 * links the three mouse steps: it must not change between press and release, so that PositionsOf
 * names the same parameters at both ends.
 */
#include "widgets/curves/EnvelopeEditor.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

EnvelopeEditorAttribute EnvelopeEditor::GetEnvelopeEditorAttribute(rapidxml::xml_node<char>* inNode,
                                                                   UIBuilderContext& ioContext)
{
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    EnvelopeEditorAttribute attributes;
    // Empty text keeps the struct's default. The range reaches below zero because the precisions
    // are negative by default, and mouseDrag takes its direction from that sign.
    auto integer = [&](const char* inName, int32_t inDefault) {
        const std::string text = UIBuilderUtils::GetStringAttribute(inName, inNode, style, "", ioContext.mStringConstants);
        return text.empty() ? inDefault
                            : UIBuilderUtils::ReadIntInRange(inName, text, ioContext,
                                                             -static_cast<int32_t>(UIBuilderUtils::kMaxMagnitude),
                                                             static_cast<int32_t>(UIBuilderUtils::kMaxMagnitude));
    };
    attributes.mMousePrecision = integer("mouse-precision", attributes.mMousePrecision);
    attributes.mMousePrecisionFinetune = integer("mouse-precision-finetune", attributes.mMousePrecisionFinetune);
    attributes.mY5Locked = UIBuilderUtils::GetBoolAttribute("y5-locked", inNode, style, false, ioContext);
    attributes.mLineColour = NColour::GetColourAttribute("line-color", inNode, style, attributes.mLineColour, ioContext);
    return attributes;
}

EnvelopeEditor* EnvelopeEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       UIBuilderContext& ioContext)
{
    // The 11 matches list positions 0 to 10, the ones ReadPoints may read.
    return PointEditing::Create<EnvelopeEditor>(inNode, inName, ioContext, "Envelope editor", 11, &EnvelopeEditor::GetEnvelopeEditorAttribute);
}

EnvelopeEditor::EnvelopeEditor(const std::string& inName, const EnvelopeEditorAttribute& inAttributes,
                               IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mAttributes(inAttributes)
    , mPrecision(inAttributes.mMousePrecision)
{
    mClickOnMouseDown = true;
    ReadPoints();
    repaint();
}

EnvelopeEditor::~EnvelopeEditor() = default;

void EnvelopeEditor::ReadPoints()
{
    using PointEditing::ValueAt;
    mLevels[0] = ValueAt(*this, 0);
    mLengths[0] = ValueAt(*this, 1);
    mLevels[1] = ValueAt(*this, 2);
    mLengths[1] = ValueAt(*this, 3);
    mLevels[2] = ValueAt(*this, 4);
    mLengths[2] = ValueAt(*this, 5);
    mLevels[3] = ValueAt(*this, 6);
    // The cast drops the fraction, so 0.9 counts as off and 1.0 as on. The switch has to be read
    // before the release length, which it takes from position 9 or 7.
    mAlternativeRelease = static_cast<int>(ValueAt(*this, 10)) != 0;
    mLengths[3] = ValueAt(*this, mAlternativeRelease ? 9 : 7);
    mLevels[4] = ValueAt(*this, 8);
}

juce::Point<float> EnvelopeEditor::GetPoint(int inPoint) const
{
    const int index = std::clamp(inPoint, 1, 5) - 1;
    float x = 0.0f;
    for (int segment = 0; segment < index && segment < 3; ++segment)
        x += mLengths[static_cast<size_t>(segment)];
    if (index == 4)
        x += kSustainLength + mLengths[3];
    return {x, mLevels[static_cast<size_t>(index)]};
}

// Maps the model window to pixels 0 to size - 1, with y turned over because pixels count
// downwards. Adding 0.5 before the cast rounds to the nearest pixel. In a height of 107, level 1
// gives 0.03 / 1.06 * 106 = 3 and level 0 gives 103.
juce::Point<int> EnvelopeEditor::GetPointPixel(int inPoint) const
{
    const juce::Point<float> point = GetPoint(inPoint);
    const float w = static_cast<float>(getWidth() - 1);
    const float h = static_cast<float>(getHeight() - 1);
    return {static_cast<int>((point.x - kModelX) / kModelWidth * w + 0.5f),
            static_cast<int>((kModelY + kModelHeight - point.y) / kModelHeight * h + 0.5f)};
}

// Lies 30 % along the release and 92 % of the way to its end level, so the curve leaves point 4
// steeply and then flattens. Points at (100, 20) and (200, 120) give (130, 112).
juce::Point<float> EnvelopeEditor::GetReleaseControlPoint() const
{
    const juce::Point<float> p4 = GetPointPixel(4).toFloat();
    const juce::Point<float> p5 = GetPointPixel(5).toFloat();
    return {p4.x + 0.3f * std::abs(p5.x - p4.x), p4.y + 0.92f * (p5.y - p4.y)};
}

juce::Point<float> EnvelopeEditor::MouseToModel(juce::Point<float> inMouse) const
{
    return {PointEditing::MouseToModel(inMouse.x, getWidth(), kModelWidth, kModelX),
            kModelY + kModelHeight - PointEditing::MouseToModel(inMouse.y, getHeight(), kModelHeight, 0.0f)};
}

std::vector<size_t> EnvelopeEditor::PositionsOf(int inPoint) const
{
    if (inPoint == 1)
        return {0};
    // Lengths and levels alternate after position 0, so point 3 gives 3 and 4. The length comes
    // first, and mouseDrag counts on that order.
    const size_t length = static_cast<size_t>(2 * inPoint - 3);
    return {length, length + 1};
}

void EnvelopeEditor::UpdateViewFromModel(int32_t /*inParamId*/)
{
    ReadPoints();
    repaint();
}

void EnvelopeEditor::resized()
{
    Guard("resized", [&] {
        SmartComponent::resized();
        // The cast truncates: a height of 130 gives 6, and one below 40 gives less than 2, where
        // PaintBackground draws the outline alone.
        mPointDiameter = static_cast<int>(static_cast<float>(getHeight()) * 0.05f);
        UpdateViewFromModel(-1);
    });
}

void EnvelopeEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    if (!isEnabled() || PointEditing::AnyMidiLearnHighlight(*this))
        return;
    Guard("mouseDown", [&] {
        const juce::Point<float> press = MouseToModel(inEvent.getEventRelativeTo(this).position);
        std::vector<juce::Point<float>> points;
        for (int point = 1; point <= 5; ++point)
            points.push_back(GetPoint(point));
        const int nearest = PointEditing::NearestPoint(points, press.x, press.y, kPickSquared);
        mSelected = nearest < 0 ? -1 : nearest + 1;
        if (mSelected > 0)
        {
            PointEditing::BeginEdits(*this, PositionsOf(mSelected));
            // Point 3 takes mLengths[1] and mLevels[2]. Each drag is worked out from these values
            // and mPress, not from the previous event, so clamping does not build up an offset to
            // the mouse.
            mStartLength = mSelected == 1 ? 0.0f : mLengths[static_cast<size_t>(mSelected - 2)];
            mStartLevel = mLevels[static_cast<size_t>(mSelected - 1)];
            // Decided at the press: a change of the ctrl key during the drag has no effect on the
            // precision.
            const bool fine = inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown();
            mPrecision = fine ? mAttributes.mMousePrecisionFinetune : mAttributes.mMousePrecision;
            mPress = press;
            repaint();
        }
    });
    SmartComponent::mouseDown(inEvent);
}

void EnvelopeEditor::mouseDrag(const juce::MouseEvent& inEvent)
{
    if (!isEnabled())
        return;
    Guard("mouseDrag", [&] {
        if (mSelected < 1)
            return;
        // A precision of 0 would divide by zero: it moves one to one.
        const float precision = static_cast<float>(mPrecision == 0 ? -1 : mPrecision);
        const juce::Point<float> mouse = MouseToModel(inEvent.getEventRelativeTo(this).position);
        // With a negative precision, subtracting the quotient adds the movement. From 0.4, a move
        // of 0.5 gives 0.9 at -1 and 0.5 at -5.
        const float length = std::clamp(mStartLength - (mouse.x - mPress.x) / precision, 0.0f, 1.0f);
        float level = std::clamp(mStartLevel - (mouse.y - mPress.y) / precision, 0.0f, 1.0f);
        if (mSelected == 5 && mAttributes.mY5Locked)
            level = mStartLevel;
        const std::vector<size_t> positions = PositionsOf(mSelected);
        if (mSelected == 1)
            PointEditing::WriteWhenChanged(*this, positions[0], level);
        else
        {
            PointEditing::WriteWhenChanged(*this, positions[0], length);
            PointEditing::WriteWhenChanged(*this, positions[1], level);
        }
        ReadPoints();
        repaint();
    });
    SmartComponent::mouseDrag(inEvent);
}

void EnvelopeEditor::mouseUp(const juce::MouseEvent& inEvent)
{
    // An editor disabled during a drag still goes on from here, because the gestures opened in
    // mouseDown have to be closed.
    if (!isEnabled() && mSelected < 1)
        return;
    Guard("mouseUp", [&] {
        mPress = {};
        if (mSelected > 0)
            PointEditing::EndEdits(*this, PositionsOf(mSelected));
        // Cleared after EndEdits, since PositionsOf needs the point. A drag without a new pick
        // then writes nothing.
        mSelected = -1;
        repaint();
    });
    SmartComponent::mouseUp(inEvent);
}

void EnvelopeEditor::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    const juce::Colour colour = mAttributes.mLineColour;
    std::array<juce::Point<float>, 5> pixels;
    for (int point = 1; point <= 5; ++point)
        pixels[static_cast<size_t>(point - 1)] = GetPointPixel(point).toFloat();

    juce::Path line;
    juce::Path fill;
    line.startNewSubPath(pixels[0]);
    // The fill starts at the bottom left and reaches both side edges, while the line runs from
    // point 1 to point 5.
    fill.startNewSubPath(0.0f, h);
    fill.lineTo(0.0f, pixels[0].y);
    fill.lineTo(pixels[0]);
    for (size_t point = 1; point < 4; ++point)
    {
        line.lineTo(pixels[point]);
        fill.lineTo(pixels[point]);
    }
    const juce::Point<float> control = GetReleaseControlPoint();
    line.quadraticTo(control, pixels[4]);
    fill.quadraticTo(control, pixels[4]);
    fill.lineTo(w, pixels[4].y);

    NLookAndFeel::GetInstance()->StrokePathWithGlow(g, line, h * 0.007f, h * 0.03f, colour);

    fill.lineTo(w, h);
    fill.closeSubPath();
    // The cast picks the 0 to 255 overload of withAlpha; a float would be a proportion. 0x21 is 33
    // of 255, about 13 %, at the top, and it replaces the line colour's own alpha.
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(static_cast<juce::uint8>(0x21)), 0.0f, 0.0f,
                                           colour.withAlpha(static_cast<juce::uint8>(0)), 0.0f, h, false));
    g.fillPath(fill);

    const int d = mPointDiameter;
    for (const juce::Point<float>& pixel : pixels)
    {
        const int x = static_cast<int>(pixel.x) - d / 2;
        const int y = static_cast<int>(pixel.y) - d / 2;
        g.setColour(colour);
        g.drawEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d), static_cast<float>(d),
                      h * 0.005f);
        // The inner disc would get a negative size at a diameter of 1: 1 - 2 = -1.
        if (d < 2)
            continue;
        g.setColour(colour.withAlpha(static_cast<juce::uint8>(0x7F)));
        g.fillEllipse(static_cast<float>(x + 1), static_cast<float>(y + 1), static_cast<float>(d - 2),
                      static_cast<float>(d - 2));
    }
}

} // namespace Norvane::JuceNorvaneLib

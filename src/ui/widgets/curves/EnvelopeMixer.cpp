/*
 * Shows five points joined by four lines in a diamond-shaped area and lets the user drag them. The
 * model's unit square is turned by 45 degrees for display: ModelToPixel does this for drawing and
 * MouseToModel undoes it for the mouse. ReadPoints copies the bound coordinates into mPoints; a
 * press picks a point and opens its gestures, a drag writes and reads back, and the release closes
 * the gestures. Images are added after construction, so their relative size is taken later, in
 * UpdateAfterChildrenLoading or in resized once the widget has a size.
 */
#include "widgets/curves/EnvelopeMixer.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// Indexed by list position for the constructor's error message, so the order has to match
// ReadPoints: point 2 is at 4 and 5, X2 and Y2.
constexpr const char* kCoordinateNames[] = {"X0", "Y0", "X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"};
constexpr size_t kFirstWeight = 10;

// Turns a vector around the origin, so callers subtract the centre first and add it back. (1, 0)
// becomes (cos, sin): a positive angle turns the x axis towards the y axis.
juce::Point<float> Rotate(juce::Point<float> inDelta, float inAngle)
{
    const float c = std::cos(inAngle);
    const float s = std::sin(inAngle);
    return {c * inDelta.x - s * inDelta.y, s * inDelta.x + c * inDelta.y};
}

// Create stores the images under this key, and TakeImageFraction and PaintBackground look them up
// by it, so the three have to share one form.
std::string ImageKey(size_t inIndex)
{
    return "img-path" + std::to_string(inIndex);
}

} // namespace

EnvelopeMixerAttribute EnvelopeMixer::GetEnvelopeMixerAttribute(rapidxml::xml_node<char>* inNode,
                                                                 UIBuilderContext& ioContext)
{
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto text = [&](const char* inName) {
        return UIBuilderUtils::GetStringAttribute(inName, inNode, style, "", ioContext.mStringConstants);
    };
    EnvelopeMixerAttribute attributes;
    if (UIBuilderUtils::GetAttribute("img-path", inNode, style))
    {
        const std::string prefix = text("img-path");
        // Off before On puts the images of point p at 2p and 2p + 1, which PaintBackground relies
        // on. A prefix "knob" gives "knob2On.png" at index 5.
        for (int point = 0; point < kNbPoints; ++point)
        {
            attributes.mImagePaths.push_back(prefix + std::to_string(point) + "Off.png");
            attributes.mImagePaths.push_back(prefix + std::to_string(point) + "On.png");
        }
    }
    auto integer = [&](const char* inName, int32_t inDefault) {
        const std::string value = text(inName);
        return value.empty() ? inDefault
                             : UIBuilderUtils::ReadIntInRange(inName, value, ioContext,
                                                              -static_cast<int32_t>(UIBuilderUtils::kMaxMagnitude),
                                                              static_cast<int32_t>(UIBuilderUtils::kMaxMagnitude));
    };
    attributes.mMousePrecision = integer("mouse-precision", attributes.mMousePrecision);
    attributes.mMousePrecisionFinetune = integer("mouse-precision-finetune", attributes.mMousePrecisionFinetune);
    attributes.mComputeCoeff = UIBuilderUtils::GetBoolAttribute("compute-coeff", inNode, style, false, ioContext);
    attributes.mLineColour = NColour::GetColourAttribute("line-color", inNode, style, attributes.mLineColour, ioContext);
    attributes.mHighlightColour =
        NColour::GetColourAttribute("hl-line-color", inNode, style, attributes.mHighlightColour, ioContext);
    return attributes;
}

EnvelopeMixer* EnvelopeMixer::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     UIBuilderContext& ioContext)
{
    // The 10 matches the coordinates at positions 0 to 9; the weights from kFirstWeight on are not
    // counted in it.
    return PointEditing::Create<EnvelopeMixer>(inNode, inName, ioContext, "Envelope mixer", 10, &EnvelopeMixer::GetEnvelopeMixerAttribute,
        std::function<void(EnvelopeMixer&, const EnvelopeMixerAttribute&)>(
            [&inName](EnvelopeMixer& ioMixer, const EnvelopeMixerAttribute& inAttributes) {
                // Each image under "img-path" and its index, found now or the mixer is not made.
                for (size_t index = 0; index < inAttributes.mImagePaths.size(); ++index)
                    if (!ioMixer.AddImage(ImageKey(index), inAttributes.mImagePaths[index], true))
                        throw CException("Can't find image " + inAttributes.mImagePaths[index] +
                                             " for envelopemixer " + inName,
                                         "Norvane::JuceNorvaneLib::EnvelopeMixer::Create", __LINE__);
            }));
}

EnvelopeMixer::EnvelopeMixer(const std::string& inName, const EnvelopeMixerAttribute& inAttributes,
                             IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mAttributes(inAttributes)
    , mPrecision(inAttributes.mMousePrecision)
{
    mClickOnMouseDown = true;
    // Checks the coordinates before ReadPoints uses them. A list of nine ids, or -1 at position 9,
    // throws with the name Y4.
    for (size_t position = 0; position < 2 * kNbPoints; ++position)
        if (position >= inParamIds.size() || inParamIds[position] == -1)
            throw CException(std::string("EnvelopeMixer::Create : unable to find parameter attached to ") +
                                 kCoordinateNames[position],
                             "jucenorvanelib/src/widgets/EnvelopeMixer", __LINE__);
    for (int segment = 1; segment <= 4; ++segment)
    {
        const size_t flag = static_cast<size_t>(segment - 1);
        // The index is captured by value because each pass of the loop needs its own, and both
        // slots hold a copy of this lambda. They also hold the mixer's pointer, so they must not
        // run once it is gone.
        auto set = [this, flag](bool inOn) {
            mHighlights[flag] = inOn;
            repaint();
        };
        SmartComponent::RegisterSlot("segment-" + std::to_string(segment) + "-hl",
                                     std::function<void()>([set] { set(true); }));
        SmartComponent::RegisterSlot("segment-" + std::to_string(segment) + "-no-hl",
                                     std::function<void()>([set] { set(false); }));
    }
    ReadPoints();
    repaint();
}

EnvelopeMixer::~EnvelopeMixer() = default;

void EnvelopeMixer::ReadPoints()
{
    for (size_t point = 0; point < kNbPoints; ++point)
        mPoints[point] = {PointEditing::ValueAt(*this, 2 * point), PointEditing::ValueAt(*this, 2 * point + 1)};
}

// Turns the square about its centre and shrinks it by 1 / sqrt(2), so that its diagonal fits a
// width of 1 in the view. Corner (0, 0) lands at view (0, 0.5), on the left, and (1, 0) at (0.5,
// 0), the top. In a width of 117 the left corner is at pixel (0 + 0.08) / 1.16 * 116 = 8.
juce::Point<int> EnvelopeMixer::ModelToPixel(juce::Point<float> inModel) const
{
    const juce::Point<float> centre(0.5f, 0.5f);
    const juce::Point<float> view = centre + Rotate(inModel - centre, -kAngle) * 0.70710677f;
    const float w = static_cast<float>(getWidth() - 1);
    const float h = static_cast<float>(getHeight() - 1);
    return {static_cast<int>((view.x - kViewOrigin) / kViewSize * w + 0.5f),
            static_cast<int>((view.y - kViewOrigin) / kViewSize * h + 0.5f)};
}

// Uses the opposite angle and sqrt(2) as the scale, so a change to ModelToPixel needs its reverse
// here. Places outside the diamond give values outside 0 to 1, which mouseDrag clamps.
juce::Point<float> EnvelopeMixer::MouseToModel(juce::Point<float> inMouse) const
{
    const juce::Point<float> view(PointEditing::MouseToModel(inMouse.x, getWidth(), kViewSize, kViewOrigin),
                                  PointEditing::MouseToModel(inMouse.y, getHeight(), kViewSize, kViewOrigin));
    const juce::Point<float> centre(0.5f, 0.5f);
    return centre + Rotate(view - centre, kAngle) * 1.4142135f;
}

int EnvelopeMixer::GetHighlightedSegment() const
{
    // Several flags can be on at once, and the lowest segment wins. With 2 and 4 on the result is
    // 2, and 4 shows once 2 is switched off.
    for (size_t flag = 0; flag < mHighlights.size(); ++flag)
        if (mHighlights[flag])
            return static_cast<int>(flag) + 1;
    return 0;
}

std::vector<size_t> EnvelopeMixer::PositionsOf(int inSelected) const
{
    const size_t x = 2 * static_cast<size_t>(inSelected - 1);
    return {x, x + 1};
}

// mouseDown and mouseUp both take their list from here, so the gestures closed are the ones
// opened. With mComputeCoeff, a selection of 3 gives 4, 5, 10, 11, 12 and 13.
std::vector<size_t> EnvelopeMixer::GesturePositionsOf(int inSelected) const
{
    std::vector<size_t> positions = PositionsOf(inSelected);
    if (mAttributes.mComputeCoeff)
        for (size_t corner = 0; corner < 4; ++corner)
            positions.push_back(kFirstWeight + corner);
    return positions;
}

void EnvelopeMixer::UpdateViewFromModel(int32_t /*inParamId*/)
{
    ReadPoints();
    repaint();
}

// Keeps the first image's size relative to the widget, and PaintBackground applies it to the
// images of all points. A 20 by 20 image in a 200 by 100 widget gives 0.1 and 0.2, so at 400 by
// 200 it is drawn 40 by 40.
void EnvelopeMixer::TakeImageFraction()
{
    int width = 0;
    int height = 0;
    // Reset first, so without a first image the fraction stays 0 and no later size is waited for.
    mImageFraction = {};
    mImageFractionPending = false;
    if (!GetImageSize(ImageKey(0), width, height))
        return;
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        mImageFractionPending = true;
        return;
    }
    mImageFraction = {static_cast<float>(width) / static_cast<float>(getWidth()),
                      static_cast<float>(height) / static_cast<float>(getHeight())};
}

void EnvelopeMixer::UpdateAfterChildrenLoading()
{
    TakeImageFraction();
}

void EnvelopeMixer::resized()
{
    Guard("resized", [&] {
        SmartComponent::resized();
        // Not repeated at later sizes: a new fraction each time would hold the images at a fixed
        // pixel size instead of scaling them with the widget.
        if (mImageFractionPending)
            TakeImageFraction();
    });
}

void EnvelopeMixer::mouseDown(const juce::MouseEvent& inEvent)
{
    if (!isEnabled() || PointEditing::AnyMidiLearnHighlight(*this))
        return;
    Guard("mouseDown", [&] {
        const juce::Point<float> press = MouseToModel(inEvent.getEventRelativeTo(this).position);
        const std::vector<juce::Point<float>> points(mPoints.begin(), mPoints.end());
        const int nearest = PointEditing::NearestPoint(points, press.x, press.y, kPickSquared);
        mSelected = nearest < 0 ? -1 : nearest + 1;
        if (mSelected > 0)
        {
            PointEditing::BeginEdits(*this, GesturePositionsOf(mSelected));
            // Drags are measured from here and from mPress, so a point held at an edge by the
            // clamp meets the mouse again on the way back.
            mStart = mPoints[static_cast<size_t>(nearest)];
            const bool fine = inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown();
            mPrecision = fine ? mAttributes.mMousePrecisionFinetune : mAttributes.mMousePrecision;
            mPress = press;
            repaint();
        }
    });
    SmartComponent::mouseDown(inEvent);
}

void EnvelopeMixer::mouseDrag(const juce::MouseEvent& inEvent)
{
    if (!isEnabled())
        return;
    Guard("mouseDrag", [&] {
        if (mSelected < 1)
            return;
        // A precision of 0 would divide by zero: it moves one to one.
        const float precision = static_cast<float>(mPrecision == 0 ? -1 : mPrecision);
        const juce::Point<float> mouse = MouseToModel(inEvent.getEventRelativeTo(this).position);
        // With a negative precision the subtraction adds the movement: from 0.2, a move of 0.5
        // gives 0.7 at -1 and 0.3 at -5. The clamp keeps the point inside the square.
        const float x = std::clamp(mStart.x - (mouse.x - mPress.x) / precision, 0.0f, 1.0f);
        const float y = std::clamp(mStart.y - (mouse.y - mPress.y) / precision, 0.0f, 1.0f);
        const std::vector<size_t> positions = PositionsOf(mSelected);
        PointEditing::WriteWhenChanged(*this, positions[0], x);
        PointEditing::WriteWhenChanged(*this, positions[1], y);
        if (mAttributes.mComputeCoeff)
        {
            // Bilinear weights of the dragged point, in the order of the corners (0, 0), (1, 0),
            // (1, 1), (0, 1). They add up to 1: x = 0.25 and y = 0.5 give 0.375, 0.125, 0.125 and
            // 0.375.
            const float weights[] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), x * y, (1.0f - x) * y};
            for (size_t corner = 0; corner < 4; ++corner)
                PointEditing::WriteWhenChanged(*this, kFirstWeight + corner, weights[corner]);
        }
        ReadPoints();
        repaint();
    });
    SmartComponent::mouseDrag(inEvent);
}

void EnvelopeMixer::mouseUp(const juce::MouseEvent& inEvent)
{
    // A mixer disabled in the middle of a drag still passes, or the gestures from mouseDown would
    // stay open.
    if (!isEnabled() && mSelected < 1)
        return;
    Guard("mouseUp", [&] {
        mPress = {};
        if (mSelected > 0)
            PointEditing::EndEdits(*this, GesturePositionsOf(mSelected));
        mSelected = -1;
        repaint();
    });
    SmartComponent::mouseUp(inEvent);
}

void EnvelopeMixer::PaintBackground(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const int highlighted = GetHighlightedSegment();
    for (int segment = 1; segment <= 4; ++segment)
    {
        // Segment N joins points N - 1 and N, so four segments use all five entries.
        const juce::Point<float> from = ModelToPixel(mPoints[static_cast<size_t>(segment - 1)]).toFloat();
        const juce::Point<float> to = ModelToPixel(mPoints[static_cast<size_t>(segment)]).toFloat();
        g.setColour(segment == highlighted ? mAttributes.mHighlightColour : mAttributes.mLineColour);
        g.drawLine(juce::Line<float>(from, to), static_cast<float>(h) * 0.007f);
    }
    const int imageW = static_cast<int>(static_cast<float>(w) * mImageFraction.x);
    const int imageH = static_cast<int>(static_cast<float>(h) * mImageFraction.y);
    for (int point = 0; point < kNbPoints; ++point)
    {
        // mSelected counts from 1 and the loop from 0: with mSelected at 3, point 2 gets index 5,
        // its On image.
        const size_t key = static_cast<size_t>(2 * point + (point + 1 == mSelected ? 1 : 0));
        juce::Image* image = GetImageByKey(ImageKey(key));
        if (!image || !image->isValid())
            continue;
        const juce::Point<int> centre = ModelToPixel(mPoints[static_cast<size_t>(point)]);
        g.drawImage(*image, centre.x - imageW / 2, centre.y - imageH / 2, imageW, imageH, 0, 0, image->getWidth(),
                    image->getHeight());
    }
}

} // namespace Norvane::JuceNorvaneLib

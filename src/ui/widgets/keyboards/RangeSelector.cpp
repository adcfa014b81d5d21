/*
 * Shows a range, held in two normalized parameters, over a child component: the parts outside it
 * are dimmed and a marker stands at either end. A press near the top of a marker picks the
 * parameter to drag, later drag events turn the pointer position into a value for it, and the
 * release ends the drag. Up to two optional split parameters can feed the ends; a change in one is
 * written through the same path as a drag. Values and pixels are both measured against the child,
 * so it must be found after loading before markers have a position.
 */
#include "widgets/keyboards/RangeSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IDrawableComponent.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NorvaneImageManager.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

// Only the top of the component grabs a marker.
constexpr int kGrabHeight = 10;

// The start and stop ids go in first, so index 0 is the start and index 1 the stop throughout the
// class. Unbound split ids (-1) are left out, which makes the position of a split id variable; the
// class therefore keeps those by id and not by index.
std::vector<int32_t> BoundIds(int32_t inStartId, int32_t inStopId, int32_t inSplitStopId, int32_t inSplitStartId)
{
    std::vector<int32_t> ids{inStartId, inStopId};
    if (inSplitStopId != -1)
        ids.push_back(inSplitStopId);
    if (inSplitStartId != -1)
        ids.push_back(inSplitStartId);
    return ids;
}

// The longest finite float needs 39 digits, a sign, a point and six decimals, 47 characters in
// all, so 64 bytes hold it with its terminator.
std::string SixDecimals(float inValue)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(inValue));
    return text;
}

// The cast gives null for a null child as well as for one without the drawing flag, so callers
// need not test for either.
void SetDrawingEnabled(juce::Component* inChild, bool inOn)
{
    if (auto* drawable = dynamic_cast<IDrawableComponent*>(inChild))
        drawable->mDrawingEnabled = inOn;
}

} // namespace

RangeSelector* RangeSelector::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // An absent optional attribute yields -1, the value BoundIds and UpdateViewFromModel take as
    // "not bound".
    auto parameter = [&](const char* inAttribute, bool inRequired) -> int32_t {
        XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inAttribute, inNode, style);
        if (inRequired)
            xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inAttribute);
        if (!attribute)
            return -1;
        return ParametersAttributes(inNode, inName, attribute, ioContext).mId;
    };
    const int32_t start = parameter("param-id-start", true);
    const int32_t stop = parameter("param-id-stop", true);
    const int32_t splitStop = parameter("split-param-stop", false);
    const int32_t splitStart = parameter("split-param-start", false);

    // Marker images are those other widgets have loaded already; one image alone marks the start.
    std::vector<juce::Image> images;
    // Position in the vector decides the marker: an image that is skipped leaves no gap, so the
    // second path's image then moves to index 0.
    for (const char* key : {"selector-img-path1", "selector-img-path2"})
    {
        const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(key, inNode, style);
        if (!attribute)
            continue;
        const std::string path = ApplyStringConstants(attribute->value(), ioContext.mStringConstants);
        if (juce::Image* image = NorvaneImageManager::GetInstance()->GetLoadedImage(path))
            images.push_back(*image);
        else
            NLOG("gui", kLogWarning, "Range selector ", inName, ": marker image not loaded ", path);
    }
    // The fallback colour has zero alpha, so without the attribute the triangle markers are
    // invisible while the dimming still shows the range.
    const juce::Colour colour =
        NColour::GetColourAttribute("selector-color", inNode, style, juce::Colour(0x00ffffffu), ioContext);
    return new RangeSelector(inName, ioContext.mGenerator, start, stop, splitStop, splitStart, images, colour);
}

RangeSelector::RangeSelector(const std::string& inName, IParameterControllerGenerator* inGenerator,
                             int32_t inStartId, int32_t inStopId, int32_t inSplitStopId, int32_t inSplitStartId,
                             const std::vector<juce::Image>& inMarkerImages, juce::Colour inSelectorColour)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, BoundIds(inStartId, inStopId, inSplitStopId, inSplitStartId), this)
    , mSplitStopId(inSplitStopId)
    , mSplitStartId(inSplitStartId)
    , mMarkerImages(inMarkerImages)
    , mSelectorColour(inSelectorColour)
{
    if (mMarkerImages.size() > 2)
        mMarkerImages.resize(2);
    const float start = ValueOf(GetParamIdFromIdx(0));
    const float stop = ValueOf(GetParamIdFromIdx(1));
    // A start above the stop (a state saved that way) is shown as it is; the next drag orders it.
    if (!(stop >= start))
        NLOG("gui", kLogWarning, "Range selector ", inName, ": value param ", GetParamIdFromIdx(1),
             " is lower than value param ", GetParamIdFromIdx(0));
    // The negated test also rejects a value that is not a number, which would pass a plain "value
    // < 0". Both 0 and 1 are accepted.
    for (const float value : {start, stop})
        if (!(value >= 0.0f) || value > 1.0f)
            NTHROW("Param Value should be normalized " + SixDecimals(value));
}

RangeSelector::~RangeSelector()
{
    ExpireSlotConnections();
    if (mChild)
        mChild->removeMouseListener(this);
}

float RangeSelector::ValueOf(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetValue();
}

// Maps a value to an x in the selector's coordinates. With the child at x 20 and 101 pixels wide,
// 0.5 gives 0.5 * 100 + 20 = 70; the width less one puts 1.0 on the child's last pixel, 120.
float RangeSelector::GetMarkerPosition(int32_t inParamId)
{
    if (!mChild)
        return 0.0f;
    return ValueOf(inParamId) * static_cast<float>(mChild->getWidth() - 1) + static_cast<float>(mChild->getX());
}

void RangeSelector::UpdateAfterChildrenLoading()
{
    SmartComponent* child = GetChildComponent(getName().toStdString() + "_Child");
    if (!child)
        NTHROW("Midi Zone should have a keyboard child name " + getName().toStdString() + "_Child");
    mChild = child;
    // The second argument extends listening to nested children, so a press on a key inside the
    // child arrives here too. The destructor must undo this registration.
    mChild->addMouseListener(this, true);
}

void RangeSelector::InitAfterAllGUILoaded(UIBuilder*)
{
    mReferenceWidth = getWidth();
    // The layout before this point measured against a reference width of 1: grab 10 pixels again.
    mGrabTolerance = 10.0f;
}

// The tolerance grows with the selector, so a marker stays as easy to hit when scaled: built 400
// wide and now 600, it is 600 * 10 / 400 = 15 pixels.
void RangeSelector::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // 10 pixels at the width the GUI was built at; a width of 0 before layout grabs nothing.
    mGrabTolerance = mReferenceWidth > 0
                         ? static_cast<float>(getWidth()) * 10.0f / static_cast<float>(mReferenceWidth)
                         : 10.0f;
}

void RangeSelector::PaintForeground(juce::Graphics& g)
{
    SmartComponent::PaintForeground(g);
    if (!mChild)
        return;
    const int width = getWidth();
    const int height = getHeight();
    const int start = static_cast<int>(GetMarkerPosition(GetParamIdFromIdx(0)));
    const int stop = static_cast<int>(GetMarkerPosition(GetParamIdFromIdx(1)));
    // The dimming goes down before the markers, which keeps them at full strength on top of it.
    g.setColour(juce::Colours::darkgrey.withAlpha(static_cast<juce::uint8>(0x7f)));
    g.fillRect(0, 0, start, height);
    g.fillRect(stop, 0, width - stop, height);

    for (std::size_t i = 0; i < 2; ++i)
    {
        int x = i == 0 ? start : stop;
        if (i < mMarkerImages.size() && mMarkerImages[i].isValid())
        {
            const juce::Image& image = mMarkerImages[i];
            const int w = image.getWidth();
            if (i == 1)
                x -= w; // the stop marker's image lies left of its position
            // Keeps the image inside the selector: at width 200 with a 20 pixel image, a start at
            // 190 is drawn from 180. The outer max comes last, so an image wider than the selector
            // begins at 0.
            x = std::max(0, std::min(x, width - w));
            g.setOpacity(1.0f); // the dimming colour's alpha would otherwise fade the image
            g.drawImage(image, x, 0, w, height, 0, 0, w, image.getHeight());
            continue;
        }
        g.setColour(mSelectorColour);
        juce::Path triangle;
        triangle.addTriangle(static_cast<float>(x - 7), 0.0f, static_cast<float>(x + 7), 0.0f, static_cast<float>(x),
                             10.0f);
        g.fillPath(triangle);
        g.drawVerticalLine(x, 0.0f, static_cast<float>(height));
    }
}

// The selector also hears the mouse events of its child and of the keys inside it: positions are
// taken in the selector's own coordinates, wherever the event came from.
void RangeSelector::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] { HandleMouseDown(inEvent.getEventRelativeTo(this)); });
}

void RangeSelector::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] { HandleMouseDrag(inEvent.getEventRelativeTo(this)); });
}

void RangeSelector::mouseUp(const juce::MouseEvent&)
{
    Guard("mouseUp", [&] {
        // Runs on any release, dragged or not, so the child's drawing is switched back on however
        // the press ended.
        mDragging = false;
        SetDrawingEnabled(mChild, true);
    });
}

void RangeSelector::HandleMouseDown(const juce::MouseEvent& inEvent)
{
    mDragging = false;
    // A press while the zone's parameter shows a MIDI-learn highlight is for the learn mode.
    if (ShowsMidiLearnHighlight(*this))
        return;
    // The start is tried first and the loop ends on a hit, so the start wins where both markers
    // overlap. Moving right from there still works, as the drag then switches to the stop.
    for (int32_t i = 0; i < 2 && !mDragging; ++i)
    {
        const int32_t id = GetParamIdFromIdx(i);
        if (std::fabs(static_cast<float>(inEvent.x) - GetMarkerPosition(id)) < mGrabTolerance &&
            inEvent.y <= kGrabHeight)
        {
            mDragging = true;
            mDraggedParamId = id;
            // The child's drawing stays off until mouseUp turns it back on.
            SetDrawingEnabled(mChild, false);
        }
    }
}

void RangeSelector::HandleMouseDrag(const juce::MouseEvent& inEvent)
{
    if (mDragging && mChild)
    {
        // The inverse of GetMarkerPosition: with the child at 20 and 101 wide, x 70 gives (70 -
        // 20) / 100 = 0.5. A pointer beyond either end is clamped to 0 or 1, and a child one pixel
        // wide or less gives 0 instead of a division by zero.
        const double span = static_cast<double>(mChild->getWidth() - 1);
        const double ratio = span > 0.0 ? (static_cast<double>(inEvent.x) - mChild->getX()) / span : 0.0;
        const auto value = static_cast<float>(std::clamp(ratio, 0.0, 1.0));
        const int32_t startId = GetParamIdFromIdx(0);
        const int32_t stopId = GetParamIdFromIdx(1);
        // Dragged past the other marker, the drag carries on as that one; the other keeps its value.
        if (mDraggedParamId == stopId && value < ValueOf(startId))
            mDraggedParamId = startId;
        else if (mDraggedParamId == startId && value > ValueOf(stopId))
            mDraggedParamId = stopId;
        NLOG("gui", kLogNotice, "Drag (", getName().toStdString(), ": val = ", value, " for param ",
             mDraggedParamId);
        SetDraggedValue(value);
    }
    repaint();
}

void RangeSelector::SetDraggedValue(float inValue)
{
    if (mDraggedParamId != -1)
        WriteInGesture(*this, mDraggedParamId, inValue, false);
}

// SetDraggedValue takes its target from mDraggedParamId, so the field is borrowed for the split
// copy and then restored. Without the restore, a drag in progress would go on with the wrong
// marker.
void RangeSelector::UpdateViewFromModel(int32_t inParamId)
{
    // A split parameter's value is copied into its end of the zone; a drag under way keeps the
    // marker it holds.
    const int32_t dragged = mDraggedParamId;
    // The test against -1 is needed because an unbound split id is itself -1 and would match a
    // call made with -1.
    if (inParamId != -1 && inParamId == mSplitStopId)
    {
        mDraggedParamId = GetParamIdFromIdx(1);
        SetDraggedValue(ValueOf(inParamId));
    }
    else if (inParamId != -1 && inParamId == mSplitStartId)
    {
        mDraggedParamId = GetParamIdFromIdx(0);
        SetDraggedValue(ValueOf(inParamId));
    }
    mDraggedParamId = dragged;
    repaint();
}

} // namespace Norvane::JuceNorvaneLib

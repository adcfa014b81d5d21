/*
 * Builds a two-axis image control from an XML element and turns mouse drags into changes of two
 * normalised parameters. Create reads the attributes, constructs the widget, registers the image
 * strip and then sizes the widget from it, so those steps have to stay in that order. The
 * displayed frame is derived from the two parameter values and nothing else: a drag writes the
 * parameters, and UpdateViewFromModel recomputes the frame. The press values saved in mouseDown
 * are the origin for the whole drag, and mGestureOpen links the edits begun there to their end in
 * mouseUp. The mappings affect the text shown, not the frame or the drag.
 */
#include "widgets/eq/Joystick.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/ValueText.h"
#include "StringTools.h"
#include "math/mapping/PotardMappingUtils.h"
#include "widgets/sliders/ISlider.h"
#include "xml_tools.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr const char* kJoystickLocation = "jucenorvanelib/src/widgets/Joystick";
// Serves both as the XML attribute name and as the key under which the strip is stored, so
// AddImageStrip and the GetImage calls must agree on it.
constexpr const char* kImageKey = "image";

// The strip's frame count from its path: the number that begins the text after the last "_" of
// the path without its extension (of the whole path without "_"); -1 when there is none.
int32_t FrameCountFromPath(const std::string& inPath)
{
    // For "img/stick_121.png" the stem is "img/stick_121", the tail "121" and the result 121. With
    // "img/stick.png" the tail has no leading digits and the result is -1.
    std::string stem = inPath;
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t dot = stem.find_last_of('.');
    // A dot before the last slash belongs to a folder name, as in "skin.v2/stick_121", and must
    // not cut the path.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    const std::size_t underscore = stem.find_last_of('_');
    const std::string tail = underscore == std::string::npos ? stem : stem.substr(underscore + 1);
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long count = std::strtol(tail.c_str(), &end, 10);
    if (end == tail.c_str() || errno == ERANGE || count < 0 || count > 1 << 20)
        return -1;
    return static_cast<int32_t>(count);
}

int32_t LeadingInt(const char* inText)
{
    char* end = nullptr;
    const long value = std::strtol(inText, &end, 10);
    // Text without a leading number gives 0. Clamping happens while the value is still a long, so
    // the narrowing to 32 bits can't overflow.
    return end == inText ? 0 : static_cast<int32_t>(std::clamp(value, -(1L << 20), 1L << 20));
}

float LeadingFloat(const char* inText)
{
    char* end = nullptr;
    const float value = std::strtof(inText, &end);
    // strtof also accepts "inf" and "nan"; these become 0 like unreadable text, which keeps
    // non-finite ends out of the mapping.
    return end == inText || !std::isfinite(value) ? 0.0f : value;
}

// Turns (x, y) about the centre by the angle and scales it.
void Turn(float& ioX, float& ioY, float inAngle, float inScale)
{
    // Both offsets are taken before ioX is overwritten, because the new y needs the old x as well.
    const float c = std::cos(inAngle);
    const float s = std::sin(inAngle);
    const float x = ioX - 0.5f;
    const float y = ioY - 0.5f;
    ioX = 0.5f + inScale * (c * x - s * y);
    ioY = 0.5f + inScale * (s * x + c * y);
}

} // namespace

JoystickAttributes Joystick::ReadAttributes(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    JoystickAttributes attributes;
    const auto* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                               ioContext.mPredefinedStyles, ioContext.mStringConstants);
    attributes.mImage =
        UIBuilderUtils::GetStringAttribute(kImageKey, inNode, style, std::string(), ioContext.mStringConstants);
    if (!attributes.mImage.empty())
    {
        // A number in the file name wins over "image-nb", which is required just when the name
        // holds none. Without an image the frame count stays 0.
        const int32_t count = FrameCountFromPath(attributes.mImage);
        if (count >= 0)
            attributes.mFrameCount = count;
        else
        {
            const auto* frames = UIBuilderUtils::GetAttribute("image-nb", inNode, style);
            xml_tools::CheckRequiredAttribute(frames, kJoystickLocation, 443, "image-nb");
            attributes.mFrameCount = std::max(LeadingInt(frames->value()), 0);
        }
    }
    const auto* kind = UIBuilderUtils::GetAttribute("mapping", inNode, style);
    const auto* min = UIBuilderUtils::GetAttribute("mapping-min", inNode, style);
    const auto* max = UIBuilderUtils::GetAttribute("mapping-max", inNode, style);
    // Giving any one of the three attributes makes both ends mandatory; the reads of min and max
    // below rely on these checks. The curve alone has a default, "linear", and both axes get the
    // same mapping.
    if (kind || min || max)
    {
        xml_tools::CheckRequiredAttribute(min, kJoystickLocation, 461, "mapping-min");
        xml_tools::CheckRequiredAttribute(max, kJoystickLocation, 462, "mapping-max");
        MappingTools::IPotardMapping* curve = MappingTools::GetPotardMapping(kind ? kind->value() : "linear");
        attributes.mMappingX = MappingTools::Mapping(LeadingFloat(min->value()), LeadingFloat(max->value()), curve);
        attributes.mMappingY = attributes.mMappingX;
        attributes.mHasMapping = true;
    }
    if (const auto* precision = UIBuilderUtils::GetAttribute("mapping-precision", inNode, style))
        attributes.mPrecision = LeadingInt(precision->value());
    if (const auto* rotate = UIBuilderUtils::GetAttribute("rotate", inNode, style))
        attributes.mRotate = xml_tools::GetBoolAttribute(rotate, "rotate");
    return attributes;
}

Joystick* Joystick::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                           UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const JoystickAttributes attributes = ReadAttributes(inNode, ioContext);
    // A single binding leaves the list empty, so it is wrapped as a list of one, which the
    // constructor then rejects with its own message.
    const std::vector<int32_t> ids = parameters.mIds.empty() ? std::vector<int32_t>{parameters.mId} : parameters.mIds;
    // The unique_ptr frees the widget if a later step throws; release() at the end hands ownership
    // to the caller.
    auto joystick = std::make_unique<Joystick>(inName, attributes, ioContext.mGenerator, ids);
    if (!attributes.mImage.empty() && !joystick->AddImageStrip(kImageKey, attributes.mImage))
        throw CException("Can't find image " + attributes.mImage + " for joystick " + inName,
                         "Norvane::JuceNorvaneLib::Joystick::Create", 498);
    joystick->SetSizeFromImage(kImageKey);
    InitFromParametersAttributes(inNode, inName, ioContext, parameters, joystick.get(), false);
    joystick->InitMidiAssignables(inMidi, joystick.get());
    return joystick.release();
}

// The grid side is the square root of the frame count rounded down: 121 frames give 11 x 11, and
// 120 give 10 x 10 with the remaining frames never selected.
Joystick::Joystick(const std::string& inName, const JoystickAttributes& inAttributes,
                   IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mFrameCount(std::max(inAttributes.mFrameCount, 0))
    , mSide(static_cast<int32_t>(std::sqrt(static_cast<double>(std::max(inAttributes.mFrameCount, 0)))))
    , mParamIds(inParamIds)
    , mRotate(inAttributes.mRotate)
{
    // Entries 0 and 1 are the two axes: a stick with one parameter has nothing to move vertically.
    if (mParamIds.size() < 2)
        throw CException("Joystick " + inName + ": two parameters (X and Y) must be bound, " +
                             std::to_string(mParamIds.size()) + " given",
                         "Norvane::JuceNorvaneLib::Joystick::Joystick", __LINE__);
    mClickOnMouseDown = true;
    mMappingX = GetParameterController(mParamIds[0])->GetMapping();
    mMappingY = GetParameterController(mParamIds[1])->GetMapping();
    mPressX = ValueX();
    mPressY = ValueY();
    RefreshFrame();
    // An element's mapping replaces the ones taken from the parameters. The precision is applied
    // afterwards so that it also holds for a replaced mapping; -1 means the mapping keeps its own.
    if (inAttributes.mHasMapping)
    {
        mMappingX = inAttributes.mMappingX;
        mMappingY = inAttributes.mMappingY;
    }
    if (inAttributes.mPrecision != -1)
    {
        mMappingX.mPrecision = inAttributes.mPrecision;
        mMappingY.mPrecision = inAttributes.mPrecision;
    }
}

Joystick::~Joystick()
{
    // Runs in this destructor's body, while the members of this class still exist.
    ExpireSlotConnections();
}

float Joystick::ValueX()
{
    return GetParameterController(mParamIds[0])->GetValue();
}

float Joystick::ValueY()
{
    return GetParameterController(mParamIds[1])->GetValue();
}

// Frames run row by row from the top left. With 11 x 11 frames, (0.5, 0.5) gives column 5 and row
// 5, so 5 + 11 * 5 + 1 = 61. Y is flipped because row 0 is the top, so Y = 1 selects it.
int32_t Joystick::ComputeFrame(float inX, float inY) const
{
    const int32_t n = mSide;
    float x = inX;
    float y = 1.0f - inY;
    if (mRotate)
    {
        x = inX;
        y = inY;
        // The turn with scale 0.707 fits the parameter square into the grid as a diamond: the
        // column position becomes (X + Y) / 2 and the row position (1 + Y - X) / 2. X = 1, Y = 0
        // therefore lands at the top middle.
        Turn(x, y, -0.785379f, 0.70710677f);
    }
    const auto index = [n](float inPosition) {
        // An empty grid or a non-finite value falls back to index 0, which makes the result frame
        // 1 when both axes do so.
        if (n <= 0 || !std::isfinite(inPosition))
            return 0;
        // The float is limited before the cast, since converting an out-of-range float to an
        // integer is undefined. The second clamp brings position 1.0, which scales to n, back to
        // the last index n - 1.
        const float scaled = std::clamp(static_cast<float>(n) * inPosition, -1.0f, static_cast<float>(n));
        return std::clamp(static_cast<int32_t>(scaled), 0, n - 1);
    };
    return index(x) + n * index(y) + 1;
}

// Screen y grows downwards, so the plain case flips it and an upward drag raises Y. In the rotated
// case the axes lie on the diagonals: dragging right and up raises X, right and down raises Y.
void Joystick::TransformPoint(float& ioX, float& ioY) const
{
    if (mRotate)
        Turn(ioX, ioY, 0.785379f, 1.4142135f);
    else
        ioY = 1.0f - ioY;
}

void Joystick::RefreshFrame()
{
    const int32_t frame = ComputeFrame(ValueX(), ValueY());
    // Many small value changes stay within one grid cell, so repainting waits until the frame
    // differs.
    if (frame != mCurrentFrame && frame >= 1)
    {
        mCurrentFrame = frame;
        repaint();
    }
}

void Joystick::UpdateViewFromModel(int32_t /*inParamId*/)
{
    // The id is not needed, because the frame depends on both values and is recomputed from both.
    RefreshFrame();
}

std::string Joystick::GetValueText(int32_t inIndex)
{
    if (inIndex == 0)
        return WrapperLib::ValueToStringWithPrecision(mMappingX.NormalizedToPlain(ValueX()), mMappingX.mPrecision);
    if (inIndex == 1)
        return WrapperLib::ValueToStringWithPrecision(mMappingY.NormalizedToPlain(ValueY()), mMappingY.mPrecision);
    // Indices other than the two axes yield a zero formatted with the X precision.
    return WrapperLib::ValueToStringWithPrecision(0.0f, mMappingX.mPrecision);
}

void Joystick::FillTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    // Both axes share a single entry. Its text has a fixed three decimals, unlike GetValueText,
    // and snprintf cuts it to 29 characters plus the terminator.
    outEntries.clear();
    ParamTooltipEntry entry;
    entry.mParamId = GetParameterController(-1)->GetParamId();
    entry.mName = GetTooltipName(-1);
    char text[30];
    std::snprintf(text, sizeof(text), "X:%.3f, Y:%.3f", static_cast<double>(mMappingX.NormalizedToPlain(ValueX())),
                  static_cast<double>(mMappingY.NormalizedToPlain(ValueY())));
    entry.mValue = text;
    outEntries.push_back(entry);
}

void Joystick::SetSizeFromImage(const std::string& inKey)
{
    const juce::Image frame = GetImage(inKey, static_cast<uint32_t>(mCurrentFrame));
    if (!frame.isValid())
        return;
    // A dimension that is already set is kept; the image supplies just the missing one.
    const int width = getWidth() > 0 ? getWidth() : frame.getWidth();
    int height = getHeight();
    if (height <= 0)
        height = mFrameCount < 2 ? frame.getHeight()
                                 : GetImage(kImageKey, static_cast<uint32_t>(mCurrentFrame)).getHeight() / mFrameCount;
    setBounds(getX(), getY(), width, height);
}

void Joystick::PaintBackground(juce::Graphics& g)
{
    const juce::Image frame = GetImage(kImageKey, static_cast<uint32_t>(mCurrentFrame));
    if (!frame.isValid() || mFrameCount <= 0)
        return;
    const juce::Rectangle<float> area = getLocalBounds().toFloat();
    g.drawImage(frame, area);
    // The emptiness test must come first, as DefaultEntry needs at least one entry. Passing true
    // to drawImage fills the image's opaque parts with the current brush, so the tint follows the
    // shape of the picture.
    if (!GetEntries().empty() && PaintSliderHighlight(DefaultEntry().mMidi, g))
        g.drawImage(frame, area, juce::RectanglePlacement::stretchToFit, true);
    if (isEnabled() && IsPointerOver(*this, false) && GetHoverColour().getAlpha() > 0)
    {
        g.setColour(GetHoverColour());
        g.drawImage(frame, area, juce::RectanglePlacement::stretchToFit, true);
    }
}

const ParamControllerEntry& Joystick::DefaultEntry() const
{
    // The entry without a parameter of its own, else the first.
    const auto& entries = GetEntries();
    for (const ParamControllerEntry& entry : entries)
        if (entry.mParamId == -1)
            return entry;
    // Requires a non-empty list: front() on an empty one is undefined.
    return entries.front();
}

bool Joystick::InMidiLearn() const
{
    const MidiAssignable& midi = DefaultEntry().mMidi;
    return midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
}

void Joystick::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        // Both gestures open before the MIDI learn test, so mouseUp has a matching pair to close
        // even when the press moves nothing.
        GetParameterController(mParamIds[0])->BeginEdit();
        GetParameterController(mParamIds[1])->BeginEdit();
        mGestureOpen = true;
        // One press stands for two parameters, so Shift decides which is notified: Y with it, X
        // without.
        GetParameterController(mParamIds[inEvent.mods.isShiftDown() ? 1 : 0])
            ->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        if (InMidiLearn())
            return;
        mPressX = ValueX();
        mPressY = ValueY();
        SmartComponent::mouseDown(inEvent);
    });
}

void Joystick::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!isEnabled() || InMidiLearn())
            return;
        // A larger divisor means finer movement: from 0.5, a 50 pixel drag to the right reaches
        // 0.7 normally and 0.5125 with Ctrl or the right button, when not rotated.
        const float sensitivity = inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown() ? 4000.0f : 250.0f;
        const juce::Point<float> offset = inEvent.position - inEvent.mouseDownPosition;
        float dx = std::round(offset.x);
        float dy = std::round(offset.y);
        TransformPoint(dx, dy);
        // Values are computed from the press position rather than the previous event, so rounding
        // does not accumulate and a drag past the limit recovers as the pointer returns.
        const float x = std::clamp(mPressX + dx / sensitivity, 0.0f, 1.0f);
        const float y = std::clamp(mPressY + dy / sensitivity, 0.0f, 1.0f);
        // An axis whose value is unchanged, for example one held at its limit, is not written
        // again.
        if (ValueX() != x)
            SetParamValue(mParamIds[0], x, true);
        if (ValueY() != y)
            SetParamValue(mParamIds[1], y, true);
        std::ostringstream logX;
        logX << "Joystick::MouseDrag mGuiOldValueNormalizedX=" << mPressX << " - mParamFloatValue=" << ValueX()
             << "\n[LOG] ## sensitivity = " << sensitivity << "\n[LOG] ## mouseDiffX = " << dx / sensitivity
             << "\n[LOG] ## offsetX = " << dx;
        NLOG("gui_event", kLogNotice, logX.str());
        std::ostringstream logY;
        logY << "Joystick::MouseDrag mGuiOldValueNormalizedY=" << mPressY << " - mParamFloatValue=" << ValueY()
             << "\n[LOG] ## sensitivity = " << sensitivity << "\n[LOG] ## mouseDiffY = " << dy / sensitivity
             << "\n[LOG] ## offsetY = " << dy;
        NLOG("gui_event", kLogNotice, logY.str());
        SmartComponent::mouseDrag(inEvent);
    });
}

void Joystick::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        // A release without an open gesture, such as after a press on a disabled joystick, must
        // not end edits that were never begun.
        if (!mGestureOpen)
            return;
        // The gestures the press opened end even when the joystick was disabled meanwhile.
        mGestureOpen = false;
        GetParameterController(mParamIds[0])->EndEdit();
        GetParameterController(mParamIds[1])->EndEdit();
        if (isEnabled())
            SmartComponent::mouseUp(inEvent);
    });
}

void Joystick::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        IParameterController* x = GetParameterController(mParamIds[0]);
        IParameterController* y = GetParameterController(mParamIds[1]);
        // The reset is all or nothing: one axis that can't be reset keeps the other from moving
        // too.
        if (InMidiLearn() || !x->IsResetable() || !y->IsResetable())
            return;
        // With Ctrl the values stay; without, the stick returns to the centre.
        if (inEvent.mods.isCtrlDown())
            return;
        // An edit is begun here only when no press has one open, so begin and end calls stay
        // paired and are not nested.
        const bool ownGesture = !mGestureOpen;
        for (IParameterController* controller : {x, y})
        {
            // 0.5 is exact in binary floating point, so this comparison reliably skips an axis
            // already at the centre and avoids an empty edit.
            if (controller->GetValue() == 0.5f)
                continue;
            if (ownGesture)
                controller->BeginEdit();
            SetParamValue(controller->GetParamId(), 0.5f, true);
            if (ownGesture)
                controller->EndEdit();
        }
    });
}

} // namespace Norvane::JuceNorvaneLib

// The run-time steps of the fader, ghost, secondary-parameter, feedback, modulation-display and
// magnetism features: their initialisation from the GUI XML, drawing, mouse, drag and tooltips.
#include "widgets/sliders/SliderFeatures.h"
#include "widgets/sliders/SliderFeatureXml.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NDrawable.h"
#include "NLookAndFeel.h"
#include "NorvaneImageManager.h"
#include "Params/ValueText.h"
#include "math/ArithmeticExpression.h"
#include "widgets/sliders/Sliders.h"
#include "xml_tools.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;

namespace {

constexpr const char* kFeatureLocation = "jucenorvanelib/src/widgets/sliders/SliderFeatures";
// Brings a byte sample to the range of 0 to 1: 0 stays 0 and 255 gives about 1.
constexpr float kByteSampleScale = 0.003921569f;
// Stands for "no colour" here: a ring colour with nothing to show has this value, and
// mDisableColour equal to it means that no veil is drawn over a disabled fader.
constexpr uint32_t kTransparentWhite = 0x00ffffffu;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// Never returns, so code after a failed check can rely on the condition that was checked.
[[noreturn]] void Fail(const std::string& inText, int inLine)
{
    throw CException(inText, kFeatureLocation, inLine);
}

using SliderFeatureXml::StyleOf;
using SliderFeatureXml::ReadFloat;


// A bool attribute into the field when present; its messages name inNodeName.
void ReadBool(const char* inName, XmlNode* inElement, XmlNode* inStyle, const std::string& inNodeName,
              const UIBuilderContext& inContext, bool& ioField)
{
    if (const auto* attribute = UIBuilderUtils::GetAttribute(inName, inElement, inStyle))
        ioField = xml_tools::GetBoolAttributeWithConstants(attribute, inNodeName, inContext.mNumericConstants);
}

void ReadColour(const char* inName, XmlNode* inElement, XmlNode* inStyle, const UIBuilderContext& inContext,
                juce::Colour& ioField)
{
    // As with ReadBool, an absent attribute leaves the field untouched, so the value it held
    // before the call is the default.
    if (const auto* attribute = UIBuilderUtils::GetAttribute(inName, inElement, inStyle))
        ioField = NColour::GetColourFromAttribute(attribute, inContext);
}

int PaintedId(ISlider& inSlider)
{
    // The painted index is not fixed: WithSecondaryParam switches it while its parameter is being
    // dragged, so the id is looked up on each use.
    return inSlider.GetParamIdFromIdx(inSlider.GetParamIdxToPaint());
}

// A parameter's value as the slider shows it (mirrored with "reverse").
float Mirrored(ISlider& inSlider, int inParamId)
{
    return inSlider.GetParamValueNormalized(inParamId);
}

// The MIDI-learn record of the entry of a parameter, the first entry's when none has it.
MidiAssignable* EntryMidi(ISlider& inSlider, int inParamId)
{
    auto& entries = inSlider.GetEntries();
    if (entries.empty())
        return nullptr;
    for (ParamControllerEntry& entry : entries)
        if (entry.mParamId == inParamId)
            return &entry.mMidi;
    return &entries.front().mMidi;
}

juce::Colour RingColour(ISlider& inSlider, int inParamId)
{
    // A slider without entries has no MIDI record and gets transparent white, meaning no ring
    // tint.
    const MidiAssignable* midi = EntryMidi(inSlider, inParamId);
    return midi ? GetSliderHighlightColour(*midi) : juce::Colour(kTransparentWhite);
}

bool HoldsFineModifier(const juce::MouseEvent& inEvent)
{
    // The GetDragSensitivity methods of the fader and of the modulation display answer with the
    // built-in sensitivity while this holds.
    return inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown();
}

} // namespace

// ---- Fader ----

float WithFader::GetScale() const
{
    // Cap sizes are given for the height the slider had when loaded. Loaded at 100 and now 150
    // high, everything scales by 1.5; without a usable reference height the scale is 1.
    const int reference = mSlider.mHeightAtLoad;
    return reference > 0 ? static_cast<float>(mSlider.getHeight()) / static_cast<float>(reference) : 1.0f;
}

juce::Rectangle<float> WithFader::GetCapBounds(float inDisplayedValue) const
{
    // The cast drops the fraction, so a size of 17 at scale 1.5 gives a cap of 25 pixels, not
    // 25.5.
    const int thickness = static_cast<int>(GetScale() * mFaderSize);
    return mSlider.GetValueBounds(inDisplayedValue, thickness);
}

void WithFader::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                     const ParametersAttributes&)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    const std::string image =
        UIBuilderUtils::GetStringAttribute("fader-image", inElement, style, std::string(), ioContext.mStringConstants);
    mFaderSize = static_cast<float>(UIBuilderUtils::GetNumberInRange(
        "fader-size", inElement, style, 0.0, ioContext, -UIBuilderUtils::kMaxPixels, UIBuilderUtils::kMaxPixels));
    mFaderShape = ParseFaderShape(UIBuilderUtils::GetStringAttribute("fader-shape", inElement, style,
                                                                     std::string("rectangle"),
                                                                     ioContext.mStringConstants),
                                  inComponentName);
    // A cap needs an image or a size. A named image that cannot be added is an error even when a
    // size is given too.
    if (!image.empty())
    {
        if (!mSlider.AddImage("fader-image", image, true))
            Fail("Fader image " + image + " doesn't exists.", __LINE__);
        mFaderImage = image;
    }
    else if (mFaderSize == 0.0f)
        Fail("Fader " + inComponentName + " needs a fader-image or a fader-size", __LINE__);
    // Only a fader with an image gets here with size 0, as the case without one has failed above.
    // The cap then takes its length along the travel from the image file: the width when
    // horizontal, the height otherwise.
    if (mFaderSize == 0.0f)
    {
        int width = 0;
        int height = 0;
        const std::string path = mSlider.HasImage("fader-image") ? mSlider.GetImagePath("fader-image") : std::string();
        if (path.empty() ||
            !NorvaneImageManager::GetImageFileSize(NorvaneImageManager::GetInstance()->GetFullPath(path), width, height))
            Fail("Can't get size of image: " + image, __LINE__);
        mFaderSize = static_cast<float>(mSlider.mHorizontal ? width : height);
    }
    ReadColour("fader-color", inElement, style, ioContext, mFaderColour);
    ReadBool("jump-to-mouse", inElement, style, inComponentName, ioContext, mJumpToMouse);
    // The value -1 marks an absent attribute, which leaves the glow flag alone and sets a size of
    // 17. Giving a size also switches the glow on. Because "fader-glow" is read afterwards it has
    // the last word: size 10 with "fader-glow" false keeps the size but draws no glow.
    const float glowSize = ReadFloat("fader-glow-size", inElement, style, -1.0f, ioContext);
    if (glowSize == -1.0f)
        mFaderGlowSize = 17.0f;
    else
    {
        mFaderGlowSize = glowSize;
        mFaderGlow = true;
    }
    ReadBool("fader-glow", inElement, style, "fader-glow", ioContext, mFaderGlow);
    mFaderInnerShadowRadius =
        ReadFloat("fader-inner-shadow-radius", inElement, style, mFaderInnerShadowRadius, ioContext);
    mFaderCornersSize = ReadFloat("fader-corners-size", inElement, style, mFaderCornersSize, ioContext);
    ReadBool("fader-with-text", inElement, style, "fader-with-text", ioContext, mFaderWithText);
    // This check has to follow all the glow attributes, since either of the two above can set
    // mFaderGlow.
    if (mFaderGlow && mFaderInnerShadowRadius > 0.0f)
        Fail(inComponentName + ": fader-glow and fader-inner-shadow-radius are exclusive.", __LINE__);
    // A styled fader without its own release position puts the pointer back on the cap.
    if (style && !inElement->first_attribute("drag-release-pos") && !style->first_attribute("drag-release-pos"))
        mSlider.mDragReleasePos =
            mSlider.mAutomaticResetMs == -1 ? ISliderAttribute::kReleaseAtValue : ISliderAttribute::kReleaseAtMiddle;
}

void WithFader::Paint(juce::Graphics& g)
{
    const int id = PaintedId(mSlider);
    // The controller's value is not mirrored, so "reverse" is applied here before the cap is
    // placed.
    float value = mSlider.GetParameterController(id)->GetValue();
    if (mSlider.mReverse)
        value = 1.0f - value;
    const juce::Rectangle<float> cap = GetCapBounds(value);
    const MidiAssignable* midi = EntryMidi(mSlider, id);
    juce::Image* image = mSlider.HasImage("fader-image") ? mSlider.GetImageByKey("fader-image") : nullptr;
    const juce::Rectangle<int> area = cap.getSmallestIntegerContainer();
    // Without a usable image the cap is drawn as a shape, and a colour of 0 draws nothing at all.
    if (image == nullptr || !image->isValid())
    {
        if (mFaderColour.getARGB() != 0)
            DrawFaderShape(g, cap, mFaderColour, midi);
    }
    else
    {
        g.setColour(juce::Colour(0xffffffffu));
        g.drawImage(*image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, image->getWidth(),
                    image->getHeight(), false);
        // The second drawing uses the image only as a mask: its last argument fills the alpha
        // channel with the current colour, so the highlight tints the cap and not the transparent
        // pixels around it.
        if (midi && PaintSliderHighlight(*midi, g))
            g.drawImage(*image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0,
                        image->getWidth(), image->getHeight(), true);
    }
    if (!mSlider.isEnabled() && mSlider.mDisableColour.getARGB() != kTransparentWhite)
    {
        g.setColour(mSlider.mDisableColour);
        g.fillRect(area);
    }
}

void WithFader::DrawFaderShape(juce::Graphics& g, juce::Rectangle<float> inCap, juce::Colour inColour,
                               const MidiAssignable* inMidi)
{
    const float scale = GetScale();
    juce::Path path;
    // Shape 1 is a circle of the scaled fader size about the cap's centre. It can reach beyond the
    // cap or stay inside it, because only the cap's centre is used.
    if (mFaderShape == 1)
    {
        const float diameter = scale * mFaderSize;
        path.addEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(inCap.getCentre()));
    }
    else if (mFaderCornersSize > 0.0f)
        path.addRoundedRectangle(inCap, scale * mFaderCornersSize);
    else
        path.addRectangle(inCap);
    // The order of the layers matters: the glow goes below the fill, which covers its inner part,
    // while the inner shadow goes above the fill, which would otherwise hide it. The text comes
    // last.
    if (mFaderGlow)
        NLookAndFeel::GetInstance()->StrokePathWithGlow(g, path, 1.0f, scale * mFaderGlowSize, mFaderColour);
    g.setColour(inMidi ? inColour.overlaidWith(GetSliderHighlightColour(*inMidi)) : inColour);
    g.fillPath(path);
    if (mFaderInnerShadowRadius > 0.0f)
        DrawPathGlow(g, path, juce::Colours::black.withAlpha(juce::uint8(0x4c)), scale * mFaderInnerShadowRadius, 0.0f);
    if (!mSlider.isEnabled() && mSlider.mDisableColour.getARGB() != kTransparentWhite)
    {
        g.setColour(mSlider.mDisableColour);
        g.fillRect(inCap);
    }
    if (mFaderWithText)
    {
        g.setFont(mSlider.GetComponentEffectiveFont());
        g.setColour(mSlider.mTextColour);
        g.drawText(mSlider.GetParameterController(-1)->GetValueString(), inCap.getSmallestIntegerContainer(),
                   juce::Justification::centred, true);
    }
}

// Moves the cap to the mouse when a press lands outside it. Drags, releases, and presses on the
// cap itself change nothing here, so grabbing the cap does not make it jump.
bool WithFader::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    if (inKind != ISlider::kMouseDownHook || !mJumpToMouse)
        return false;
    // No jump happens while the learn highlight shows, nor when an earlier step has redirected the
    // press to a parameter other than the painted one.
    if (mSlider.IsLearnHighlightShown(ioParamId) || ioParamId != PaintedId(mSlider))
        return false;
    const int width = mSlider.getWidth();
    const int height = mSlider.getHeight();
    if (width <= 0 || height <= 0)
        return false;
    const juce::Rectangle<float> cap = GetCapBounds(Mirrored(mSlider, -1));
    const juce::Point<float> mouse = inEvent.getPosition().toFloat();
    // The left and top edges belong to the cap, the right and bottom edges do not.
    if (mouse.x >= cap.getX() && mouse.y >= cap.getY() && mouse.x < cap.getRight() && mouse.y < cap.getBottom())
        return false;
    // The vertical value grows upwards: in a slider 200 high, a press at y 50 gives 0.75.
    const float value = mSlider.mHorizontal ? mouse.x / static_cast<float>(width)
                                            : std::clamp(1.0f - mouse.y / static_cast<float>(height), 0.0f, 1.0f);
    // The jump is an edit of its own, closed before the drag opens its gesture.
    IParameterController* controller = mSlider.GetParameterController(ioParamId);
    controller->BeginEdit();
    try
    {
        mSlider.SetValueThroughFeatures(value, ioParamId);
    }
    catch (...)
    {
        // The edit has to be closed on the failing path too, or the controller would be left with
        // an edit that nothing ends.
        controller->EndEdit();
        throw;
    }
    controller->EndEdit();
    return false;
}

float WithFader::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    if (HoldsFineModifier(inEvent))
        return ISlider::kBuiltInSensitivity;
    // Parameters with discrete steps on a vertical fader get a sensitivity tied to the height: 200
    // pixels give 0.0025. The height test also keeps the division away from 0.
    if (mSlider.GetParameterController(inParamId)->GetNbDiscreteValues() > 0 && mSlider.mHorizontal == 0 &&
        mSlider.getHeight() > 0)
        return 0.5f / static_cast<float>(mSlider.getHeight());
    return ISlider::kBuiltInSensitivity;
}

// ---- Ghost ----

void WithGhost::Init(XmlNode* inElement, const std::string&, UIBuilderContext& ioContext, const ParametersAttributes&)
{
    ReadColour("ghost-color", inElement, StyleOf(inElement, ioContext), ioContext, mGhostColour);
}

// The value is kept as given, without a range check. Paint draws a ghost only from 0 upwards, so a
// negative value hides it.
bool WithGhost::SetGhostValue(int, float inValue)
{
    mSlider.mGhostValue = inValue;
    mSlider.repaint();
    return true;
}

void WithGhost::Paint(juce::Graphics& g)
{
    const float ghost = mSlider.mGhostValue;
    // Written as a negation so that NaN is turned away together with the negative values.
    if (!(ghost >= 0.0f))
        return;
    float value = mSlider.GetParameterController(-1)->GetValue();
    if (mSlider.mReverse)
        value = 1.0f - value;
    const auto& entries = mSlider.GetEntries();
    const juce::Colour ring =
        entries.empty() ? juce::Colour(kTransparentWhite) : GetSliderHighlightColour(entries.front().mMidi);
    // The range is passed as a start and a signed length: value 0.3 with ghost 0.8 gives 0.3 and
    // 0.5, while value 0.8 with ghost 0.3 gives 0.8 and -0.5.
    mSlider.DrawValueRange(g, value, ghost - value, mGhostColour, ring, false);
}

// ---- Secondary parameter ----

void WithSecondaryParam::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                              const ParametersAttributes& inParams)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    mSecondaryIndex = inParams.FindParamName("secondary");
    // The other methods use mSecondaryIndex without testing it, so a slider lacking this parameter
    // must not get past its initialisation.
    if (mSecondaryIndex == -1)
        ThrowSliderFeatureError(inComponentName, "WithSecondaryParam requires a multiple-param with title \"secondary\" ",
                                __LINE__);
    ReadBool("hide-secondary-tooltip", inElement, style, inComponentName, ioContext, mHideSecondaryTooltip);
    ReadBool("show-both-params", inElement, style, inComponentName, ioContext, mShowBothParams);
    ReadColour("secondary-color", inElement, style, ioContext, mSecondaryColour);
}

bool WithSecondaryParam::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    // Only events aimed at the first parameter are redirected; those already sent elsewhere pass
    // unchanged.
    if (ioParamId != mSlider.GetParamIdFromIdx(0))
        return false;
    const bool held = inEvent.mods.isShiftDown() || inEvent.mods.isRightButtonDown();
    if (inKind == ISlider::kMouseDownHook && held)
    {
        // The flag is set by the press and keeps later drag events on the secondary parameter,
        // even when Shift is let go during the drag. With both parameters shown the painted index
        // stays, as neither of them is hidden.
        mSecondaryActive = true;
        if (!mShowBothParams)
            mSlider.SetParamIdxToPaint(mSecondaryIndex);
    }
    else if (inKind == ISlider::kMouseUpHook)
    {
        if (mSecondaryActive && !mShowBothParams)
            mSlider.SetParamIdxToPaint(0);
        mSecondaryActive = false;
    }
    if (mSecondaryActive ||
        (held && (inKind == ISlider::kMouseUpHook || inKind == ISlider::kDoubleClickHook)))
        ioParamId = mSlider.GetParamIdFromIdx(mSecondaryIndex);
    return false;
}

void WithSecondaryParam::EndGestures()
{
    // Does the same clean-up as the mouse-up branch but needs no event. Without it the slider
    // would go on painting the secondary parameter after its gesture has ended.
    if (mSecondaryActive && !mShowBothParams)
        mSlider.SetParamIdxToPaint(0);
    mSecondaryActive = false;
}

float WithSecondaryParam::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    // Only Ctrl is tested, not HoldsFineModifier, because the right button is one of the ways to
    // reach this parameter and would make each such drag a fine one.
    if (inParamId == mSlider.GetParamIdFromIdx(mSecondaryIndex) && !inEvent.mods.isCtrlDown())
        return 0.004f;
    return ISlider::kBuiltInSensitivity;
}

void WithSecondaryParam::UpdateFromModel(int inParamId)
{
    if (inParamId != mSlider.GetParamIdFromIdx(mSecondaryIndex) || !mShowBothParams)
        return;
    float value = mSlider.GetParameterController(inParamId)->GetValue();
    if (mSlider.mReverse)
        value = 1.0f - value;
    // An unchanged value costs no repaint. Otherwise only the stretch between the old and the new
    // value is repainted, so mLastSecondaryValue may be replaced only after that call.
    if (value == mLastSecondaryValue)
        return;
    mSlider.RepaintValueRange(mLastSecondaryValue, value);
    mLastSecondaryValue = value;
}

void WithSecondaryParam::Paint(juce::Graphics& g)
{
    if (!mShowBothParams)
        return;
    const int id = mSlider.GetParamIdFromIdx(mSecondaryIndex);
    float value = mSlider.GetParameterController(id)->GetValue();
    if (mSlider.mReverse)
        value = 1.0f - value;
    mSlider.DrawSecondaryValue(g, value, mSecondaryColour, RingColour(mSlider, id), id);
}

void WithSecondaryParam::FillTooltip(std::vector<ParamTooltipEntry>& ioEntries)
{
    if (mHideSecondaryTooltip)
        return;
    const int id = mSlider.GetParamIdFromIdx(mSecondaryIndex);
    IParameterController* controller = mSlider.GetParameterController(id);
    ioEntries.push_back({id, controller->GetDisplayName(), controller->GetValueString(), kTransparentWhite,
                         mSecondaryActive});
}

// ---- Feedback ----

bool FeedbackStats::SameBits(const FeedbackStats& inOther) const
{
    // Compares bytes, not numbers: a NaN equals an identical NaN, while 0 and -0 differ. Padding
    // would be compared as well, so new fields must not leave gaps in the struct.
    return std::memcmp(this, &inOther, sizeof(FeedbackStats)) == 0;
}

// Copies one slice of a raw data block into outSamples as floats and returns that same vector. It
// is cleared first, so a null block or a slice that does not fit gives an empty result and never
// old samples.
std::vector<float>& FeedbackBase::ReadSamples(const void* inData, uint64_t inSize, uint64_t inOffset,
                                              uint64_t inSliceSize, int inDataType, std::vector<float>& outSamples)
{
    outSamples.clear();
    // The slice must lie inside the block; a short block is skipped rather than read from the
    // start, where another destination's samples lie. Written so that nothing can wrap.
    if (inData == nullptr || inSliceSize > inSize || inOffset > inSize - inSliceSize)
        return outSamples;
    const auto* bytes = static_cast<const unsigned char*>(inData) + inOffset;
    // Type 1 holds one sample per byte, other types are read as 4-byte floats. Left-over bytes
    // that do not fill a float are ignored.
    if (inDataType == 1)
        for (uint64_t index = 0; index < inSliceSize; ++index)
            outSamples.push_back(static_cast<float>(bytes[index]) * kByteSampleScale);
    else
        for (uint64_t index = 0; index + 4 <= inSliceSize; index += 4)
        {
            float sample = 0.0f;
            // The offset need not be a multiple of 4, so the bytes are copied out and not read
            // through a float pointer.
            std::memcpy(&sample, bytes + index, sizeof(sample));
            outSamples.push_back(sample);
        }
    // What the engine sends is not trusted: NaN and infinities never reach the statistics.
    outSamples.erase(std::remove_if(outSamples.begin(), outSamples.end(), [](float s) { return !std::isfinite(s); }),
                     outSamples.end());
    return outSamples;
}

FeedbackStats FeedbackBase::ComputeStats(const std::vector<float>& inHistory, uint64_t inHistorySize,
                                         unsigned inSmoothWindow)
{
    FeedbackStats stats;
    const std::size_t count = inHistory.size();
    // Guards the divisions below. With nothing to measure, the default statistics are returned.
    if (count == 0 || inHistorySize == 0)
        return stats;
    // Every kept sample counts, the oldest too; among equal values the newest wins.
    std::size_t minIndex = count - 1;
    std::size_t maxIndex = count - 1;
    // The newest sample is the first candidate, so the loop starts one before it and does not run
    // for a single sample. The strict comparisons let an equal older value lose.
    for (std::size_t index = count - 1; index-- > 0;)
    {
        if (inHistory[index] < inHistory[minIndex])
            minIndex = index;
        if (inHistory[index] > inHistory[maxIndex])
            maxIndex = index;
    }
    const double size = static_cast<double>(inHistorySize);
    // Positions are counted from the newest sample, which sits at 1. With room for 100 and only 10
    // kept, the oldest is at 0.91; once the history is full, the oldest is at 0.01.
    const auto position = [&](std::size_t inIndex) {
        return static_cast<float>((size - static_cast<double>(count) + 1.0 + static_cast<double>(inIndex)) / size);
    };
    stats.mMin = inHistory[minIndex];
    stats.mMax = inHistory[maxIndex];
    stats.mMinPosition = position(minIndex);
    stats.mMaxPosition = position(maxIndex);
    // The mean covers the newest samples only: with 10 kept and a window of 4 it averages indices
    // 6 to 9. A window of 0, or one larger than the history, averages everything.
    const std::size_t window = inSmoothWindow != 0 && count >= inSmoothWindow ? inSmoothWindow : count;
    float sum = 0.0f;
    for (std::size_t index = count - window; index < count; ++index)
        sum += inHistory[index];
    stats.mMean = sum / static_cast<float>(window);
    return stats;
}

void WithFeedback::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                        const ParametersAttributes& inParams)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    ReadColour("feedback-color", inElement, style, ioContext, mFeedbackColour);
    ReadBool("feedback-reverse", inElement, style, inComponentName, ioContext, mFeedbackReverse);
    ReadBool("feedback-hide-main-param", inElement, style, inComponentName, ioContext, mFeedbackHideMainParam);
    // Both parameters are optional. An index of -1 means absent and is tested before each use.
    mFeedbackParamIdx = inParams.FindParamName("feedback");
    mAssignedParamIdx = inParams.FindParamName("assigned");
    const auto window = UIBuilderUtils::GetOptionalDoubleAttribute("feedback-smooth-window", inElement, style, ioContext);
    // The range test comes before the cast because converting a double that int64_t cannot hold is
    // undefined. Values beyond it become 0, and -1 wraps to 4294967295; with a history shorter
    // than that, both make ComputeStats average the whole of it.
    if (window.first)
        mFeedbackSmoothWindow =
            std::isfinite(window.second) && std::fabs(window.second) < 9.2e18
                ? static_cast<unsigned>(static_cast<uint64_t>(static_cast<int64_t>(window.second)) & 0xffffffffu)
                : 0u;
    mFeedbackDataType = ParseFeedbackDataType(
        UIBuilderUtils::GetStringAttribute("feedback-data-type", inElement, style, std::string("float"),
                                           ioContext.mStringConstants),
        inComponentName);
    mFeedbackDataOffset =
        UIBuilderUtils::GetIntAttributeBounded("feedback-data-offset", inElement, style, uint64_t{0}, ioContext);
    // This is the offset that is read from. It starts at the configured one, and SetDestIndex
    // moves it while mFeedbackDataOffset stays as the base.
    mCurrentDataOffset = mFeedbackDataOffset;
    mFeedbackDataSize =
        UIBuilderUtils::GetIntAttributeBounded("feedback-data-size", inElement, style, uint64_t{0}, ioContext);
    if (mFeedbackDataType == 0 && mFeedbackDataSize % 4 != 0)
        Fail(inComponentName + ": feedback-data-size must be a multiple of 4 for float data-type. Got " +
                 std::to_string(mFeedbackDataSize) + " bytes.",
             __LINE__);
    mFeedbackHistorySize =
        UIBuilderUtils::GetIntAttributeBounded("feedback-history-size", inElement, style, uint64_t{0}, ioContext);
    if (mFeedbackParamIdx != -1)
    {
        IParameterController* controller = mSlider.GetParameterController(mSlider.GetParamIdFromIdx(mFeedbackParamIdx));
        if (controller->IsData())
        {
            const uint64_t size = controller->GetData().mSize;
            // The size is compared first so that the subtraction cannot wrap. The sum is built
            // only for the message, with its own overflow check, since a huge offset could make it
            // wrap to a harmless-looking number.
            if (mFeedbackDataSize > size || mFeedbackDataOffset > size - mFeedbackDataSize)
            {
                uint64_t total = 0;
                const bool wraps = __builtin_add_overflow(mFeedbackDataSize, mFeedbackDataOffset, &total);
                Fail(inComponentName + ": bad data size. Param has size " + std::to_string(size) +
                         ", feedback-data-offset is " + std::to_string(mFeedbackDataOffset) +
                         ", feedback-data-size is " + std::to_string(mFeedbackDataSize) + "(total: " +
                         (wraps ? std::string("more than 2^64") : std::to_string(total)) + ").",
                     __LINE__);
            }
            // A history size other than 0 is what makes UpdateFeedback and Paint read data blocks.
            // Both defaults reach from the offset to the end of the block: size 256 with offset 64
            // gives 192.
            if (mFeedbackHistorySize == 0)
                mFeedbackHistorySize = size - mFeedbackDataOffset;
            if (mFeedbackDataSize == 0)
                mFeedbackDataSize = size - mFeedbackDataOffset;
        }
    }
    // A mean of -1 means that there is no feedback yet; Paint looks for it before drawing the
    // statistics.
    mFeedbackStats.mMin = -1.0f;
    mFeedbackStats.mMax = -1.0f;
    mFeedbackStats.mMean = -1.0f;
}

// Handles two parameters in turn: the feedback itself, then the one that tells whether feedback is
// assigned. Updates for other parameters fall through both blocks without effect.
void WithFeedback::UpdateFeedback(int inParamId)
{
    if (mFeedbackParamIdx != -1 && inParamId == mSlider.GetParamIdFromIdx(mFeedbackParamIdx))
    {
        // Without a history the feedback is a plain parameter value, kept in mMean only so that
        // the next update knows which stretch to repaint.
        if (mFeedbackHistorySize == 0)
        {
            float value = Mirrored(mSlider, inParamId);
            if (mFeedbackReverse)
                value = 1.0f - value;
            if (std::isfinite(value) && value != mFeedbackStats.mMean)
            {
                mSlider.RepaintValueRange(mFeedbackStats.mMean, value);
                mFeedbackStats.mMean = value;
            }
        }
        else if (mAssigned)
        {
            const ParamDataView data = mSlider.GetParameterController(inParamId)->GetData();
            std::vector<float> samples;
            ReadSamples(data.mData, data.mSize, mCurrentDataOffset, mFeedbackDataSize, mFeedbackDataType, samples);
            // New samples go to the end and the surplus leaves at the front, so the history stays
            // ordered from oldest to newest, as ComputeStats needs. With 90 kept, 32 new and room
            // for 100, the 22 oldest go.
            mHistory.insert(mHistory.end(), samples.begin(), samples.end());
            if (mHistory.size() > mFeedbackHistorySize)
                mHistory.erase(mHistory.begin(),
                               mHistory.begin() + static_cast<std::ptrdiff_t>(mHistory.size() - mFeedbackHistorySize));
            FeedbackStats stats = ComputeStats(mHistory, mFeedbackHistorySize, mFeedbackSmoothWindow);
            // Reversing swaps the order but not the roles: 0.2 and 0.7 become 0.8 and 0.3, and
            // each keeps the position of its own sample.
            if (mFeedbackReverse)
            {
                stats.mMin = 1.0f - stats.mMin;
                stats.mMax = 1.0f - stats.mMax;
                stats.mMean = 1.0f - stats.mMean;
            }
            if (!stats.SameBits(mFeedbackStats))
            {
                // The old range is saved before it is overwritten, because the repaint has to
                // cover both what was drawn and what will be.
                const FeedbackStats old = mFeedbackStats;
                mFeedbackStats = stats;
                mSlider.RepaintModulationRange({old.mMin, old.mMax}, {stats.mMin, stats.mMax});
            }
        }
    }
    if (mAssignedParamIdx != -1 && inParamId == mSlider.GetParamIdFromIdx(mAssignedParamIdx))
    {
        const bool assigned = Mirrored(mSlider, inParamId) > 0.5f;
        if (assigned == mAssigned)
            return;
        mAssigned = assigned;
        // Samples of an ended assignment must not mix with those of the next one, so the history
        // is dropped and the statistics go back to the "no feedback" mark.
        if (!assigned && mFeedbackHistorySize > 0)
        {
            mHistory.clear();
            mFeedbackStats.mMin = mFeedbackStats.mMax = mFeedbackStats.mMean = -1.0f;
        }
        if (mFeedbackHideMainParam)
            mSlider.mValueDisplayMode = mAssigned ? 2 : 0;
        mSlider.repaint();
    }
}

// ---- Modulation display ----

void WithModulationDisplay::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                                 const ParametersAttributes& inParams)
{
    // The feedback attributes are read first through the base class, which also fills the indices
    // and sizes that this class goes on to use.
    WithFeedback::Init(inElement, inComponentName, ioContext, inParams);
    XmlNode* style = StyleOf(inElement, ioContext);
    ReadColour("mod-color", inElement, style, ioContext, mModColour);
    ReadColour("mod-inactive-color", inElement, style, ioContext, mModInactiveColour);
    ReadColour("mod-no-amount-color", inElement, style, ioContext, mModNoAmountColour);
    ReadColour("mod-hover-color", inElement, style, ioContext, mModHoverColour);
    mModAmountClick = ISlider::ReadMouseModifierAttribute("mod-amount-click", inElement, style, mModAmountClick, ioContext);
    mModBaseClick = ISlider::ReadMouseModifierAttribute("mod-base-click", inElement, style, mModBaseClick, ioContext);
    mModAmountParamIdx = inParams.FindParamName("mod-amount");
    // The amount parameter is required because later methods look it up unchecked. "mod-activated"
    // is optional and keeps -1 when it is missing.
    if (mModAmountParamIdx == -1)
        ThrowSliderFeatureError(inComponentName, ": WithModulationDisplay requires a multiple-param with title \"mod-amount\" ",
                                __LINE__);
    mModActivatedParamIdx = inParams.FindParamName("mod-activated");
    ReadBool("mod-reverse", inElement, style, inComponentName, ioContext, mModReverse);
    mModRangeMultiplier = ReadFloat("mod-range-multiplier", inElement, style, mModRangeMultiplier, ioContext);
    mModDeadZone = ReadFloat("mod-dead-zone", inElement, style, mModDeadZone, ioContext);
    ReadBool("show-empty-amount", inElement, style, inComponentName, ioContext, mShowEmptyAmount);
    ReadBool("use-dest-index-as-feedback-offset", inElement, style, inComponentName, ioContext,
             mUseDestIndexAsFeedbackOffset);

    mHasModulationSignal = std::make_unique<SignalInt>();
    // The signal is registered by raw pointer and the slots below capture this, so this object has
    // to live for as long as the slider can emit or call them.
    static_cast<Signals&>(mSlider).RegisterSignal("HasModulation", mHasModulationSignal.get());
    Slots& slots = mSlider;
    slots.RegisterSlot<void(const std::string&)>("SetModColor",
                                                 [this](const std::string& inText) { SetColourSlot(mModColour, inText); });
    slots.RegisterSlot<void(const std::string&)>(
        "SetModHoverColor", [this](const std::string& inText) { SetColourSlot(mModHoverColour, inText); });
    slots.RegisterSlot<void()>("SetAmountUnipolar", [this] {
        mAmountBipolar = false;
        if (mModulationEditMode)
            mSlider.repaint();
    });
    slots.RegisterSlot<void()>("SetAmountBipolar", [this] {
        mAmountBipolar = true;
        if (mModulationEditMode)
            mSlider.repaint();
    });
}

void WithModulationDisplay::SetColourSlot(juce::Colour& ioColour, const std::string& inText)
{
    // The text is a hexadecimal ARGB number; anything else is refused and logged, the colour kept.
    try
    {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(inText, &used, 16);
        // stoull reads 64 bits, so a number such as 1ffffffff parses and has to be refused here.
        // Throwing inside the try sends it through the same log line as text that fails to parse.
        if (value > 0xffffffffull)
            throw std::out_of_range("more than 32 bits");
        ioColour = juce::Colour(static_cast<uint32_t>(value));
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, mSlider.getName().toStdString(), ": bad modulation colour '", inText, "': ", e.what());
        return;
    }
    if (mModulationEditMode)
        mSlider.repaint();
}

float WithModulationDisplay::GetAmount()
{
    const float v = Mirrored(mSlider, mSlider.GetParamIdFromIdx(mModAmountParamIdx));
    // Turns the parameter's 0 to 1 into an amount from -1 to 1: 0.75 gives 0.5, or -0.5 with
    // mModReverse. The midpoint 0.5 gives exactly 0, which Paint relies on when it compares.
    return ((v - 0.5f) + v - 0.5f) * (mModReverse ? -1.0f : 1.0f);
}

void WithModulationDisplay::UpdateFromModel(int inParamId)
{
    UpdateFeedback(inParamId);
    // UpdateFeedback may just have set the display mode from the assignment alone. It is worked
    // out again here so that edit mode keeps it at 2 even when the assignment ends.
    if (mAssignedParamIdx != -1)
        mSlider.mValueDisplayMode = mModulationEditMode || (mAssigned && mFeedbackHideMainParam) ? 2 : 0;
    if (!mModulationEditMode)
        return;
    const int amount = mSlider.GetParamIdFromIdx(mModAmountParamIdx);
    const int activated = mModActivatedParamIdx == -1 ? -1 : mSlider.GetParamIdFromIdx(mModActivatedParamIdx);
    // Past this point the update concerns the amount or its activation, the two things the signal
    // depends on.
    if (inParamId != amount && (activated == -1 || inParamId != activated))
        return;
    mSlider.repaint();
    // An amount parameter at 0.5 means no modulation. Where an activation parameter exists, it
    // must also be above 0.5 for the signal to send 1.
    bool has = Mirrored(mSlider, amount) != 0.5f;
    if (activated != -1)
        has = has && Mirrored(mSlider, activated) > 0.5f;
    if (mHasModulationSignal)
        (*mHasModulationSignal)(has ? 1 : 0);
}

void WithModulationDisplay::SetModulationEditMode(bool inOn)
{
    // Setting the same mode again neither repaints nor emits the signal.
    if (inOn == mModulationEditMode)
        return;
    mModulationEditMode = inOn;
    mSlider.repaint();
    // Leaving edit mode sends 0 whatever the amount is, and the amount is not even read then.
    const bool has = inOn && Mirrored(mSlider, mSlider.GetParamIdFromIdx(mModAmountParamIdx)) != 0.5f;
    if (mHasModulationSignal)
        (*mHasModulationSignal)(has ? 1 : 0);
    mSlider.mValueDisplayMode = inOn || (mAssigned && mFeedbackHideMainParam) ? 2 : 0;
}

void WithModulationDisplay::SetDestIndex(uint64_t inIndex)
{
    if (!mUseDestIndexAsFeedbackOffset)
        return;
    // A slice beyond 2^64 can lie in no block: it reads nothing.
    uint64_t slice = 0;
    uint64_t offset = 0;
    // Each destination has its own slice behind the base offset: offset 64, slice size 32 and
    // index 3 give 160.
    if (__builtin_mul_overflow(inIndex, mFeedbackDataSize, &slice) ||
        __builtin_add_overflow(mFeedbackDataOffset, slice, &offset))
        offset = std::numeric_limits<uint64_t>::max();
    mCurrentDataOffset = offset;
    // The kept samples belong to the previous destination and would distort the minimum, maximum
    // and mean of the new one.
    mHistory.clear();
    mFeedbackStats.mMin = mFeedbackStats.mMax = mFeedbackStats.mMean = -1.0f;
    if (mAssigned)
        mSlider.repaint();
}

float WithModulationDisplay::LastSampleOfBlock(int inFeedbackId)
{
    // Reads the block directly and leaves mHistory alone. The result -1 means that no sample could
    // be read, so a real sample of exactly -1 counts as none.
    const ParamDataView data = mSlider.GetParameterController(inFeedbackId)->GetData();
    std::vector<float> samples;
    ReadSamples(data.mData, data.mSize, mCurrentDataOffset, mFeedbackDataSize, mFeedbackDataType, samples);
    return samples.empty() ? -1.0f : samples.back();
}

void WithModulationDisplay::Paint(juce::Graphics& g)
{
    const juce::Colour none(kTransparentWhite);
    if (mFeedbackParamIdx != -1 && mAssigned)
    {
        const int feedback = mSlider.GetParamIdFromIdx(mFeedbackParamIdx);
        // The statistics are drawn once there are some. After a reset, the branch below bridges
        // the gap with a single value until the next update has filled the history.
        if (mFeedbackHistorySize != 0 && mFeedbackStats.mMean != -1.0f)
        {
            const FeedbackStats& s = mFeedbackStats;
            mSlider.DrawModulatedValue(g, {s.mMin, s.mMax, s.mMean, s.mMinPosition, s.mMaxPosition}, mFeedbackColour,
                                       none, feedback);
        }
        else
        {
            float value = -1.0f;
            // A missing sample becomes NaN and not -1, because reversing would turn -1 into a
            // drawable 2. NaN stays NaN and is stopped by the isfinite test.
            if (mFeedbackHistorySize == 0)
                value = Mirrored(mSlider, feedback);
            else if ((value = LastSampleOfBlock(feedback)) == -1.0f)
                value = std::numeric_limits<float>::quiet_NaN();
            if (mFeedbackReverse)
                value = 1.0f - value;
            if (std::isfinite(value))
                mSlider.DrawSecondaryValue(g, value, mFeedbackColour, none, feedback);
        }
    }
    if (!mModulationEditMode)
        return;
    const float amount = GetAmount();
    // From here on the amount differs from 0 or the empty amount is to be shown.
    if (amount == 0.0f && !mShowEmptyAmount)
        return;
    const int amountId = mSlider.GetParamIdFromIdx(mModAmountParamIdx);
    bool activated = true;
    if (mModActivatedParamIdx != -1)
        activated = Mirrored(mSlider, mSlider.GetParamIdFromIdx(mModActivatedParamIdx)) > 0.5f;
    // The choice goes by priority: inactive first, then hover, then the normal colour. The "no
    // amount" colour is therefore left for an activated amount of 0, and a hover colour with alpha
    // 0 switches hovering off.
    juce::Colour colour = mModNoAmountColour;
    if (!activated)
        colour = mModInactiveColour;
    else if (mModHoverColour.getAlpha() != 0 && mSlider.IsValueDraggable())
        colour = mModHoverColour;
    else if (amount != 0.0f)
        colour = mModColour;
    // The range starts at the main value and has a signed length: an amount of 0.8 with a
    // multiplier of 0.5 covers 0.4 upwards, and a negative amount goes down.
    mSlider.DrawValueRange(g, Mirrored(mSlider, -1), amount * mModRangeMultiplier, colour, RingColour(mSlider, amountId),
                           mAmountBipolar);
}

bool WithModulationDisplay::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    // The press chooses the target for its whole gesture: a modifier changed mid-drag never moves
    // the drag (or the release) to a parameter whose edit gesture was not opened.
    const int pressChoice = mPressChoice;
    // The reset comes before the edit-mode test, so a choice made before the mode was left does
    // not survive the next press or release.
    if (inKind == ISlider::kMouseDownHook || inKind == ISlider::kMouseUpHook)
        mPressChoice = -1;
    if (!mModulationEditMode)
        return false;
    const int held = inEvent.mods.getRawFlags();
    // True when each bit of the mask is held, so extra modifiers do no harm and a mask of 0 fits
    // every event.
    const auto allHeld = [held](int inMask) { return (inMask & ~held) == 0; };
    // When both masks fit, the one with more bits wins and a tie goes to the base value. With
    // Shift for the amount and Shift plus Ctrl for the base, holding both keys selects the base.
    bool selectsAmount = allHeld(mModAmountClick) &&
                         !(allHeld(mModBaseClick) && __builtin_popcount(static_cast<unsigned>(mModBaseClick)) >=
                                                         __builtin_popcount(static_cast<unsigned>(mModAmountClick)));
    const bool inGesture = inKind == ISlider::kMouseDragHook || inKind == ISlider::kMouseUpHook ||
                           inKind == ISlider::kDoubleClickHook;
    // Without a stored choice, for instance when edit mode began after the press, the modifiers
    // held now decide.
    if (inGesture && pressChoice != -1)
        selectsAmount = pressChoice == 1;
    if (inKind == ISlider::kMouseDownHook)
        mPressChoice = selectsAmount ? 1 : 0;
    if (!selectsAmount)
        return false;
    const int amount = mSlider.GetParamIdFromIdx(mModAmountParamIdx);
    if (amount != -1)
        ioParamId = amount;
    return false;
}

float WithModulationDisplay::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    if (!mModulationEditMode || inParamId != mSlider.GetParamIdFromIdx(mModAmountParamIdx))
        return ISlider::kBuiltInSensitivity;
    if (HoldsFineModifier(inEvent))
        return mModReverse ? -ISlider::kBuiltInSensitivity : ISlider::kBuiltInSensitivity;
    // GetAmount negates the value under mModReverse, so the sign is flipped here too. The shown
    // amount then follows the mouse in the same direction as without reversing.
    return mModReverse ? -0.0026666666f : 0.0026666666f;
}

// Adds sticky points to an amount drag. Here s is the amount parameter at the start, d its change,
// h the main value and z the width of the dead zone. The drag is held where the amount is 0 and
// where the modulated range meets the bottom or top of the travel. The second result asks for a
// new anchor once such a point has been passed or left.
DraggedValue ModulationDisplayBase::FilterAmountDrag(float s, float d, float h, float z)
{
    float v = s + d;
    bool reanchor = false;
    bool centre = true;
    if (s > 0.5f && v <= 0.5f)
    {
        // With s 0.6 and z 0.05, a change of -0.12 reaches 0.48 and is held at 0.5. A change of
        // -0.2 reaches 0.4, comes out as 0.45 and asks for a new anchor, being below 0.49.
        v = std::min(v + z, 0.5f);
        reanchor = v < 0.49f;
    }
    else if (s < 0.5f && v >= 0.5f)
    {
        v = std::max(v - z, 0.5f);
        reanchor = v > 0.51f;
    }
    else if (s == 0.5f)
    {
        // Leaving the centre is not held back; the new anchor is asked for once the change exceeds
        // 0.01.
        reanchor = std::fabs(d) > 0.01f;
    }
    else
        centre = false;
    // With h near 0 or 1, one of the end points falls almost on the centre: h 0 puts the lower one
    // at exactly 0.5. Returning here avoids applying the dead zone twice for the same spot.
    if (centre && (h < 0.02f || h > 0.98f))
        return {v, reanchor};
    // The range ends at h plus the amount 2v - 1, so 2v + h below 1 means an end below 0 and above
    // 2 an end above 1. For h 0.3 these limits are at v 0.35 and 0.85.
    const float e0 = (s + s) + h;
    const float e1 = (v + v) + h;
    const bool lowBefore = e0 < 1.0f;
    const bool highBefore = e0 > 2.0f;
    bool lowAfter = e1 < 1.0f;
    bool highAfter = e1 > 2.0f;
    if (lowAfter && !lowBefore)
    {
        // With h 0.3, z 0.05 and s 0.4, a change of -0.08 is held at 0.35. A change of -0.12 gives
        // 0.33, which counts as past the limit.
        v = std::min((1.0f - h) * 0.5f, v + z);
        // The side is judged again after the hold, with a margin of 0.02 on 2v + h. A value
        // resting on the limit thus still counts as being on its old side and causes no new
        // anchor. The other three branches use the same margin.
        lowAfter = (v + v) - 0.98f + h < 0.0f;
    }
    else if (!lowAfter && lowBefore)
    {
        v = std::max(v - z, (1.0f - h) * 0.5f);
        lowAfter = ((v + h) - 0.01f) + v < 1.01f;
    }
    else if (highAfter && !highBefore)
    {
        v = std::max(1.0f - h * 0.5f, v - z);
        highAfter = ((h + v) - 0.01f) + v > 2.01f;
    }
    else if (!highAfter && highBefore)
    {
        v = std::min(1.0f - h * 0.5f, v + z);
        highAfter = (v + v) - 0.98f + h > 1.0f;
    }
    reanchor = reanchor || lowBefore != lowAfter || highBefore != highAfter;
    return {v, reanchor};
}

DraggedValue WithModulationDisplay::FilterDraggedValue(float inBase, float inChange, int inParamId)
{
    // Other parameters, and a dead zone of 0, get a default DraggedValue with no filtering done
    // here.
    if (inParamId != mSlider.GetParamIdFromIdx(mModAmountParamIdx) || mModDeadZone == 0.0f)
        return {};
    return FilterAmountDrag(inBase, inChange, Mirrored(mSlider, -1), mModDeadZone);
}

void WithModulationDisplay::FillTooltip(std::vector<ParamTooltipEntry>& ioEntries)
{
    if (!mModulationEditMode)
        return;
    const int amount = mSlider.GetParamIdFromIdx(mModAmountParamIdx);
    IParameterController* controller = mSlider.GetParameterController(amount);
    std::string text = controller->GetValueString();
    // The parameter's own text does not know about the reversal, so its sign is flipped by hand:
    // "-12 %" becomes "12 %" and "12 %" becomes "-12 %". Text that does not start with a number
    // above 0 stays as it is, so "0" never turns into "-0".
    if (mModReverse && !text.empty())
    {
        if (text.front() == '-')
            text.erase(0, 1);
        else if (std::strtod(text.c_str(), nullptr) > 0.0)
            text.insert(0, "-");
    }
    ioEntries.push_back({amount, controller->GetDisplayName(), text, mModColour.getARGB(), false});
}

// ---- Magnetism ----

const MagnetismBase::Zone* MagnetismBase::FindZone(float x) const
{
    // Finds the zone for a value, not for a travel position. The first pass wants a real hit: the
    // start of a zone belongs to it, the end does not, and a zone with a single value fits only
    // that value.
    for (const Zone& zone : mZones)
        if (x == zone.mValFrom || (zone.mValFrom < x && x < zone.mValTo))
            return &zone;
    // Otherwise the nearest zone is taken. With zones holding 0 to 0.4 and 0.6 to 1, the value
    // 0.45 goes to the lower one, and so does a tie. This counts on values rising in the sorted
    // order; null comes back only for an empty list.
    const Zone* below = nullptr;
    for (const Zone& zone : mZones)
    {
        if (zone.mValFrom < x)
            below = &zone;
        else if (!below || std::fabs(x - zone.mValFrom) < std::fabs(x - below->mValTo))
            return &zone;
    }
    return below;
}

DraggedValue MagnetismBase::MapThroughZones(float v, float d, bool inValueWrap) const
{
    const Zone* anchor = FindZone(v);
    float p = v;
    if (anchor)
    {
        const Zone& r = *anchor;
        // The cases keep the divisions valid: a zone without length has one position, and a zone
        // with a single value has no slope to invert, so a position must be chosen for it.
        if (r.mFrom == r.mTo)
            p = r.mFrom;
        else if (r.mValFrom != r.mValTo)
            p = (v - r.mValFrom) / (r.mValTo - r.mValFrom) * (r.mTo - r.mFrom) + r.mFrom;
        else if ((mDragAtStart || mDragLeavingStart) && r.mSkipAtDragStart)
            p = d > 0.0f ? r.mTo : r.mFrom;
        else
            p = (r.mTo + r.mFrom) * 0.5f;
    }
    p += d;
    // The travel wraps at the end of the last zone; a last zone ending at 0 or below gives no
    // travel to wrap in, so the position stays as it is.
    if (inValueWrap && !mZones.empty() && mZones.back().mTo > 0.0f && std::isfinite(p))
    {
        const float end = mZones.back().mTo;
        // With an end of 1, position 1.2 becomes 0.2. fmod keeps the sign, so -0.3 stays negative
        // and becomes 0.7 by adding the end.
        p = std::fmod(p, end);
        if (!(p >= 0.0f))
            p += end;
    }
    // A position that lies in no zone is returned as the value itself.
    float value = p;
    for (const Zone& z : mZones)
        if (p == z.mFrom || (z.mFrom < p && p < z.mTo))
        {
            if (z.mFrom == z.mTo || z.mValFrom == z.mValTo)
                value = z.mValFrom;
            else
                value = (p - z.mFrom) / (z.mTo - z.mFrom) * (z.mValTo - z.mValFrom) + z.mValFrom;
            break;
        }
    // The new anchor is asked for only on the one drag event that leaves the start value of a zone
    // marked for skipping.
    const bool reanchor = anchor && anchor->mSkipAtDragStart && mDragLeavingStart;
    return {value, reanchor};
}

void WithMagnetism::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                         const ParametersAttributes&)
{
    mComponentName = inComponentName;
    XmlNode* style = StyleOf(inElement, ioContext);
    // The zone tooltips decide when the standard tooltip shows.
    if (auto* composition = dynamic_cast<SliderComposition*>(&mSlider))
        composition->mShowStandardTooltip = false;
    const auto parse = [&](XmlNode* inZone) { ParseZone(inZone, inComponentName, ioContext); };
    // Zones in the element and zones in its style add up; neither set replaces the other.
    UIBuilderUtils::BuildExpandedChildren(inElement, ioContext, "zone", parse, UIBuilderUtils::kExpandNumericConstants);
    if (style)
        UIBuilderUtils::BuildExpandedChildren(style, ioContext, "zone", parse, UIBuilderUtils::kExpandNumericConstants);
    // FindZone walks the zones in this order and MapThroughZones takes the last one as the end of
    // the travel, so both depend on the sorting.
    std::sort(mZones.begin(), mZones.end(), [](const Zone& a, const Zone& b) {
        return a.mFrom < b.mFrom || (a.mFrom == b.mFrom && a.mTo < b.mTo);
    });
    if (mZones.empty())
        ThrowSliderFeatureError(inComponentName, "WithMagnetism: need at least one <zone>.", __LINE__);
}

void WithMagnetism::ParseZone(XmlNode* inZone, const std::string& inComponentName, UIBuilderContext& ioContext)
{
    const std::string context = "zone (" + inComponentName + ")";
    const auto required = [&](const char* inName) {
        return static_cast<float>(UIBuilderUtils::GetRequiredBoundedDoubleAttribute(inName, inZone, nullptr, ioContext,
                                                                                     context, kLargestFloat));
    };
    Zone zone;
    zone.mFrom = required("from");
    zone.mTo = required("to");
    // The value -100 marks an absent "val", in which case both "val-from" and "val-to" must be
    // given. A zone written with -100 is treated as having none.
    const float single =
        static_cast<float>(UIBuilderUtils::GetBoundedDoubleAttribute("val", inZone, nullptr, -100.0, ioContext, kLargestFloat));
    if (single != -100.0f)
        zone.mValFrom = zone.mValTo = single;
    else
    {
        zone.mValFrom = required("val-from");
        zone.mValTo = required("val-to");
    }
    if (const auto* skip = inZone->first_attribute("skip-at-drag-start"))
        zone.mSkipAtDragStart =
            xml_tools::GetBoolAttributeWithConstants(skip, "skip-at-drag-start", ioContext.mNumericConstants);
    // A zone of a single position has nowhere to spread a range of values.
    if (zone.mFrom == zone.mTo && zone.mValFrom != zone.mValTo)
        ThrowSliderFeatureError(inComponentName, "WithMagnetism: punctual zone can't have a val-from and a val-to",
                                __LINE__);
    if (zone.mFrom > zone.mTo)
        ThrowSliderFeatureError(inComponentName, "WithMagnetism: zone attribute 'to' must be greater than attribute 'from'.",
                                __LINE__);
    if (zone.mSkipAtDragStart && zone.mValFrom != zone.mValTo)
        ThrowSliderFeatureError(inComponentName,
                                "WithMagnetism: skip-at-drag-start is only for zones with a single 'val'.", __LINE__);
    if (const auto* tooltip = inZone->first_attribute("tooltip"))
        zone.mTooltip = ::ApplyStringConstants(std::string(tooltip->value(), tooltip->value_size()),
                                                        ioContext.mStringConstants);
    mZones.push_back(std::move(zone));
}

// Tracks where the drag stands relative to its start, for MapThroughZones. Pressed at 0.5, the
// drag counts as being at the start while the value stays 0.5; the first event that sees another
// value marks it as leaving, and the event after that clears the mark.
bool WithMagnetism::HandleMouse(int inKind, const juce::MouseEvent&, int& ioParamId)
{
    const int painted = PaintedId(mSlider);
    if (ioParamId != painted)
    {
        // The event is meant for another parameter, so the stored start value is invalidated.
        mDragStartValue = -1.0f;
        return false;
    }
    float x = mSlider.GetParameterController(painted)->GetValue();
    if (mSlider.mReverse)
        x = 1.0f - x;
    if (inKind == ISlider::kMouseDownHook)
    {
        mDragStartValue = x;
        mDragAtStart = true;
        mDragLeavingStart = false;
    }
    else if (inKind == ISlider::kMouseDragHook)
    {
        const bool wasAtStart = mDragAtStart;
        mDragAtStart = wasAtStart && x == mDragStartValue;
        mDragLeavingStart = wasAtStart && !mDragAtStart;
    }
    return false;
}

DraggedValue WithMagnetism::FilterDraggedValue(float inBase, float inChange, int inParamId)
{
    // The zones describe only the painted parameter; a drag of another one gets a default result.
    if (inParamId != PaintedId(mSlider))
        return {};
    return MapThroughZones(inBase, inChange, mSlider.mValueWrap);
}

// Replaces each {expression} or {expression:precision} in the text by its evaluated number: in
// "{nval*100:1} %" the expression is nval*100 and the precision 1. On failure it returns false and
// leaves outText untouched. An opening brace without a closing one ends the search and stays in
// the text.
bool WithMagnetism::ExpandZoneTooltip(const std::string& inText, const std::map<std::string, double>& inVariables,
                                      std::string& outText)
{
    std::string text = inText;
    const auto npos = std::string::npos;
    std::size_t open = text.find('{');
    while (open != npos)
    {
        const std::size_t close = text.find('}', open);
        if (close == npos)
            break;
        const std::size_t colon = text.find(':', open);
        // A colon behind the closing brace belongs to the text that follows, not to this
        // placeholder.
        const bool hasPrecision = colon != npos && colon < close;
        int precision = -1;
        if (hasPrecision)
        {
            // Blanks and a sign, then digits; anything else is a failed placeholder.
            const std::string digits = text.substr(colon + 1, close - colon - 1);
            const char* begin = digits.c_str();
            char* end = nullptr;
            // strtol sets errno only on failure, so an older error has to be cleared first. The
            // limits are tested as well because long can be wider than int.
            errno = 0;
            const long read = std::strtol(begin, &end, 10);
            if (end == begin || errno == ERANGE || read < std::numeric_limits<int32_t>::min() ||
                read > std::numeric_limits<int32_t>::max())
                return false;
            precision = static_cast<int>(read);
        }
        const std::string expression = text.substr(open + 1, (hasPrecision ? colon : close) - open - 1);
        double result = 0.0;
        try
        {
            result = ArithmeticExpression::evaluate(expression, inVariables);
        }
        catch (const std::exception&)
        {
            return false;
        }
        const std::string number = WrapperLib::ValueToStringWithPrecision(static_cast<float>(result), precision);
        text.replace(open, close - open + 1, number);
        // The search goes on behind the inserted number, so the result is not itself scanned for
        // placeholders.
        open = text.find('{', open + number.size());
    }
    outText = std::move(text);
    return true;
}

void WithMagnetism::FillTooltip(std::vector<ParamTooltipEntry>& ioEntries)
{
    float x = mSlider.GetParameterController(-1)->GetValue();
    if (mSlider.mReverse)
        x = 1.0f - x;
    const Zone* zone = FindZone(x);
    if (!zone || zone->mTooltip.empty())
    {
        // The standard tooltip replaces the list: it holds the standard line already when the
        // composition starts from it ("show-standard-tooltip"), and a line added by an earlier
        // feature goes with it.
        mSlider.ISlider::FillTooltip(ioEntries);
        return;
    }
    // zval is how far the value has come through its zone: 0.3 in a zone from 0.2 to 0.6 gives
    // 0.25. A zone with a single value would divide by 0 and gets 1. As FindZone may return the
    // nearest zone, the result can lie outside 0 to 1.
    const double zval = zone->mValFrom != zone->mValTo
                            ? static_cast<double>((x - zone->mValFrom) / (zone->mValTo - zone->mValFrom))
                            : 1.0;
    const std::map<std::string, double> variables{
        {"nval", static_cast<double>(x)},
        {"zval", zval},
        {"mval", static_cast<double>(mSlider.GetDisplayedValue())},
    };
    std::string text;
    if (!ExpandZoneTooltip(zone->mTooltip, variables, text))
    {
        // Logged once per text: the tooltip manager asks on every tick.
        if (mLoggedFailures.insert(zone->mTooltip).second)
            NLOG("gui", kLogError, mComponentName, "Failed to evaluate expression ", zone->mTooltip);
        return;
    }
    ioEntries.push_back({PaintedId(mSlider), mSlider.GetTooltipName(-1), text, kTransparentWhite, false});
}

} // namespace Norvane::JuceNorvaneLib

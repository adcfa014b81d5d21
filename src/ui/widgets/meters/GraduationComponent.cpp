/*
 * Builds a ruler from XML attributes, works out where its ticks fall and draws them with their
 * labels. Create settles the mapping, step and style and rejects contradictory or excessive input;
 * ComputeTicks turns these into a list of pixel positions and label values; Paint only walks that
 * list. The positions depend on the component's size, so the list is rebuilt after loading and
 * whenever the relative bounds are updated. The size recorded after loading is the reference from
 * which Scale stretches padding, font and the tick marks of vertical rulers.
 */
#include "widgets/meters/GraduationComponent.h"

#include "CException.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/ValueText.h"
#include "math/mapping/PotardMappingUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using namespace DeclarativeUI::UIBuilderUtils;
using Norvane::MappingTools::Mapping;

namespace {
constexpr const char* kGraduationLocation = "jucenorvanelib/src/widgets/GraduationComponent";
} // namespace

// Leaves the tick list empty and the reference size at 0, so until ComputeTicks has run, painting
// gives the background alone.
GraduationComponent::GraduationComponent(const std::string& inName, int32_t inPadding, const Mapping& inMapping,
                                         float inStep, int32_t inStyle, float inFactor, int32_t inMinDistance,
                                         bool inDrawText)
    : SmartComponent(inName)
    , mPadding(inPadding)
    , mMapping(inMapping)
    , mStep(inStep)
    , mStyle(inStyle)
    , mFactor(inFactor)
    , mMinDistance(inMinDistance)
    , mDrawText(inDrawText)
{
}

GraduationComponent* GraduationComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                 UIBuilderContext& ioContext)
{
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    const int32_t padding = GetIntAttributeBounded("padding", inNode, style, int32_t(0), ioContext);

    Mapping mapping;
    const XmlAttribute* param = GetAttribute("param", inNode, style);
    const bool ownMapping = GetAttribute("mapping-type", inNode, style) || GetAttribute("mapping-min", inNode, style) ||
                            GetAttribute("mapping-max", inNode, style);
    // Both sources would fill the same mapping, so giving both is an error. With neither, the
    // default-constructed Mapping stays.
    if (param && ownMapping)
        throw CException("Graduation component " + inName + ": can't define mapping-type, mapping-min or mapping-max "
                         "if param is defined.",
                         kGraduationLocation, __LINE__);
    if (param)
    {
        bool internal = GetOptionalDoubleAttribute("internal", inNode, style, ioContext).second > 0.0;
        const std::string name = ApplyStringConstants(param->value(), ioContext.mStringConstants);
        // Without a name lookup the id is -1; without a generator or a returned controller the
        // default Mapping stays in place.
        const int32_t id = ioContext.mParamNameToId ? ioContext.mParamNameToId(inName, name, internal) : -1;
        if (ioContext.mGenerator)
        {
            // A temporary controller, only to copy the parameter's mapping.
            if (std::unique_ptr<IParameterController> controller =
                    ioContext.mGenerator->CreateParameterController(id, nullptr, nullptr))
                mapping = controller->GetMapping();
        }
    }
    else if (ownMapping)
    {
        const std::string kind = GetStringAttribute("mapping-type", inNode, style, std::string("linear"),
                                                    ioContext.mStringConstants);
        const float min =
            static_cast<float>(GetNumberInRange("mapping-min", inNode, style, 0.0, ioContext, -kMaxMagnitude, kMaxMagnitude));
        const float max =
            static_cast<float>(GetNumberInRange("mapping-max", inNode, style, 1.0, ioContext, -kMaxMagnitude, kMaxMagnitude));
        mapping = Mapping(min, max, Norvane::MappingTools::GetPotardMapping(kind), false, -1, -1);
    }
    // Presence is tested first so that the -1 default can't overwrite the precision copied from a
    // parameter. When given, the attribute wins over either mapping source.
    if (GetAttribute("mapping-precision", inNode, style))
    {
        const int32_t precision = GetIntAttributeBounded("mapping-precision", inNode, style, int32_t(-1), ioContext);
        mapping.mPrecision = precision;
        mapping.mPrecisionFinetune = precision;
    }

    const float step =
        static_cast<float>(GetNumberInRange("graduation-step", inNode, style, 0.1, ioContext, -kMaxMagnitude, kMaxMagnitude));
    // The scale is drawn tick by tick: a step that makes more ticks than a loop may run is refused.
    const double range = std::fabs(static_cast<double>(mapping.NormalizedToPlain(1.0f)) -
                                   static_cast<double>(mapping.NormalizedToPlain(0.0f)));
    // A zero step skips the division; ComputeTicks later treats it as a scale with ends only. The
    // magnitude counts, so a negative step meets the same limit. A range of 0 to 1 with step 0.1
    // gives about 10 ticks.
    if (step != 0.0f && range / std::fabs(step) > kMaxLoopSteps)
        throw CException("attribute graduation-step=\"" + std::to_string(step) + "\" gives more than " +
                             std::to_string(static_cast<int>(kMaxLoopSteps)) + " ticks over the range " +
                             std::to_string(range),
                         kGraduationLocation, __LINE__);
    const int32_t minDistance = GetIntAttributeBounded("min-distance", inNode, style, int32_t(15), ioContext);
    const float factor = static_cast<float>(GetBoundedDoubleAttribute("factor", inNode, style, 1.0, ioContext));
    const std::string styleText =
        GetStringAttribute("style", inNode, style, std::string("bottom-to-top"), ioContext.mStringConstants);
    // The order must match the Style enum, because the index found here is stored as mStyle:
    // "left-to-right" is at index 2, which is kLeftToRight.
    static const char* const kStyles[] = {"bottom-to-top", "top-to-bottom", "left-to-right", "right-to-left"};
    const auto found = std::find(std::begin(kStyles), std::end(kStyles), styleText);
    if (found == std::end(kStyles))
        throw CException("Graduation component " + inName + ": unknown style '" + styleText + "'.", kGraduationLocation,
                         __LINE__);
    bool drawText = true;
    // The text is read as an integer, so "1" shows the labels, while "0" or a word such as "true"
    // (atoi gives 0) hides them.
    if (const XmlAttribute* text = GetAttribute("draw-text", inNode, style))
        drawText = std::atoi(ApplyStringConstants(text->value(), ioContext.mStringConstants).c_str()) > 0;

    return new GraduationComponent(inName, padding, mapping, step, static_cast<int32_t>(found - std::begin(kStyles)),
                                   factor, minDistance, drawText);
}

// On the first call the reference size is still 0, so Scale gives 1 and the padding counts in
// plain pixels. The size stored afterwards is what later sizes are measured against.
void GraduationComponent::UpdateAfterChildrenLoading()
{
    ComputeTicks();
    mReferenceHeight = getHeight();
    mReferenceWidth = getWidth();
}

// Tick positions are in pixels and go stale when the size changes. The reference size is left
// alone here, so Scale can move away from 1.
void GraduationComponent::UpdateRelativeChildBounds()
{
    ComputeTicks();
}

float GraduationComponent::Scale() const
{
    const int32_t reference = IsVertical() ? mReferenceHeight : mReferenceWidth;
    // Either reference being 0 gives 1, which also avoids a division by zero. A current length of
    // 0 falls back to 1 below. With a reference height of 200, a vertical ruler now 300 high
    // scales by 1.5.
    if (mReferenceHeight == 0 || mReferenceWidth == 0)
        return 1.0f;
    const float s = static_cast<float>(IsVertical() ? getHeight() : getWidth()) / static_cast<float>(reference);
    return s == 0.0f || !std::isfinite(s) ? 1.0f : s;
}

void GraduationComponent::ComputeTicks()
{
    mTicks.clear();
    const bool increasing = mStyle == kTopToBottom || mStyle == kLeftToRight;
    const float length = static_cast<float>(IsVertical() ? getHeight() : getWidth());
    const float s = Scale();
    // Padding is taken off both ends. Bottom-to-top with length 100, padding 10 and scale 1 gives
    // span 80 and start 90, so normalized 0 lies at pixel 90 and normalized 1 at pixel 10.
    const float span = length - 2.0f * static_cast<float>(mPadding) * s;
    const float start = static_cast<float>(mPadding) * s + (increasing ? 0.0f : span);
    const float direction = increasing ? 1.0f : -1.0f;
    auto positionOf = [&](float inPlain) { return start + direction * mMapping.PlainToNormalized(inPlain) * span; };

    const float a = mMapping.NormalizedToPlain(0.0f);
    const float b = mMapping.NormalizedToPlain(1.0f);
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // The mapping may run downwards, so the step takes the sign that leads from a to b: from 10 to
    // 0 with step 2 it becomes -2.
    float step = b < a ? -mStep : mStep;
    mTicks.push_back({start, a * mFactor});

    // A step of zero, or one that does not head for the far end, would never leave the range:
    // such a scale has its two ends only.
    const bool stepReachesEnd = std::isfinite(step) && (b > a ? step > 0.0f : step < 0.0f);
    float t = b;
    if (stepReachesEnd)
    {
        // Each tick is computed from its index, never by adding steps to a float that may stop
        // changing; the count is bounded whatever the mapping became after the build.
        const double first = std::trunc(static_cast<double>(a) / step) * step;
        // Truncation goes towards zero, so the first multiple may lie before the range or on its
        // start, and is then skipped. From 0.25 upwards with step 0.1 it is 0.2, so ticks begin at
        // 0.3; from -0.25 it is -0.2, already inside, so index 0 is kept.
        int64_t index = mMapping.PlainToNormalized(static_cast<float>(first)) > 0.0f ? 0 : 1;
        t = static_cast<float>(first + static_cast<double>(index) * step);
        while (lo < t && t < hi && index <= static_cast<int64_t>(kMaxLoopSteps))
        {
            // The distance is in unscaled pixels and measured from the last tick kept, not the
            // last one tried, so a larger component can show more ticks.
            const float position = positionOf(t);
            if (std::fabs(mTicks.back().mPosition - position) > static_cast<float>(mMinDistance))
                mTicks.push_back({position, t * mFactor});
            ++index;
            t = static_cast<float>(first + static_cast<double>(index) * step);
        }
        // When the cap ends the loop, t is still inside the range; without this reset the end
        // label would sit at an inner position.
        if (index > static_cast<int64_t>(kMaxLoopSteps))
            t = b;
    }
    const float end = positionOf(t);
    // The end tick takes precedence over a close inner one: with a minimum of 15, an inner tick at
    // 20 gives way to an end at 10. The size check protects the start tick.
    if (mTicks.size() > 1 && std::fabs(mTicks.back().mPosition - end) < static_cast<float>(mMinDistance))
        mTicks.pop_back();
    mTicks.push_back({end, b * mFactor});
}

void GraduationComponent::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void GraduationComponent::Paint(juce::Graphics& g)
{
    PaintBackground(g);
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    const float s = Scale();
    // A local copy is scaled, so repeated paints don't compound the factor.
    juce::Font font = GetEffectiveFont();
    font.setHeight(font.getHeight() * s);
    g.setFont(font);
    g.setColour(mTextColour);
    const juce::Justification justification(mJustification);
    auto label = [&](const Tick& inTick) {
        return juce::String(WrapperLib::ValueToStringWithPrecision(inTick.mLabel, mMapping.mPrecision));
    };

    if (IsVertical())
    {
        // Tick length, 8 pixels at scale 1. At 1.5 it is 12, and left-justified text starts at 18,
        // leaving a gap of half a tick.
        const int32_t k = static_cast<int32_t>(8.0f * s);
        const float f = font.getHeight();
        // Justification also picks the edge: left or right puts ticks on that side only, and
        // anything else draws them on both sides with the text across the full width. Left wins if
        // both flags are set.
        const bool left = justification.testFlags(juce::Justification::left);
        const bool right = !left && justification.testFlags(juce::Justification::right);
        const int32_t textX = left ? static_cast<int32_t>(1.5f * static_cast<float>(k)) : 0;
        const int32_t textW = left || right ? static_cast<int32_t>(static_cast<float>(width) - 1.5f * static_cast<float>(k))
                                            : width;
        for (const Tick& tick : mTicks)
        {
            const float p = tick.mPosition;
            if (!right)
                g.fillRect(juce::Rectangle<float>(0.0f, p, static_cast<float>(k), 1.0f));
            if (!left)
                g.fillRect(juce::Rectangle<float>(static_cast<float>(width - k), p, static_cast<float>(k), 1.0f));
            if (mDrawText)
            {
                // Centres the text row on the tick: font height 15 at position 90 starts at 90 - 7
                // = 83.
                const int32_t y = static_cast<int32_t>(p - std::trunc(f * 0.5f));
                g.drawText(label(tick), textX, y, textW, static_cast<int32_t>(f), justification, false);
            }
        }
        return;
    }
    for (const Tick& tick : mTicks)
    {
        const float p = tick.mPosition;
        g.fillRect(juce::Rectangle<float>(p, 0.0f, 1.0f, 2.0f));
        if (mDrawText)
        {
            const juce::String text = label(tick);
            // Rounded up so the box is not narrower than the text. Width 25 at position 100 starts
            // at 100 - 12 = 88.
            const int32_t w = static_cast<int32_t>(std::ceil(font.getStringWidthFloat(text)));
            g.drawText(text, static_cast<int32_t>(p - static_cast<float>(w / 2)), 0, w, height, justification, false);
        }
    }
}

} // namespace Norvane::JuceNorvaneLib

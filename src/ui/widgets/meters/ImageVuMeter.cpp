/*
 * Connects the base meter's level and peak to a MeterImages object that loads and draws the
 * pictures. Level and peak changes are turned into cached strip frames when there is more than one
 * image, and Paint hands over both the raw values and the frames.
 */
#include "widgets/meters/ImageVuMeter.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include <cmath>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

void ImageVuMeter::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    IVuMeter::InitFromXml(inNode, ioContext);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    // Keeps both counts within int32_t, so the narrowing casts below preserve the value.
    constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
    const auto count = static_cast<int32_t>(GetIntAttributeBounded("image-nb", inNode, style, uint64_t{0}, ioContext, kMax));
    const std::string fg = GetStringAttribute("fg-image", inNode, style, std::string(), ioContext.mStringConstants);
    const auto overlap =
        static_cast<int32_t>(GetIntAttributeBounded("peak-image-overlap", inNode, style, uint64_t{0}, ioContext, kMax));
    const std::string peak = GetStringAttribute("peak-image", inNode, style, std::string(), ioContext.mStringConstants);
    LoadImages(fg, count, peak, overlap);
    // An image meter shows its peak with a hold alone: the strip or the peak image sizes it.
    mPeakShown = mPeakHoldSteps > 0;
}

// Passes on mVertical as it is now, so the orientation has to be set before this call.
void ImageVuMeter::LoadImages(const std::string& inFgPath, int32_t inCount, const std::string& inPeakPath,
                              int32_t inOverlap)
{
    mImages.LoadImages(*this, inFgPath, inCount, inPeakPath, inOverlap, mVertical);
}

bool ImageVuMeter::NeedsRepaint(float inOld, float inNew, bool /*inIsPeak*/)
{
    // A strip changes only when the value crosses into another step, so smaller moves cost no
    // repaint. Otherwise a tiny threshold applies: 0.5 to 0.500005 is ignored, 0.5 to 0.50002
    // repaints. Level and peak follow the same rule.
    const int32_t count = mImages.mCount;
    if (count > 1)
        return MeterImages::StepOf(count, inNew) != MeterImages::StepOf(count, inOld);
    return std::abs(inNew - inOld) > 0.00001f;
}

void ImageVuMeter::OnLevelChanged()
{
    // mLevel must already hold the new value. Without a strip, mFrame keeps its initial 1.
    if (mImages.mCount > 1)
        mFrame = mImages.LevelFrameOf(mLevel);
}

void ImageVuMeter::OnPeakChanged()
{
    if (mImages.mCount > 1)
        mPeakFrame = mImages.PeakFrameOf(mPeak);
}

void ImageVuMeter::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void ImageVuMeter::Paint(juce::Graphics& g)
{
    // The braced values are matched by position, so their order matters.
    mImages.Paint(*this, g, {mLevel, mPeak, mFrame, mPeakFrame, mPeakShown,
                             mVertical, mInvert, mRelativePeakCursorSize, false});
}

} // namespace Norvane::JuceNorvaneLib

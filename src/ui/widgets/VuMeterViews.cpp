/*
 * Reads a level meter's colour zones and effects from XML and paints the meter from them. Levels,
 * peaks and zone starts are positions from 0 to 1 along the bar. Paint cuts the level into
 * stretches at the zone starts and hands each to DrawSegment, which finds its pixels through
 * BarBounds and Stretch, colours them through Fill and lays the glow over them; the peak cursor
 * comes last. The base stretch must be drawn first, because that call also paints the track. Zones
 * keep their XML order, and Paint relies on their starts rising.
 */
#include "widgets/VuMeterViews.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

void SoftVuMeter::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    IVuMeter::InitFromXml(inNode, ioContext);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    mBacklight = static_cast<float>(GetBoundedDoubleAttribute("backlight", inNode, style, mBacklight, ioContext));
    mGlow = static_cast<float>(GetBoundedDoubleAttribute("glow", inNode, style, mGlow, ioContext));
    mSeparationThickness = static_cast<float>(
        GetBoundedDoubleAttribute("separation-thickness", inNode, style, mSeparationThickness, ioContext));

    // The zones of the element, else those of its style; never both.
    XmlNode* holder = inNode->first_node("optionnalcolor") ? inNode : style;
    // With neither zones of its own nor a style, the meter stays in its foreground colour
    // throughout.
    if (!holder)
        return;
    for (XmlNode* zone = holder->first_node("optionnalcolor"); zone; zone = zone->next_sibling("optionnalcolor"))
    {
        xml_tools::CheckRequiredAttribute(zone->first_attribute("color"), __FILE__, __LINE__, "color", GetName());
        const juce::Colour colour = NColour::GetColourFromAttribute(zone->first_attribute("color"), ioContext);
        const float threshold =
            static_cast<float>(GetBoundedDoubleAttribute("threshold", zone, nullptr, 0.0, ioContext));
        // Decibels become a linear gain, 10^(dB/20), before mapping: 0 dB gives 1 and -6 dB about
        // 0.5. The mapped result is what Paint compares with the level. Zones are appended
        // unsorted, so the XML must list them by rising threshold.
        mZones.push_back({MapValue(std::pow(10.0f, threshold * 0.05f)), colour});
    }
}

bool SoftVuMeter::NeedsRepaint(float inOld, float inNew, bool /*inIsPeak*/)
{
    const float height = static_cast<float>(getHeight());
    // Repaints only when the level crosses a whole pixel: at height 100, going from 0.501 to 0.509
    // stays on 50 and is skipped, while 0.509 to 0.511 moves to 51. The second test drops tiny
    // jitter around such a boundary.
    return static_cast<int>(height * inNew) != static_cast<int>(height * inOld) && std::abs(inNew - inOld) > 0.00001f;
}

void SoftVuMeter::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void SoftVuMeter::Paint(juce::Graphics& g)
{
    const float v = std::clamp(mLevel, 0.0f, 1.0f);
    const juce::Colour base = mForegroundColour;
    // The first stretch in the base colour, then the zones up to the level.
    const bool zoned = !mZones.empty() && v > mZones.front().mStart;
    // Called even at level 0, since this first call paints the track. With zones at 0.6 and 0.8, a
    // level of 0.7 draws 0 to 0.6 in the base colour, then 0.6 to 0.7 in the first zone's.
    DrawSegment(g, 0.0f, zoned ? mZones.front().mStart : v, base, true);
    if (zoned)
        for (std::size_t i = 0; i < mZones.size(); ++i)
        {
            const bool last = i + 1 == mZones.size();
            const float next = last ? v : mZones[i + 1].mStart;
            const float end = last || v <= next ? v : next;
            DrawSegment(g, mZones[i].mStart, end, mZones[i].mColour, false);
            // Exact comparison works here because end is a copy of v whenever the level lies
            // within this zone.
            if (end == v)
                break;
        }

    const float p = std::clamp(mPeak, 0.0f, 1.0f);
    // The cursor appears only strictly above the level; a level of 1 or more leaves no room for
    // it, as the peak is clamped to 1.
    if (!mPeakShown || !(p > mLevel))
        return;
    // The cursor takes the colour of the last zone starting below the peak, or the base colour if
    // there is none. Stopping at the first zone that starts higher depends on the rising order.
    juce::Colour colour = base;
    for (const Zone& zone : mZones)
    {
        if (!(zone.mStart < p))
            break;
        colour = zone.mColour;
    }
    const juce::Rectangle<int> bar = BarBounds();
    const int length = mVertical ? getHeight() : getWidth();
    // Truncated to whole pixels: a cursor thinner than one pixel becomes empty and Fill skips it.
    const int cursor = static_cast<int>(static_cast<float>(length) * mRelativePeakCursorSize);
    juce::Rectangle<int> area;
    if (mVertical)
    {
        // Pixels count from the top, so an upright meter mirrors the peak. At height 200, a peak
        // of 0.75 lands on 50, and a 4 pixel cursor centred there starts at 48.
        const float q = mInvert ? p : 1.0f - p;
        area = {bar.getX(), static_cast<int>(q * static_cast<float>(getHeight())) - cursor / 2, bar.getWidth(), cursor};
    }
    else
    {
        const float q = mInvert ? 1.0f - p : p;
        area = {static_cast<int>(q * static_cast<float>(getWidth())) - cursor / 2, bar.getY(), cursor, bar.getHeight()};
    }
    Fill(g, area, colour);
}

juce::Rectangle<int> SoftVuMeter::BarBounds() const
{
    const int w = getWidth();
    const int h = getHeight();
    if (mVertical)
    {
        // The glow is a fraction of the thickness kept free on each side: 0.25 on a width of 40
        // leaves a bar of 20, starting at 10. At 0.5 no bar is left.
        const int width = static_cast<int>((1.0f - 2.0f * mGlow) * static_cast<float>(w));
        return {(w - width) / 2, 0, width, h};
    }
    const int height = static_cast<int>((1.0f - 2.0f * mGlow) * static_cast<float>(h));
    return {0, (h - height) / 2, w, height};
}

juce::Rectangle<int> SoftVuMeter::Stretch(juce::Rectangle<int> inBar, float inFrom, float inTo, float inStartInset) const
{
    const float s = mSeparationThickness / 2.0f;
    const float length = static_cast<float>(mVertical ? getHeight() : getWidth());
    // Vertical meters grow from the bottom unless inverted; horizontal ones from the left unless inverted.
    const bool fromFarEnd = mVertical != mInvert;
    int nearEdge = 0;
    int farEdge = 0;
    if (fromFarEnd)
    {
        // Each end gives up half the separation, so two neighbours leave one full gap. On an
        // upright meter 200 high with separation 2, the stretch 0.5 to 0.75 covers 51 to 99, and
        // the next one ends at 49.
        farEdge = static_cast<int>(length * (1.0f - inTo) + s);
        nearEdge = static_cast<int>(length * (1.0f - inFrom) - inStartInset);
    }
    else
    {
        nearEdge = static_cast<int>(length * inFrom + inStartInset);
        farEdge = static_cast<int>(length * inTo - s);
    }
    // Between the two edges along the axis; empty when they cross.
    const int start = fromFarEnd ? farEdge : nearEdge;
    // A stretch shorter than its insets would have a negative extent; it becomes empty and is not
    // drawn.
    const int extent = std::max(0, (fromFarEnd ? nearEdge : farEdge) - start);
    if (mVertical)
        return {inBar.getX(), start, inBar.getWidth(), extent};
    return {start, inBar.getY(), extent, inBar.getHeight()};
}

void SoftVuMeter::Fill(juce::Graphics& g, juce::Rectangle<int> inArea, juce::Colour inColour)
{
    if (inArea.isEmpty())
        return;
    if (mBacklight > 0.0f)
    {
        const auto lighten = [this](juce::uint8 c) {
            // Divides the distance to 255, so a channel brightens without overflowing: with a
            // backlight of 1, 55 becomes 255 - 200 / 2 = 155.
            return static_cast<juce::uint8>(255 - static_cast<int>((255.0f - c) / (1.0f + mBacklight)));
        };
        const juce::Colour light = juce::Colour::fromRGBA(lighten(inColour.getRed()), lighten(inColour.getGreen()),
                                                          lighten(inColour.getBlue()), inColour.getAlpha());
        const juce::Rectangle<float> area = inArea.toFloat();
        // Across the thickness: left to right on a vertical bar, top to bottom on a horizontal one.
        juce::ColourGradient gradient = mVertical
                                            ? juce::ColourGradient(inColour, area.getX(), area.getY(), inColour,
                                                                   area.getRight(), area.getY(), false)
                                            : juce::ColourGradient(inColour, area.getX(), area.getY(), inColour,
                                                                   area.getX(), area.getBottom(), false);
        // The light colour sits halfway across, fading back to the plain colour at both edges.
        gradient.addColour(0.5, light);
        g.setGradientFill(gradient);
    }
    else
        g.setColour(inColour);
    g.fillRect(inArea);
}

void SoftVuMeter::DrawSegment(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour, bool inFirst)
{
    const juce::Rectangle<int> bar = BarBounds();
    // Only for the first stretch: filling the track again would wipe the stretches already drawn.
    if (inFirst)
    {
        g.setColour(mBgColour);
        g.fillRect(bar);
    }
    const float s = mSeparationThickness / 2.0f;
    // On a vertical meter the first stretch sits flush with the end it grows from; no neighbour
    // needs a gap there.
    const float inset = inFirst && mVertical ? 0.0f : s;
    const juce::Rectangle<int> stretch = Stretch(bar, inFrom, inTo, inset);
    Fill(g, stretch, inColour);
    if (mGlow > 0.0f && !stretch.isEmpty())
    {
        // The glow spans the component's full thickness, including the margins BarBounds leaves
        // free.
        const juce::Rectangle<float> whole = mVertical ? juce::Rectangle<int>(0, stretch.getY(), getWidth(), stretch.getHeight()).toFloat()
                                                       : juce::Rectangle<int>(stretch.getX(), 0, stretch.getWidth(), getHeight()).toFloat();
        // A fifth of the colour's own alpha, so an opaque 255 glows at 51.
        const juce::Colour glow = inColour.withAlpha(static_cast<juce::uint8>(
            std::min(255, static_cast<int>(std::lround(inColour.getAlpha() * 0.2f)))));
        juce::ColourGradient gradient = mVertical
                                            ? juce::ColourGradient(juce::Colours::transparentBlack, whole.getX(), whole.getY(),
                                                                   juce::Colours::transparentBlack, whole.getRight(),
                                                                   whole.getY(), false)
                                            : juce::ColourGradient(juce::Colours::transparentBlack, whole.getX(), whole.getY(),
                                                                   juce::Colours::transparentBlack, whole.getX(),
                                                                   whole.getBottom(), false);
        // Rises from transparent at the edge to full glow where the bar begins, stays level across
        // it and fades out symmetrically. With 0.25 on a width of 40, that is 10 pixels up, 20
        // flat and 10 down.
        gradient.addColour(mGlow, glow);
        gradient.addColour(1.0 - mGlow, glow);
        g.setGradientFill(gradient);
        g.fillRect(whole);
    }
}

} // namespace Norvane::JuceNorvaneLib

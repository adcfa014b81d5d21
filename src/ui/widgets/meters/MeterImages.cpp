/*
 * Loads and paints the pictures of a level meter with a peak marker. LoadImages comes first: it
 * sets mCount, which decides between one uncovered image and a strip of frames, and fills
 * mPeakFrames only when the peak is a strip. Paint then reads both to choose its way of drawing,
 * taking level, peak and frame numbers from the caller's State. StepOf is the shared rule that
 * turns a position into a step, from which the level's and the peak's frame numbers are derived.
 */
#include "widgets/meters/MeterImages.h"

#include "CException.h"
#include "FileTools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {

// Draws the part of inImage that inDest covers of a component of inWidth x inHeight (the image
// stretched over the whole component); the source at least one pixel wide and high.
void DrawScaledPart(juce::Graphics& g, const juce::Image& inImage, juce::Rectangle<int> inDest, int inWidth,
                    int inHeight, bool inAtLeastOnePixel)
{
    // A zero width or height would be a division by zero below.
    if (inWidth <= 0 || inHeight <= 0 || inDest.isEmpty())
        return;
    // 64-bit sizes keep the products below from overflowing int before the division.
    const int64_t iw = inImage.getWidth();
    const int64_t ih = inImage.getHeight();
    int sx = static_cast<int>(inDest.getX() * iw / inWidth);
    int sy = static_cast<int>(inDest.getY() * ih / inHeight);
    int sw = static_cast<int>(inDest.getWidth() * iw / inWidth);
    int sh = static_cast<int>(inDest.getHeight() * ih / inHeight);
    // A thin band can round to nothing: 4 of 200 pixels on an image 20 high gives 4 * 20 / 200 = 0
    // source rows. The peak asks for at least one so it stays visible; the level does not, so a
    // level that small draws nothing.
    if (inAtLeastOnePixel)
    {
        sw = std::max(sw, 1);
        sh = std::max(sh, 1);
    }
    if (sw <= 0 || sh <= 0)
        return;
    g.drawImage(inImage, inDest.getX(), inDest.getY(), inDest.getWidth(), inDest.getHeight(), sx, sy, sw, sh);
}

} // namespace

int32_t MeterImages::StepOf(int32_t inCount, float inPosition)
{
    // Without a step there is no valid range, and the clamp below needs its upper bound not to be
    // under its lower one.
    if (inCount < 1)
        return 0;
    // With 10 steps, 0.37 scales to 3.7 and gives step 3, while 1.0 scales to 10 and is caught
    // below as step 9.
    const float scaled = static_cast<float>(inCount) * inPosition;
    // Positions far past full scale (or not numbers) land on the last or the first step.
    if (!(scaled < static_cast<float>(inCount)))
        return std::isnan(scaled) ? 0 : inCount - 1;
    return std::clamp(static_cast<int32_t>(scaled), 0, inCount - 1);
}

void MeterImages::LoadImages(DeclarativeUI::SmartComponent& ioOwner, const std::string& inFgPath, int32_t inCount,
                             std::string inPeakPath, int32_t inOverlap, bool inVertical)
{
    mCount = inCount;
    if (!inFgPath.empty())
    {
        if (inCount > 1 ? !ioOwner.AddImageStrip("fg-image", inFgPath) : !ioOwner.AddImage("fg-image", inFgPath, true))
            NTHROW((inCount > 1 ? "Can't find image strip " : "Can't find image ") + inFgPath + " for vumeter " +
                   ioOwner.GetName());
    }
    // Without a peak path, a strip meter looks for a file named like the foreground with the frame
    // count added before the extension; a single-image meter uses the foreground image again.
    if (inPeakPath.empty())
        inPeakPath = inCount > 1 ? RemoveFileExtension(inFgPath) + std::to_string(inCount) + GetFileExtension(inFgPath)
                                 : inFgPath;
    if (inPeakPath.empty())
        return;
    // A plain image is tried before a strip. An empty mPeakFrames is what tells Paint to draw a
    // band of that image, so frames from an earlier load have to go.
    if (ioOwner.AddImage("peak-image", inPeakPath, true))
    {
        mPeakFrames.clear();
        return;
    }
    if (inCount <= 1 || !ioOwner.AddImageStrip("peak-image", inPeakPath))
        NTHROW("Can't find image " + inPeakPath + " for vumeter " + ioOwner.GetName());
    // Frame 1 at the far end of the axis, the last frame at its start (the top or the left).
    mPeakFrames.assign(static_cast<std::size_t>(inCount - 1), PeakFrame());
    // Three frames of 20 pixels with an overlap of 5 start at 0, 15 and 30 and end at 50; scaled
    // by 1/50 the starts are 0, 0.3 and 0.6 and each length is 0.4. The frame at index 0 is laid
    // last and gives up no overlap, as nothing follows it.
    float sum = 0.0f;
    for (int32_t i = inCount - 2; i >= 0; --i)
    {
        PeakFrame& frame = mPeakFrames[static_cast<std::size_t>(i)];
        frame.mImage = ioOwner.GetImage("peak-image", static_cast<uint32_t>(i + 1));
        frame.mStart = sum;
        frame.mLength = frame.mImage.isValid()
                            ? static_cast<float>(inVertical ? frame.mImage.getHeight() : frame.mImage.getWidth())
                            : 0.0f;
        sum += frame.mLength - (i > 0 ? static_cast<float>(inOverlap) : 0.0f);
    }
    if (sum > 0.0f)
    {
        const float scale = 1.0f / sum;
        for (PeakFrame& frame : mPeakFrames)
        {
            frame.mStart *= scale;
            frame.mLength *= scale;
        }
    }
}

void MeterImages::RefreshPeakFrameImages(DeclarativeUI::SmartComponent& ioOwner)
{
    // Only the images are exchanged. The starts and lengths are fractions of the meter, so they
    // stay valid when the images change size in proportion.
    for (std::size_t i = 0; i < mPeakFrames.size(); ++i)
        mPeakFrames[i].mImage = ioOwner.GetImage("peak-image", static_cast<uint32_t>(i + 1));
}

void MeterImages::Paint(DeclarativeUI::SmartComponent& ioOwner, juce::Graphics& g, const State& inState) const
{
    const int W = ioOwner.getWidth();
    const int H = ioOwner.getHeight();
    if (W <= 0 || H <= 0)
        return;
    const float fW = static_cast<float>(W);
    const float fH = static_cast<float>(H);
    const juce::Colour fill = ioOwner.mBgColour;
    const float c = std::clamp(inState.mLevel, 0.0f, 1.0f);

    // The level.
    if (mCount > 1)
    {
        const juce::Image frame = ioOwner.GetImage("fg-image", static_cast<uint32_t>(inState.mFrame));
        if (frame.isValid())
        {
            ioOwner.PaintBackground(g);
            g.drawImage(frame, 0, 0, W, H, 0, 0, frame.getWidth(), frame.getHeight());
        }
        else if (inState.mFillMissing)
        {
            g.setColour(fill);
            g.fillRect(0, 0, W, H);
        }
    }
    else
    {
        juce::Rectangle<int> area;
        if (inState.mVertical)
        {
            // At height 200 and level 0.25 the area is 50 high and starts at 150, so the level
            // rises from the bottom; inverted, it starts at 0 and grows downwards.
            const int h = static_cast<int>(fH * c);
            area = {0, inState.mInvert ? 0 : H - h, W, h};
        }
        else
        {
            const int w = static_cast<int>(fW * c);
            area = {inState.mInvert ? W - w : 0, 0, w, H};
        }
        if (const juce::Image* image = ioOwner.GetImageByKey("fg-image"))
        {
            ioOwner.PaintBackground(g);
            DrawScaledPart(g, *image, area, W, H, false);
        }
        else if (inState.mFillMissing)
        {
            g.setColour(fill);
            g.fillRect(area);
        }
    }

    // The peak.
    const float p = std::clamp(inState.mPeak, 0.0f, 1.0f);
    // A peak at or below the level is hidden. Written as a negation, the test also drops a peak
    // that is not a number.
    if (!inState.mPeakShown || !(p > inState.mLevel))
        return;
    if (mPeakFrames.empty())
    {
        juce::Rectangle<int> band;
        if (mCount <= 1)
        {
            // The band lies on the low side of the peak. For a peak of 0.75, a cursor of 0.1 and a
            // length of 200, it covers 50 to 70 from the top when vertical and 130 to 150 from the
            // left when horizontal.
            const int cursor = static_cast<int>(
                (inState.mVertical ? fH : fW) * inState.mRelativePeakCursorSize);
            band = inState.mVertical
                       ? juce::Rectangle<int>(0, static_cast<int>((1.0f - p) * fH), W, cursor)
                       : juce::Rectangle<int>(static_cast<int>(fW * p - fW * inState.mRelativePeakCursorSize), 0,
                                              cursor, H);
        }
        else
        {
            // mFrame is the level's step plus 1 and mPeakFrame the peak's step minus 1, so this
            // hides a peak whose step is not above the level's. With the level on step 4 (frame
            // 5), a peak on step 4 has index 3 and is hidden, while one on step 5 has index 4 and
            // is drawn.
            if (inState.mFrame >= inState.mPeakFrame + 2)
                return;
            // The band of the peak's step, from (peak frame) / (n - 1) to (peak frame + 1) / (n - 1)
            // of the length: counted from the bottom, or from the left.
            const float steps = static_cast<float>(mCount - 1);
            const float bottom = static_cast<float>(inState.mPeakFrame) / steps;
            const float top = static_cast<float>(inState.mPeakFrame + 1) / steps;
            band = inState.mVertical
                       ? juce::Rectangle<int>(0, static_cast<int>(std::ceil((1.0f - top) * fH)), W,
                                              static_cast<int>(std::ceil(fH / steps)))
                       : juce::Rectangle<int>(static_cast<int>(std::ceil(bottom * fW)), 0,
                                              static_cast<int>(std::ceil(fW / steps)), H);
        }
        if (const juce::Image* image = ioOwner.GetImageByKey("peak-image"))
            DrawScaledPart(g, *image, band, W, H, true);
        else if (inState.mFillMissing)
        {
            g.setColour(fill);
            g.fillRect(band);
        }
        return;
    }
    // Index -1 is the peak on step 0, which has no frame of its own.
    if (inState.mPeakFrame < 0 || inState.mPeakFrame >= static_cast<int32_t>(mPeakFrames.size()) ||
        inState.mFrame >= inState.mPeakFrame + 2)
        return;
    const PeakFrame& frame = mPeakFrames[static_cast<std::size_t>(inState.mPeakFrame)];
    if (!frame.mImage.isValid())
        return;
    // The start is cut and the length rounded up, so rounding leaves no gap at the end: at length
    // 101, start 0.6 and length 0.4 give 60 and 41, which reaches 101.
    const juce::Rectangle<int> dest =
        inState.mVertical ? juce::Rectangle<int>(0, static_cast<int>(fH * frame.mStart), W,
                                                 static_cast<int>(std::ceil(fH * frame.mLength)))
                          : juce::Rectangle<int>(static_cast<int>(fW * frame.mStart), 0,
                                                 static_cast<int>(std::ceil(fW * frame.mLength)), H);
    g.drawImage(frame.mImage, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, 0,
                frame.mImage.getWidth(), frame.mImage.getHeight());
}

} // namespace Norvane::JuceNorvaneLib

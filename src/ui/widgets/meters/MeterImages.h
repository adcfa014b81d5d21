#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The images of the image meters ("imagevumeter", "vumeter"): a foreground image uncovered up to
// the level, or one frame of a strip of n frames per level step, and a peak drawn as a band of a
// peak image or as one frame of a strip of peak frames laid end to end along the meter. The images
// live in the owning component's image list under "fg-image" and "peak-image".
class MeterImages
{
public:
    // One frame of a peak strip, its start and length as fractions of the meter length.
    struct PeakFrame
    {
        juce::Image mImage;
        float mStart = 0.0f;
        float mLength = 0.0f;
    };

    // What one paint shows.
    struct State
    {
        float mLevel = 0.0f;
        float mPeak = 0.0f;
        int32_t mFrame = 1;      // 1-based strip frame of the level
        int32_t mPeakFrame = -1; // index of the peak's frame or band
        bool mPeakShown = false;
        bool mVertical = true;
        bool mInvert = false;
        float mRelativePeakCursorSize = 0.1f;
        // Missing images are filled with the component's "bg-color" (and the background is not
        // painted); otherwise they draw nothing.
        bool mFillMissing = false;
    };

    // Loads the foreground image or strip and the peak image or strip; a missing one throws
    // CException naming the path and the meter.
    void LoadImages(DeclarativeUI::SmartComponent& ioOwner, const std::string& inFgPath, int32_t inCount,
                    std::string inPeakPath, int32_t inOverlap, bool inVertical);
    // Takes the peak frames again from the image cache (at the current scale).
    void RefreshPeakFrameImages(DeclarativeUI::SmartComponent& ioOwner);
    void Paint(DeclarativeUI::SmartComponent& ioOwner, juce::Graphics& g, const State& inState) const;

    // The 0-based step of a position among inCount steps: clamp(trunc(count × position), 0, count − 1).
    static int32_t StepOf(int32_t inCount, float inPosition);
    // The level's strip frame (1-based; 1 without a strip) and the peak's frame index.
    int32_t LevelFrameOf(float inPosition) const { return mCount > 1 ? StepOf(mCount, inPosition) + 1 : 1; }
    int32_t PeakFrameOf(float inPosition) const { return mCount > 0 ? StepOf(mCount, inPosition) - 1 : -1; }

    int32_t mCount = 0;
    std::vector<PeakFrame> mPeakFrames;
};

} // namespace Norvane::JuceNorvaneLib

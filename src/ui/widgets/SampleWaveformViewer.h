#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/SampleFile.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The waveform of the sample file whose path its bound data parameter holds (element
// "samplewaveformviewer"). The visible stretch of the sample is reduced to at most one vertical
// stroke per pixel column (or a polyline when it has fewer frames than pixels) and drawn with a
// centre line, a soft glow and a short grow-in after each load. A two-channel file shows both
// channels: the strokes span both channels' extremes, the polyline is drawn once per channel.
//
// Threads: loading, zoom, layout and the display data belong to the message thread. The OpenGL
// pass draws only the copy the message thread publishes (`Frame`, swapped under a small lock);
// the components' painting draws the same copy (the view lays that picture over its OpenGL pass,
// and without a context it is the only one).
class SampleWaveformViewer : public DeclarativeUI::SmartComponent,
                             public DeclarativeUI::IViewControlled,
                             public juce::MultiTimer
{
public:
    static constexpr int kLoadTimer = 0;
    static constexpr int kAnimationTimer = 1;
    static constexpr int kAnimationIntervalMs = 33;
    // Files with more channels are not shown.
    static constexpr int kMaxChannels = 2;

    // What one drawing needs, built on the message thread.
    struct Frame
    {
        int mWidth = 0;
        int mHeight = 0;
        bool mPointMode = false;
        // Point mode: one polyline per channel, y in [-1, 1] with up negative.
        std::vector<std::vector<juce::Point<float>>> mPolylines;
        // Column mode: per pixel column, the negated extremes clamped to [-1, 1].
        std::vector<float> mBottoms;
        std::vector<float> mTops;
        float mAmplitude = 1.0f;
        float mLineScale = 1.0f;
        juce::Colour mCurveColour{0x00000000u};
        juce::Colour mGlowColour{0x00000000u};
        // The widget's area in the view, origin at the bottom-left (for the OpenGL viewport).
        juce::Rectangle<int> mViewArea;
    };

    SampleWaveformViewer(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                         int32_t inParamId);
    ~SampleWaveformViewer() override;

    // Reads "curve-color" and "glow-color" (the element, else its predefined style); an absent
    // colour stays fully transparent.
    static void GetSampleWaveformViewerAttribute(rapidxml::xml_node<char>* inNode, SampleWaveformViewer* ioViewer,
                                                 DeclarativeUI::UIBuilderContext& ioContext);

    // The bound path changed: it is kept and the load goes to the next tick of the load timer.
    void UpdateViewFromModel(int32_t inParamId) override;
    // kLoadTimer loads, kAnimationTimer animates the grow-in.
    void timerCallback(int inTimerId) override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    // The OpenGL pass (the context's thread): draws the published frame, nothing else.
    void RenderOpenGLContent() override;
    void moved() override;

    // The "NewZoom" slot: the visible stretch becomes [start, start + range], kept within the sample.
    void SetZoom(double inRange, double inStart);
    // Loads the path (message thread); false when nothing could be shown.
    bool LoadSample(const std::u16string& inPath);
    // Rebuilds the display data from the samples, zoom and size, and publishes it.
    void BuildDisplayData();

    // The frame the next drawing shows.
    std::shared_ptr<const Frame> GetPublishedFrame() const;
    const std::u16string& GetPath() const { return mPath; }
    const std::u16string& GetLoadedPath() const { return mLoadedPath; }
    const std::vector<std::vector<float>>& GetChannels() const { return mChannels; }
    double GetLength() const { return mLength; }
    double GetZoomStart() const { return mZoomStart; }
    double GetZoomEnd() const { return mZoomEnd; }
    float GetGrowProgress() const { return mGrowProgress; }
    float GetAmplitude() const { return mAmplitude; }
    bool IsPointMode() const { return mPointMode; }
    // Draws a frame with juce::Graphics at the origin (the software path).
    static void PaintFrame(juce::Graphics& g, const Frame& inFrame);

    juce::Colour mCurveColour{0x00000000u};
    juce::Colour mGlowColour{0x00000000u};
    DeclarativeUI::Signal<void(double, double)> mZoomChanged;
    DeclarativeUI::Signal<void(double)> mLengthChanged;
    DeclarativeUI::Signal<void(int)> mSampleLength;
    DeclarativeUI::Signal<void(int)> mEmptySample;

protected:
    virtual bool OpenSampleFile(const std::u16string& inPath, SampleFile& ioFile);
    // Reads every frame the file really holds into one vector per channel (the header's count is
    // not trusted); answers the number of frames read.
    virtual double ReadSampleFrames(const std::u16string& inPath, SampleFile& ioFile,
                                    std::vector<std::vector<float>>& outChannels);

private:
    void Publish();
    void AnnounceZoom();
    void LogLoadFailure(const std::u16string& inPath, const std::string& inReason) const;

    SampleFile mFile;
    std::u16string mPath;
    std::u16string mLoadedPath;
    std::vector<std::vector<float>> mChannels;
    double mZoomStart = 0.0;
    double mZoomEnd = 1.0;
    double mLength = 0.0;
    float mGrowProgress = 1.0f;
    float mAmplitude = 1.0f;
    // The next drawing emits "ZoomChanged" (the OpenGL pass hands that to the message thread).
    std::atomic<bool> mAnnounceZoom{true};
    std::vector<std::vector<juce::Point<float>>> mPolylines;
    std::vector<float> mBottoms;
    std::vector<float> mTops;
    bool mPointMode = false;
    bool mDirty = true;

    mutable std::mutex mFrameMutex;
    std::shared_ptr<const Frame> mFrame;
    // Lets a call posted from the OpenGL pass find out whether the widget still exists.
    std::shared_ptr<std::atomic<SampleWaveformViewer*>> mAlive;
};

} // namespace Norvane::JuceNorvaneLib

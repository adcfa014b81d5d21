#pragma once

#include "DeclarativeUI/MidiHighlightFollower.h"
#include "widgets/Slider.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// The look of a vector knob ("disc_color", "bipolar").
struct SOpenGLSliderAttribute
{
    juce::Colour mDiscColour{0x00000000u};
    bool mBipolar = false;
};

// A knob of the older slider drawn as a vector knob in the view's OpenGL pass: a dark ring, a value
// arc from the start of the travel (from its centre when bipolar), a pointer, two end discs and,
// when bipolar, a centre disc. The message thread copies what a frame draws (size, value, colours,
// MIDI-learn state, place in the view) whenever one of them changes; the pass, on the OpenGL
// context's thread, draws only the last copy and never reads the slider. A view without an OpenGL
// context gets the same knob painted in software from the same copy. Every mouse, value and text
// behaviour is the slider's.
class OpenGLSlider : public Slider, public SOpenGLSliderAttribute, public IMidiHighlightFollower
{
public:
    // What one drawing of the knob needs, made on the message thread.
    struct Frame
    {
        int mWidth = 0;
        int mHeight = 0;
        float mValue = 0.0f;
        juce::Colour mDiscColour{0x00000000u};
        bool mBipolar = false;
        // The MIDI-learn tint (transparent white when none) and whether the learn frame shows.
        juce::Colour mHighlight{0x00ffffffu};
        bool mShowFrame = false;
        // The slider's area in the view, origin at the bottom-left (for the OpenGL viewport).
        juce::Rectangle<int> mViewArea;
    };

    // One band between two concentric arcs (y upwards, angles counter-clockwise).
    struct Band
    {
        int mCount = 0;
        juce::Point<float> mCentre;
        float mRadius1 = 0.0f;
        juce::Colour mColour1;
        float mRadius2 = 0.0f;
        juce::Colour mColour2;
        float mStart = 0.0f;
        float mEnd = 0.0f;
    };

    // The knob of a frame: its bands in drawing order, and the learn frame.
    struct Shapes
    {
        std::vector<Band> mBands;
        bool mFrame = false;
        juce::Colour mHighlight{0x00ffffffu};
    };

    static constexpr float kTravelStart = 2.0943952f;
    static constexpr float kTravelSpan = 5.2359877f;
    static constexpr float kPointerWidth = 0.12566371f;

    OpenGLSlider(const std::string& inName, const SSliderAttribute& inAttributes,
                 const SOpenGLSliderAttribute& inLook, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 int32_t inParamId);
    ~OpenGLSlider() override;

    // The creator of the "opengl_knob" element (the element gives the size).
    static OpenGLSlider* Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);
    static SOpenGLSliderAttribute GetOpenGLSliderAttribute(rapidxml::xml_node<char>* inElement,
                                                           DeclarativeUI::UIBuilderContext& ioContext);

    // The angle of a slider value on the travel.
    static float Angle(float inValue) { return kTravelStart + kTravelSpan * inValue; }
    // The bands of a frame. Touches neither OpenGL nor any widget: runs on any thread.
    static Shapes BuildShapes(const Frame& inFrame);
    // The shapes painted with juce::Graphics (y downwards), for the view's software path.
    static void PaintShapes(juce::Graphics& g, const Frame& inFrame, const Shapes& inShapes);

    // The OpenGL pass (the context's thread): draws the published frame, nothing else.
    void RenderOpenGLContent() override { RenderSelfOpenGL(); }
    virtual void RenderSelfOpenGL();

    void UpdateViewFromModel(int32_t inParamId) override;
    void MidiHighlightChanged() override;
    void enablementChanged() override;
    void AttachRenderState() override;
    void PaintBackground(juce::Graphics& g) override;

    // Copies what the next frame draws (message thread).
    void PublishFrame();
    std::shared_ptr<const Frame> GetPublishedFrame() const;

    // What the last render drew of the MIDI-learn state (written by the pass).
    juce::Colour GetLastHighlightColour() const { return juce::Colour(mLastHighlightColour.load()); }
    bool WasLastFrameShown() const { return mLastFrameShown.load(); }
    uint64_t GetRenderCount() const { return mRenders.load(); }

private:
    // Publishes again whenever the slider or one of its parents moves, resizes or shows.
    class PlaceWatcher : public juce::ComponentMovementWatcher
    {
    public:
        explicit PlaceWatcher(OpenGLSlider& inOwner);
        void componentMovedOrResized(bool inMoved, bool inResized) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;

    private:
        OpenGLSlider& mOwner;
    };

    std::atomic<uint32_t> mLastHighlightColour{0x00ffffffu};
    std::atomic<bool> mLastFrameShown{false};
    std::atomic<uint64_t> mRenders{0};
    mutable std::mutex mFrameMutex;
    std::shared_ptr<const Frame> mFrame;
    std::unique_ptr<PlaceWatcher> mWatcher;
};

} // namespace Norvane::JuceNorvaneLib

/*
 * Draws a rotary knob from one immutable snapshot, either in OpenGL or with juce::Graphics.
 * PublishFrame gathers size, value, colours and place into a new Frame and swaps it in under
 * mFrameMutex; RenderSelfOpenGL and PaintBackground each take the current pointer and pass it
 * through BuildShapes, so both paths get the same bands. The model, MIDI highlight, enablement and
 * movement callbacks all end in PublishFrame, and a change that skips it stays out of the OpenGL
 * picture. Create publishes once more at its end, because the constructor's frame predates the
 * parameters.
 */
#include "widgets/sliders/OpenGLSlider.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NColour.h"
#include "widgets/BoundController.h"
#include "widgets/OpenGLDrawing.h"
#include "widgets/sliders/ISlider.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

constexpr float kPi = juce::MathConstants<float>::pi;
const juce::Colour kRingColour(0xFF252525u);
const juce::Colour kTopSectorColour(0xFF373737u);

// Positions and radii, as fractions of the width (in both directions).
constexpr float kCentreY = 0.53515625f;
// At a width of 128 the ring runs from radius 25 to 47 around the point (64, 68.5), the two arc
// bands meet at radius 41 and the pointer starts at 32.5.
constexpr float kRingInner = 0.1953125f;
constexpr float kOuter = 0.3671875f;
constexpr float kArcInner = 0.29296875f;
constexpr float kArcMiddle = 0.3203125f;
constexpr float kPointerInner = 0.25390625f;
constexpr float kDiscRadius = 0.03125f;
constexpr float kEndDiscLeftX = 0.24609375f;
constexpr float kEndDiscRightX = 0.75390625f;
constexpr float kEndDiscY = 0.91796875f;
constexpr float kCentreDiscY = 0.0390625f;

} // namespace

// ---- Creation ----------------------------------------------------------------------------------

OpenGLSlider::OpenGLSlider(const std::string& inName, const SSliderAttribute& inAttributes,
                           const SOpenGLSliderAttribute& inLook,
                           DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : Slider(inName, inAttributes, inGenerator, inParamId), SOpenGLSliderAttribute(inLook)
{
    mUsesOpenGL = true;
    // The watcher calls back into PublishFrame, so it is made once the slider and its look are in
    // place. The publish after it gives GetPublishedFrame something to return from the start.
    mWatcher = std::make_unique<PlaceWatcher>(*this);
    PublishFrame();
}

OpenGLSlider::~OpenGLSlider()
{
    // The watcher holds a reference to this slider and publishes through it, so it goes while the
    // slider's other members still exist.
    mWatcher.reset();
}

SOpenGLSliderAttribute OpenGLSlider::GetOpenGLSliderAttribute(rapidxml::xml_node<char>* inElement,
                                                              DeclarativeUI::UIBuilderContext& ioContext)
{
    const auto* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    SOpenGLSliderAttribute look;
    if (const auto* colour = Utils::GetAttribute("disc_color", inElement, style))
        look.mDiscColour = NColour::GetColourFromAttribute(colour, ioContext);
    // A number other than 0 switches bipolar on; without the attribute the default of false stays.
    if (const auto* bipolar = Utils::GetAttribute("bipolar", inElement, style))
        look.mBipolar = Utils::ReadNumberInRange(*bipolar, ioContext, -Utils::kMaxMagnitude, Utils::kMaxMagnitude) != 0.0;
    return look;
}

OpenGLSlider* OpenGLSlider::Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                   IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inElement, inName, ioContext, "param");
    const SSliderAttribute attributes = InitFromXml(inElement, ioContext);
    const SOpenGLSliderAttribute look = GetOpenGLSliderAttribute(inElement, ioContext);
    // The unique_ptr frees the slider if a later set-up step throws. On success the raw pointer is
    // released and the caller owns it.
    auto slider = std::make_unique<OpenGLSlider>(inName, attributes, look, ioContext.mGenerator, parameters.mId);
    DeclarativeUI::InitFromParametersAttributes(inElement, inName, ioContext, parameters, slider.get(), false);
    slider->InitMidiAssignables(inMidi, slider.get());
    RegisterParamTooltip(slider.get(), slider.get(), ioContext.mParamTooltipManager, parameters);
    slider->PublishFrame();
    return slider.release();
}

// ---- The copy the pass draws -------------------------------------------------------------------

void OpenGLSlider::PublishFrame()
{
    auto frame = std::make_shared<Frame>();
    frame->mWidth = getWidth();
    frame->mHeight = getHeight();
    // Without a controller there is no value to ask for, so the knob rests at 0. The next line
    // turns NaN and infinities into 0 and clamps the rest, so BuildShapes can rely on a value from
    // 0 to 1.
    const float value = FindDefaultController(*this) ? GetSliderValue() : 0.0f;
    frame->mValue = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    frame->mDiscColour = mDiscColour;
    frame->mBipolar = mBipolar;
    const auto& entries = GetEntries();
    if (!entries.empty())
    {
        frame->mHighlight = GetSliderHighlightColour(entries.front().mMidi);
        frame->mShowFrame = ShowsLearnHighlight() && isEnabled();
    }
    // The render state can be null, for instance before AttachRenderState; the view area is then
    // worked out without a root component.
    DeclarativeUI::ViewRenderState* state = GetRenderState();
    frame->mViewArea = GetOpenGLViewArea(*this, state ? state->mRootComponent : nullptr);
    // Only the pointer swap is locked. The frame was filled beforehand and is not changed
    // afterwards, so a drawing thread waits for no more than the swap.
    std::lock_guard<std::mutex> lock(mFrameMutex);
    mFrame = std::move(frame);
}

std::shared_ptr<const OpenGLSlider::Frame> OpenGLSlider::GetPublishedFrame() const
{
    // Returning a shared_ptr copy keeps this frame alive for its reader even when a newer one is
    // published during the drawing.
    std::lock_guard<std::mutex> lock(mFrameMutex);
    return mFrame;
}

void OpenGLSlider::UpdateViewFromModel(int32_t inParamId)
{
    // The base class goes first so that the copy is taken from the updated slider.
    Slider::UpdateViewFromModel(inParamId);
    PublishFrame();
    repaint();
}

void OpenGLSlider::MidiHighlightChanged()
{
    PublishFrame();
}

void OpenGLSlider::enablementChanged()
{
    PublishFrame();
    Slider::enablementChanged();
}

void OpenGLSlider::AttachRenderState()
{
    // Publishing comes after the base class has attached, since the view area depends on the
    // render state's root component.
    Slider::AttachRenderState();
    PublishFrame();
}

OpenGLSlider::PlaceWatcher::PlaceWatcher(OpenGLSlider& inOwner) : juce::ComponentMovementWatcher(&inOwner), mOwner(inOwner)
{
}

void OpenGLSlider::PlaceWatcher::componentMovedOrResized(bool, bool)
{
    // Parents count too: when one of them moves, the slider's own bounds stay the same but its
    // area in the view does not.
    mOwner.PublishFrame();
}

void OpenGLSlider::PlaceWatcher::componentPeerChanged()
{
    mOwner.PublishFrame();
}

void OpenGLSlider::PlaceWatcher::componentVisibilityChanged()
{
    mOwner.PublishFrame();
}

// ---- The knob ----------------------------------------------------------------------------------

OpenGLSlider::Shapes OpenGLSlider::BuildShapes(const Frame& inFrame)
{
    Shapes shapes;
    if (inFrame.mWidth < 1 || inFrame.mHeight < 1)
        return shapes;
    const float W = static_cast<float>(inFrame.mWidth);
    const float v = inFrame.mValue;
    juce::Colour a = kRingColour;
    juce::Colour b = kTopSectorColour;
    juce::Colour d = inFrame.mDiscColour;
    shapes.mHighlight = inFrame.mHighlight;
    if (inFrame.mHighlight.getAlpha() != 0)
    {
        // The tint is made opaque before mixing, so each of the three colours moves half way to it
        // however faint the highlight's own alpha is.
        const juce::Colour tint = inFrame.mHighlight.withAlpha(1.0f);
        a = a.interpolatedWith(tint, 0.5f);
        b = b.interpolatedWith(tint, 0.5f);
        d = d.interpolatedWith(tint, 0.5f);
    }
    const juce::Point<float> centre(0.5f * W, kCentreY * W);
    // Takes radii as fractions of the width and scales them here, while centres arrive already
    // scaled. An empty range is dropped, which is how the value arc vanishes at value 0, or at 0.5
    // when bipolar.
    const auto add = [&](int inCount, juce::Point<float> inCentre, float inR1, juce::Colour inC1, float inR2,
                         juce::Colour inC2, float inStart, float inEnd) {
        if (inStart < inEnd)
            shapes.mBands.push_back({inCount, inCentre, inR1 * W, inC1, inR2 * W, inC2, inStart, inEnd});
    };
    const auto disc = [&](juce::Point<float> inCentre) { add(15, inCentre, kDiscRadius, d, 0.0f, d, 0.0f, 2.0f * kPi); };

    add(40, centre, kRingInner, a, kOuter, a, 0.0f, 2.0f * kPi);
    // This paints over the ring's top sector, from 60 to 120 degrees, the gap that the travel
    // leaves free.
    add(40, centre, kRingInner, b, kOuter, b, kPi / 3.0f, 2.0f * kPi / 3.0f);
    disc({kEndDiscLeftX * W, kEndDiscY * W});
    disc({kEndDiscRightX * W, kEndDiscY * W});

    // The travel starts at 120 degrees and spans 300 degrees counter-clockwise through the bottom.
    // Value 0.5 lands on 270 degrees, which is the middle used by the bipolar arc.
    const float theta = Angle(v);
    float start = kTravelStart;
    float end = theta;
    if (inFrame.mBipolar)
    {
        const float middle = 1.5f * kPi;
        // The smaller angle must come first, or add would drop the band. At 0.25 the arc runs from
        // 195 to 270 degrees, at 0.75 from 270 to 345.
        start = v < 0.5f ? theta : middle;
        end = v < 0.5f ? middle : (v > 0.5f ? theta : middle);
    }
    const juce::Colour e = d.interpolatedWith(a, 0.7f);
    add(40, centre, kArcInner, a, kArcMiddle, e, start, end);
    add(40, centre, kArcMiddle, d, kOuter, d, start, end);
    if (inFrame.mBipolar)
        disc({0.5f * W, kCentreDiscY * W});

    // The pointer slides across its own angle as the value grows: at 0 it lies wholly after theta,
    // at 1 wholly before it. It therefore never leaves the travel at either end.
    add(2, centre, kPointerInner, d, kOuter, d, theta - kPointerWidth * v, theta + kPointerWidth * (1.0f - v));
    shapes.mFrame = inFrame.mShowFrame;
    return shapes;
}

void OpenGLSlider::RenderSelfOpenGL()
{
    using namespace juce::gl;
    // The context's thread: only the published frame is read, never the slider itself.
    try
    {
        const std::shared_ptr<const Frame> frame = GetPublishedFrame();
        if (!frame || frame->mWidth < 1 || frame->mHeight < 1)
            return;
        const Shapes shapes = BuildShapes(*frame);
        // The drawn state and the render count are recorded before the context check, so they also
        // advance when the method runs without a current context.
        if (mLastHighlightColour.load() != shapes.mHighlight.getARGB())
            mLastHighlightColour = shapes.mHighlight.getARGB();
        if (mLastFrameShown.load() != shapes.mFrame)
            mLastFrameShown = shapes.mFrame;
        ++mRenders;
        if (juce::OpenGLContext::getCurrentContext() == nullptr)
            return;
        DeclarativeUI::ViewRenderState* state = GetRenderState();
        const bool ownViewport = state && !frame->mViewArea.isEmpty();
        if (ownViewport)
            state->PushViewport(frame->mViewArea);
        const auto W = static_cast<float>(frame->mWidth);
        const auto H = static_cast<float>(frame->mHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel of the slider with y upwards, so the bands' coordinates are used
        // as they are.
        glOrtho(0.0, W, 0.0, H, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (const Band& band : shapes.mBands)
            DrawArcBand(band.mCount, band.mCentre, band.mRadius1, band.mColour1, band.mRadius2, band.mColour2,
                        band.mStart, band.mEnd);
        if (shapes.mFrame)
        {
            SetGLColour(juce::Colours::black);
            glLineWidth(4.0f);
            glBegin(GL_LINE_LOOP);
            glVertex2f(0.0f, 0.0f);
            glVertex2f(0.0f, H);
            glVertex2f(W, H);
            glVertex2f(W, 0.0f);
            glEnd();
            glLineWidth(1.0f);
        }
        if (ownViewport)
            state->PopViewport();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in the OpenGL knob's drawing: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in the OpenGL knob's drawing");
    }
}

// ---- The software path -------------------------------------------------------------------------

void OpenGLSlider::PaintShapes(juce::Graphics& g, const Frame& inFrame, const Shapes& inShapes)
{
    const auto H = static_cast<float>(inFrame.mHeight);
    // Bands are built with y upwards while juce::Graphics counts downwards: at height 100 a point
    // at y 90 is drawn at 10.
    const auto flip = [H](juce::Point<float> inPoint) { return juce::Point<float>(inPoint.x, H - inPoint.y); };
    for (const Band& band : inShapes.mBands)
    {
        // One outline per band (no seams between its quads): the first arc, then the second back.
        std::vector<juce::Point<float>> first;
        std::vector<juce::Point<float>> second;
        AddArcPoints(first, band.mCentre, band.mRadius1, band.mCount, band.mStart, band.mEnd);
        AddArcPoints(second, band.mCentre, band.mRadius2, band.mCount, band.mStart, band.mEnd);
        if (first.empty() || second.empty())
            continue;
        juce::Path outline;
        outline.startNewSubPath(flip(first.front()));
        for (std::size_t i = 1; i < first.size(); ++i)
            outline.lineTo(flip(first[i]));
        // Walking the second arc backwards closes the outline without crossing it. For a full ring
        // the two circles then wind in opposite directions, which leaves the hole unfilled.
        for (auto it = second.rbegin(); it != second.rend(); ++it)
            outline.lineTo(flip(*it));
        outline.closeSubPath();
        const bool firstInside = band.mRadius1 < band.mRadius2;
        const float inner = firstInside ? band.mRadius1 : band.mRadius2;
        const float outer = firstInside ? band.mRadius2 : band.mRadius1;
        const juce::Colour innerColour = firstInside ? band.mColour1 : band.mColour2;
        const juce::Colour outerColour = firstInside ? band.mColour2 : band.mColour1;
        if (innerColour == outerColour || outer <= 0.0f)
            g.setColour(outerColour);
        else
        {
            // From one radius to the other: a radial gradient about the band's centre.
            const juce::Point<float> centre = flip(band.mCentre);
            juce::ColourGradient gradient(innerColour, centre, outerColour, centre.translated(outer, 0.0f), true);
            // The gradient starts at the centre, so the inner colour is repeated at the inner
            // radius. With radii 37.5 and 41 it holds up to about 0.915 and blends only across the
            // band.
            gradient.addColour(static_cast<double>(inner / outer), innerColour);
            g.setGradientFill(gradient);
        }
        g.fillPath(outline);
    }
    if (inShapes.mFrame)
    {
        g.setColour(juce::Colours::black);
        g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(inFrame.mWidth), H), 2.0f);
    }
}

void OpenGLSlider::PaintBackground(juce::Graphics& g)
{
    // With an OpenGL context the pass draws the knob; a view without one gets the same knob here.
    DeclarativeUI::ViewRenderState* state = GetRenderState();
    if (state && state->mOpenGLContext)
        return;
    // Reading the slider belongs to the message thread. A paint on another thread makes do with
    // the last published frame.
    if (juce::MessageManager::existsAndIsCurrentThread())
        PublishFrame();
    if (const auto frame = GetPublishedFrame())
        PaintShapes(g, *frame, BuildShapes(*frame));
}

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// What the components of one view share for rendering: the view component, its OpenGL context
// when there is one, the scales, the viewport and scissor stacks and the built-in shader programs
// of the OpenGL pass, the offscreen image the OpenGL-drawing components copy their pixels into,
// and the queue of areas to repaint.
//
// Threads: the message thread builds and sizes; the OpenGL context's thread runs the pass (the
// stacks, the programs) with the context current. Both threads write the display scales, which
// are therefore atomic; everything else belongs to one thread at a time.
struct ViewRenderState
{
    // Indices of the built-in shader programs; kNoProgram (and above) selects nothing.
    enum Program
    {
        kFixedPipeline = 0,
        kBlurX = 1,
        kBlurY = 2,
        kTexture = 3,
        kConvoBlurX = 4,
        kConvoBlurY = 5,
        kNoProgram = 6,
    };

    // Name, vertex and fragment sources of a built-in program (entry 0 is never compiled).
    struct ProgramSource
    {
        const char* mName;
        const char* mVertex;
        const char* mFragment;
    };
    static const ProgramSource& GetProgramSource(int inIndex);

    ViewRenderState();
    ~ViewRenderState();
    ViewRenderState(const ViewRenderState&) = delete;
    ViewRenderState& operator=(const ViewRenderState&) = delete;

    // The view whose pixels this describes, and its context (null without OpenGL).
    juce::Component* mRootComponent = nullptr;
    juce::OpenGLContext* mOpenGLContext = nullptr;
    // The offscreen image (ARGB, at least the view's scaled size while OpenGL components exist)
    // and the address of its pixels.
    std::shared_ptr<juce::Image> mOffscreenImage;
    void* mPixels = nullptr;
    std::deque<juce::Rectangle<int>> mScissorStack;
    std::deque<juce::Rectangle<int>> mViewportStack;
    int mCurrentProgram = kNoProgram;
    std::array<std::unique_ptr<juce::OpenGLShaderProgram>, kNoProgram> mPrograms;
    // Programs that failed to build in the current context: never tried again there.
    std::array<bool, kNoProgram> mProgramFailed{};
    std::array<ProgramSource, kNoProgram> mProgramSources;
    // The GUI scale of the current resolution (message thread).
    float mScale = 1.0f;
    // The largest scale of all displays (at least 1) and the scale of the display showing the view.
    std::atomic<float> mMaxDisplayScale{1.0f};
    std::atomic<float> mDisplayScale{1.0f};
    // Some component of the view draws with OpenGL; raised when such a component joins, never
    // lowered.
    bool mNeedsOpenGL = false;
    std::vector<juce::Rectangle<int>> mRepaintAreas;
    juce::Image* mReadBackImage = nullptr;

    // The areas of the OpenGL pass (origin at the bottom-left, scaled). The pass only reads them:
    // repainting them would ask for the next frame from every frame, so an idle view never rests.
    void AddRepaintArea(juce::Rectangle<int> inArea) { mRepaintAreas.push_back(inArea * mScale); }
    void ClearRepaintAreas() { mRepaintAreas.clear(); }

    // The OpenGL pass (render thread, context current). Rectangles are in pixels of the view with
    // the origin at the bottom-left; they are scaled by the display scale.
    void PushViewport(juce::Rectangle<int> inArea);
    void PopViewport();
    // 0: the fixed pipeline; 1 to 5: the built-in program, built on first use in the current
    // context (a program that fails to build is not used; its log goes to the logger); 6 and
    // above: nothing changes.
    void UseShaderProgram(int inIndex);
    // Replaces the sources a program is built from (before its first use in a context).
    void SetProgramSource(int inIndex, const ProgramSource& inSource);
    // Deletes the programs (the context that owns them is closing, and current).
    void ReleasePrograms();
    // Makes the offscreen image fit the view's scaled size, or releases it when no component
    // draws with OpenGL (message thread).
    void EnsureOffscreenImage();

    // The scissor and viewport of the last change (what was last given to OpenGL).
    juce::Rectangle<int> GetAppliedScissor() const { return mAppliedScissor; }
    juce::Rectangle<int> GetAppliedViewport() const { return mAppliedViewport; }

private:
    void Apply(juce::Rectangle<int> inScissor, juce::Rectangle<int> inViewport);

    juce::Rectangle<int> mAppliedScissor;
    juce::Rectangle<int> mAppliedViewport;
};

// The smallest integer rectangle holding inArea scaled by inScale.
juce::Rectangle<int> ScaleOutward(juce::Rectangle<int> inArea, float inScale);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

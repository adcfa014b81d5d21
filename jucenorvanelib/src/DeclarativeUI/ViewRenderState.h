#pragma once

#include <juce_opengl/juce_opengl.h>

#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// What the components of one view share for rendering: the root, the OpenGL context when there is
// one, the scales and the queue of areas to repaint.
struct ViewRenderState
{
    juce::Component* mRootComponent = nullptr;
    juce::OpenGLContext* mOpenGLContext = nullptr;
    bool mNeedsOpenGL = false;
    float mScale = 1.0f;
    // The largest scale of all displays, at least 1.
    float mMaxDisplayScale = 1.0f;
    std::vector<juce::Rectangle<int>> mRepaintAreas;
    juce::Image* mReadBackImage = nullptr;

    void AddRepaintArea(juce::Rectangle<int> inArea) { mRepaintAreas.push_back(inArea * mScale); }
    void FlushRepaintAreas()
    {
        if (mRootComponent)
            for (const auto& area : mRepaintAreas)
                mRootComponent->repaint(area);
        mRepaintAreas.clear();
    }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

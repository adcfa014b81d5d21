#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The cached image JUCE keeps for an OpenGL-rendered component: it collects the areas repainted
// since the last render and holds the snapshot of the component's software painting. JUCE's
// component painting still paints the component itself: the view's context lays that painting over
// its OpenGL pass, so a pop-up drawn only in the pass would be hidden under the editor it covers.
class NCachedComponentImage : public juce::CachedComponentImage
{
public:
    explicit NCachedComponentImage(juce::Component& inOwner) : mOwner(inOwner) {}
    ~NCachedComponentImage() override;

    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>& inArea) override;
    void releaseResources() override {}

    juce::RectangleList<int> mInvalid;
    juce::Image mSnapshot;

private:
    juce::Component& mOwner;
};

// A component with ordinary software painting that also appears in the view's OpenGL pass (pop-ups
// and their covering panels): it keeps a snapshot of its own painting, repaints only what was
// invalidated, uploads the snapshot as a texture when it changed and draws it as one quad. JUCE's
// component painting, which the view's context lays over the pass, paints it as well, in front of
// what it covers. In a view that renders in software it is a plain smart component; adding it never
// turns OpenGL on.
class OpenGLRenderedSmartComponent : public DeclarativeUI::SmartComponent
{
public:
    explicit OpenGLRenderedSmartComponent(const std::string& inName);
    ~OpenGLRenderedSmartComponent() override;

    // The pass over the component (OpenGL thread, the view's context current).
    void RenderOpenGLContent() override { RenderSelfOpenGL(); }
    virtual void RenderSelfOpenGL();
    void OpenGLContextCreated() override;
    void OpenGLContextClosing() override;
    void RegisterOpenGLUse() override {}
    void UpdateRelativeChildBounds() override;
    // The pass draws it, but its software snapshots never go through OpenGL.
    bool UsesOpenGL() const override { return true; }
    bool NeedsOpenGL() const override { return HasOpenGLContent(); }
    virtual bool HasOpenGLContent() const { return false; }

    // Brings the snapshot up to date with the invalid areas; true when it changed. No OpenGL.
    bool RefreshSnapshot();

    NCachedComponentImage* GetCachedImage() const { return mCachedImage; }
    bool NeedsNewImage() const { return mNeedsNewImage; }

protected:
    NCachedComponentImage* mCachedImage = nullptr;
    std::unique_ptr<juce::OpenGLTexture> mTexture;
    bool mNeedsNewImage = false;
    float mLastDisplayScale = 1.0f;

private:
    void InstallNewImage();
};

// The container the controller builds an instrument slot's view into inside a view that already
// renders with OpenGL: the slot's components get their context-created step on the first render.
class BaseViewOpenGLAdapter : public DeclarativeUI::SmartComponent
{
public:
    explicit BaseViewOpenGLAdapter(const std::string& inName);

    void RenderOpenGLContent() override { RenderSelfOpenGL(); }
    virtual void RenderSelfOpenGL();
    void OpenGLContextCreated() override;
    bool UsesOpenGL() const override { return true; }
    void RegisterOpenGLUse() override {}
    bool NeedsOpenGL() const override { return false; }

    bool IsOpenGLInitialised() const { return mOpenGLInitialised.load(); }

private:
    // Set on the message thread, read by the OpenGL pass.
    std::atomic<bool> mOpenGLInitialised{false};
};

} // namespace Norvane::JuceNorvaneLib

#include "widgets/OpenGLRenderedSmartComponent.h"

#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/OpenGLDrawing.h"

#include <cassert>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

NCachedComponentImage::~NCachedComponentImage() = default;

void NCachedComponentImage::paint(juce::Graphics& g)
{
    mOwner.paintEntireComponent(g, false);
}

bool NCachedComponentImage::invalidateAll()
{
    mInvalid.clear();
    if (mOwner.getWidth() > 0 && mOwner.getHeight() > 0)
        mInvalid.add(mOwner.getLocalBounds());
    return true;
}

bool NCachedComponentImage::invalidate(const juce::Rectangle<int>& inArea)
{
    mInvalid.add(inArea);
    return true;
}

OpenGLRenderedSmartComponent::OpenGLRenderedSmartComponent(const std::string& inName) : SmartComponent(inName) {}

OpenGLRenderedSmartComponent::~OpenGLRenderedSmartComponent()
{
    mTexture.reset();
}

namespace {

// Whether this thread may change components: the message thread, or a thread holding its lock (a
// frame that the components' repaint asked for).
bool MayChangeComponents()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return !manager || manager->currentThreadHasLockedMessageManager();
}

} // namespace

void OpenGLRenderedSmartComponent::InstallNewImage()
{
    // Debug builds stop at a change of the component from a thread that races the message thread
    // (the OpenGL thread in a frame that holds no lock).
    assert(MayChangeComponents());
    auto image = std::make_unique<NCachedComponentImage>(*this);
    mCachedImage = image.get();
    // JUCE owns the image from here and deletes the one installed before.
    setCachedComponentImage(image.release());
    repaint();
}

void OpenGLRenderedSmartComponent::OpenGLContextCreated()
{
    SmartComponent::OpenGLContextCreated();
    InstallNewImage();
}

bool OpenGLRenderedSmartComponent::RefreshSnapshot()
{
    // Painting the snapshot reads the components: debug builds stop where a frame that holds no
    // lock would do it.
    assert(MayChangeComponents());
    if (!mCachedImage)
        return false;
    bool changed = false;
    juce::Image& snapshot = mCachedImage->mSnapshot;
    const float scale = DeclarativeUI::GetDisplayScale(getScreenPosition());
    const juce::Rectangle<int> scaled = (getLocalBounds().toFloat() * scale).toNearestInt();
    if (snapshot.isValid() && snapshot.getBounds() == scaled && !scaled.isEmpty())
    {
        for (const juce::Rectangle<int>& area : mCachedImage->mInvalid)
        {
            const juce::Rectangle<int> part = area.getIntersection(getLocalBounds());
            if (part.isEmpty())
                continue;
            SnapshotIntoImage(snapshot, part);
            changed = true;
        }
    }
    else if (getWidth() > 0 && getHeight() > 0)
    {
        snapshot = CreateSnapshot();
        changed = true;
    }
    else
        snapshot = juce::Image();
    mCachedImage->mInvalid.clear();
    return changed;
}

void OpenGLRenderedSmartComponent::RenderSelfOpenGL()
{
    using namespace juce::gl;
    if (!mCachedImage)
        return;
    const float displayScale = mRenderState ? mRenderState->mDisplayScale.load() : 1.0f;
    if ((displayScale != mLastDisplayScale || mNeedsNewImage) && !MayChangeComponents())
    {
        // The image is replaced in a frame that holds the message thread's lock: a repaint asks
        // for one. This frame draws the image it has.
        juce::MessageManager::callAsync([self = juce::Component::SafePointer<juce::Component>(this)] {
            if (self != nullptr)
                self->repaint();
        });
    }
    else if (displayScale != mLastDisplayScale || mNeedsNewImage)
    {
        mLastDisplayScale = displayScale;
        InstallNewImage();
        mCachedImage->invalidateAll();
        mNeedsNewImage = false;
    }
    // A frame that holds no lock draws the snapshot it has: the repaint that invalidated an area
    // also asks for a frame that holds the lock, which paints it again.
    const bool changed = MayChangeComponents() && RefreshSnapshot();
    const juce::Image& snapshot = mCachedImage->mSnapshot;
    if (!snapshot.isValid())
        return;
    if (!mTexture)
        mTexture = std::make_unique<juce::OpenGLTexture>();
    if (mTexture->getTextureID() == 0 || changed)
        mTexture->loadImage(snapshot);

    if (mRenderState)
    {
        mRenderState->UseShaderProgram(ViewRenderState::kTexture);
        if (auto& program = mRenderState->mPrograms[ViewRenderState::kTexture])
            program->setUniform("texture0", 0);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
    // One textured quad over the component, in an orthographic projection of its size.
    DrawTexturedQuad(mTexture->getTextureID(), getLocalBounds(), false, false);
    glUseProgram(0);
    if (mRenderState)
        mRenderState->mCurrentProgram = 0;
}

void OpenGLRenderedSmartComponent::OpenGLContextClosing()
{
    if (mCachedImage)
    {
        mCachedImage->releaseResources();
        mCachedImage = nullptr;
        setCachedComponentImage(nullptr); // deletes it
        repaint();
    }
    if (mTexture)
    {
        juce::OpenGLContext* context = mRenderState ? mRenderState->mOpenGLContext : nullptr;
        // The OpenGL object can only be released in its own context; elsewhere the object alone goes.
        if (context && juce::OpenGLContext::getCurrentContext() == context)
            mTexture->release();
        mTexture.reset();
    }
    mNeedsNewImage = true;
    SmartComponent::OpenGLContextClosing();
}

void OpenGLRenderedSmartComponent::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mCachedImage)
        mCachedImage->invalidateAll();
}

BaseViewOpenGLAdapter::BaseViewOpenGLAdapter(const std::string& inName) : SmartComponent(inName) {}

void BaseViewOpenGLAdapter::RenderSelfOpenGL()
{
    if (mOpenGLInitialised.load())
        return;
    if (MayChangeComponents())
    {
        OpenGLContextCreated();
        return;
    }
    // The components take up the context on the message thread.
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<BaseViewOpenGLAdapter>(this)] {
        if (self != nullptr && !self->mOpenGLInitialised.load())
            self->Guard("OpenGLContextCreated", [&] { self->OpenGLContextCreated(); });
    });
}

void BaseViewOpenGLAdapter::OpenGLContextCreated()
{
    mOpenGLInitialised = true;
    SmartComponent::OpenGLContextCreated();
}

} // namespace Norvane::JuceNorvaneLib

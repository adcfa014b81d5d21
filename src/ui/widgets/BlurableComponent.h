#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>

namespace Norvane::JuceNorvaneLib {

// Shows its children, or, while its owner slides it, a motion-blurred picture of them drawn with
// OpenGL. Without OpenGL there is no blur. The OpenGL objects it makes (shader programs, the
// snapshot's texture, the offscreen texture and its framebuffer) belong to one context: they are
// released when that context closes and made again in the next one.
class BlurableComponent : public DeclarativeUI::SmartComponent
{
public:
    enum Direction
    {
        kNone = 0,
        kHorizontal = 1,
        kVertical = 2,
        kBoth = 3
    };

    explicit BlurableComponent(const std::string& inName);
    ~BlurableComponent() override;

    static BlurableComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    // The owner's protocol: begin, steps while moving (speed in pixels per tick), end.
    void BeginBlur();
    void StepBlur(bool inHorizontal, float inSpeed);
    void EndBlur();
    // Sets the direction and size at once (a step does this from the speed).
    void SetBlur(int inDirection, float inBlurSize);

    int GetBlurDirection() const { return mBlurDirection; }
    float GetBlurSize() const { return mBlurSize; }
    bool IsRedrawRequested() const { return mRedrawRequested; }
    bool IsSnapshotNeeded() const { return mSnapshotNeeded; }
    const juce::Image& GetSnapshot() const { return mSnapshot; }
    // How many times the OpenGL objects were made (once per context that blurred).
    int GetGLObjectGeneration() const { return mGLGeneration; }
    // The blur size each pass receives, in order (for direction 3: the horizontal pass, then the
    // vertical one); empty for direction 0.
    static std::vector<float> PassBlurSizes(int inDirection, float inBlurSize);

    void RefreshSnapshots() override;
    void RenderOpenGLContent() override;
    void OpenGLContextClosing() override;
    bool UsesOpenGL() const override;

    // Takes the snapshot now (what the snapshot pass does when one is pending).
    void TakeSnapshotIfNeeded();

private:
    struct GLObjects;

    void ReleaseGLObjects();

    bool mRedrawRequested = false;
    bool mSnapshotTextureLoaded = false;
    bool mSavedInterceptsMouse = true;
    bool mSavedChildrenIntercept = true;
    juce::Image mSnapshot;
    float mBlurSize = 0.0f;
    int mBlurDirection = kNone;
    bool mSnapshotNeeded = false;
    int mGLGeneration = 0;
    std::unique_ptr<GLObjects> mGL;
};

} // namespace Norvane::JuceNorvaneLib

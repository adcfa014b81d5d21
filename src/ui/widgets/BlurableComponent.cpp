/*
 * Draws a motion-blurred picture of the component's children with OpenGL while a blur direction is
 * set. BeginBlur asks for a snapshot, the snapshot pass takes it and hides the children, and
 * RenderOpenGLContent uploads the image and draws it in one shader pass, or two when both
 * directions are blurred. EndBlur shows the children again and clears the direction. The shaders,
 * textures and buffers sit in one GLObjects bound to a single context, built at the first blurred
 * frame. mSnapshotNeeded holds drawing back until the picture exists, and mSnapshotTextureLoaded
 * keeps it from being uploaded again at each frame.
 */
#include "widgets/BlurableComponent.h"

#include "CLog.h"
#include "DeclarativeUI/ViewRenderState.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace juce::gl;

namespace {

// Maps the quad's corners from -1..1 to texture coordinates 0..1. With flip set, the top edge (y =
// 1) reads v = 0 instead of v = 1, which turns an image stored top row first the right way up.
const char* const kVertexShader = R"(
attribute vec2 position;
uniform float flip;
varying vec2 textureCoordinate;
void main()
{
    textureCoordinate = vec2((position.x + 1.0) * 0.5, flip > 0.5 ? (1.0 - position.y) * 0.5 : (position.y + 1.0) * 0.5);
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// One axis of the blur: radius r = max(blurSize, 0), steps = floor(min(0.7 r, sqrt(r) pi)) samples
// on each side, r / steps texels apart; the centre weighs t = bloom / (2 steps + 1), the sample i
// t (cos(i / (steps + 1) / pi) + 1) / 2.
juce::String FragmentShader(const char* inSizeName, const char* inAxis)
{
    // The loop has a constant bound because older GLSL versions demand one; the break ends it at
    // the real sample count. A radius of 9 gives min(6.3, 9.42), so 6 samples a side, 1.5 texels
    // apart. A radius of 1 gives 0 steps, and the centre sample with its full weight is then a
    // plain copy. SIZE is replaced with case respected, so blurSize stays intact.
    return juce::String(R"(
uniform sampler2D source;
uniform float SIZE;
uniform float blurSize;
uniform float bloom;
varying vec2 textureCoordinate;
void main()
{
    float radius = max(blurSize, 0.0);
    float steps = floor(min(0.7 * radius, sqrt(radius) * 3.14159265));
    float weight = bloom / (2.0 * steps + 1.0);
    vec4 sum = texture2D(source, textureCoordinate) * weight;
    if (steps >= 1.0)
    {
        vec2 spacing = AXIS * (radius / steps) / SIZE;
        for (int i = 1; i <= 64; ++i)
        {
            float step = float(i);
            if (step > steps)
                break;
            float w = weight * (cos(step / (steps + 1.0) / 3.14159265) + 1.0) * 0.5;
            sum += texture2D(source, textureCoordinate + spacing * step) * w;
            sum += texture2D(source, textureCoordinate - spacing * step) * w;
        }
    }
    gl_FragColor = sum;
}
)")
        .replace("SIZE", inSizeName)
        .replace("AXIS", inAxis);
}

} // namespace

// What the blur made in one OpenGL context; made again in the next one.
struct BlurableComponent::GLObjects
{
    explicit GLObjects(juce::OpenGLContext& inContext) : mContext(&inContext) {}

    // Builds both programs before the quad, so a shader that fails leaves no buffer behind to
    // delete. On false the caller drops the whole object.
    bool Compile()
    {
        // The index is the axis: 0 is horizontal, 1 vertical. The size names become uniform names
        // in the shader, so Draw has to be given the one that matches its axis.
        const char* sizes[] = {"width", "height"};
        const char* axes[] = {"vec2(1.0, 0.0)", "vec2(0.0, 1.0)"};
        for (int axis = 0; axis < 2; ++axis)
        {
            auto program = std::make_unique<juce::OpenGLShaderProgram>(*mContext);
            if (!program->addVertexShader(juce::OpenGLHelpers::translateVertexShaderToV3(kVertexShader)) ||
                !program->addFragmentShader(
                    juce::OpenGLHelpers::translateFragmentShaderToV3(FragmentShader(sizes[axis], axes[axis]))) ||
                !program->link())
            {
                NLOG("gui", kLogError, "Blur shader: ", program->getLastError().toStdString());
                return false;
            }
            mPrograms[axis] = std::move(program);
        }
        // The corners follow triangle strip order: bottom left, bottom right, top left, top right.
        const GLfloat quad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        glGenBuffers(1, &mQuad);
        glBindBuffer(GL_ARRAY_BUFFER, mQuad);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return true;
    }

    // Deletes everything; the context is current (it is closing).
    void Release()
    {
        mSnapshotTexture.release();
        for (auto& program : mPrograms)
            program.reset();
        if (mFramebuffer != 0)
            glDeleteFramebuffers(1, &mFramebuffer);
        if (mOffscreenTexture != 0)
            glDeleteTextures(1, &mOffscreenTexture);
        if (mQuad != 0)
            glDeleteBuffers(1, &mQuad);
        // Zero means not made, so a second call finds nothing left to delete.
        mFramebuffer = mOffscreenTexture = mQuad = 0;
    }

    // Makes the texture and framebuffer once but allocates the storage at each call, so it follows
    // the component's size. It returns with the offscreen framebuffer bound: the next Draw lands
    // there, and the caller has to bind the former one again.
    void EnsureOffscreen(int inWidth, int inHeight)
    {
        if (mOffscreenTexture == 0)
        {
            glGenTextures(1, &mOffscreenTexture);
            glGenFramebuffers(1, &mFramebuffer);
        }
        glBindTexture(GL_TEXTURE_2D, mOffscreenTexture);
        // The default minifying filter expects mipmaps, which this texture lacks. Linear filtering
        // also lets the blur sample between texels, since its spacing is rarely whole.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, inWidth, inHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mOffscreenTexture, 0);
    }

    // Draws the source texture over the whole viewport through the program of the axis.
    void Draw(int inAxis, GLuint inTexture, bool inClear, bool inFlip, const char* inSizeName, float inSize,
              float inBlurSize)
    {
        // The framebuffer and viewport are the caller's to set. The program has to be in use
        // before the uniforms, which go to the current program.
        juce::OpenGLShaderProgram& program = *mPrograms[inAxis];
        program.use();
        program.setUniform(inSizeName, inSize);
        program.setUniform("blurSize", inBlurSize);
        program.setUniform("bloom", 1.0f);
        program.setUniform("flip", inFlip ? 1.0f : 0.0f);
        program.setUniform("source", 0);
        // glClear ignores the viewport and would wipe the rest of the frame, so only the offscreen
        // pass asks for it; its fresh storage has undefined contents.
        if (inClear)
        {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, inTexture);
        // Samples past the border repeat the edge texel rather than wrap round to the opposite
        // side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLint position = glGetAttribLocation(program.getProgramID(), "position");
        // With a buffer bound, the null pointer below is an offset into it, so the binding has to
        // come first.
        glBindBuffer(GL_ARRAY_BUFFER, mQuad);
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(static_cast<GLuint>(position));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Not owned; compared with the current context to tell whether these objects can still be used
    // or deleted.
    juce::OpenGLContext* mContext;
    std::unique_ptr<juce::OpenGLShaderProgram> mPrograms[2];
    juce::OpenGLTexture mSnapshotTexture;
    GLuint mOffscreenTexture = 0;
    GLuint mFramebuffer = 0;
    GLuint mQuad = 0;
};

BlurableComponent::BlurableComponent(const std::string& inName) : SmartComponent(inName)
{
    mUsesOpenGL = true;
}

BlurableComponent::~BlurableComponent()
{
    // The objects can only be deleted in their context; without it they go with the context.
    if (mGL && mGL->mContext == juce::OpenGLContext::getCurrentContext())
        mGL->Release();
}

BlurableComponent* BlurableComponent::Create(rapidxml::xml_node<char>*, const std::string& inTitle,
                                             DeclarativeUI::UIBuilderContext&)
{
    return new BlurableComponent(inTitle);
}

// Does nothing once a direction is set, so the calls StepBlur makes on later ticks ask for no new
// snapshot.
void BlurableComponent::BeginBlur()
{
    if (mBlurDirection == kNone)
    {
        getInterceptsMouseClicks(mSavedInterceptsMouse, mSavedChildrenIntercept);
        setInterceptsMouseClicks(false, false);
        mSnapshotTextureLoaded = false;
        mSnapshotNeeded = true;
        mRedrawRequested = true;
    }
}

void BlurableComponent::StepBlur(bool inHorizontal, float inSpeed)
{
    // Cleared before BeginBlur, which may set it again; after the call it tells whether this step
    // changed the picture.
    mRedrawRequested = false;
    BeginBlur();
    const int direction = inHorizontal ? kHorizontal : kVertical;
    if (mBlurDirection != kNone && mBlurDirection != direction)
        mRedrawRequested = true;
    mBlurDirection = direction;
    // The size grows with the speed and the extent along the movement: speed 5 across a width of
    // 300 gives 5 * 0.04 * 300 = 60. A steady speed gives the same size and asks for no redraw.
    const float size = inSpeed * 0.04f * static_cast<float>(inHorizontal ? getWidth() : getHeight());
    if (size != mBlurSize)
        mRedrawRequested = true;
    mBlurSize = size;
}

void BlurableComponent::EndBlur()
{
    setInterceptsMouseClicks(mSavedInterceptsMouse, mSavedChildrenIntercept);
    for (juce::Component* child : getChildren())
        child->setVisible(true);
    // Tested before the direction is reset: only a blur that was on leaves a picture to replace.
    if (mBlurDirection != kNone)
        mRedrawRequested = true;
    mBlurDirection = kNone;
}

// Asks for neither snapshot nor redraw, so BeginBlur has to come first: with a direction already
// set it would do nothing. StepBlur sets a single axis, so kBoth comes in through here.
void BlurableComponent::SetBlur(int inDirection, float inBlurSize)
{
    mBlurDirection = inDirection;
    mBlurSize = inBlurSize;
}

// A size of 20 gives {21} for one axis and {11, 21} for both. The added 1 turns size 0 into radius
// 1, which the shader draws as a plain copy. RenderOpenGLContent works out the last pass's value
// itself, so the two have to change together.
std::vector<float> BlurableComponent::PassBlurSizes(int inDirection, float inBlurSize)
{
    switch (inDirection)
    {
    case kHorizontal:
    case kVertical:
        return {inBlurSize + 1.0f};
    case kBoth:
        return {inBlurSize * 0.5f + 1.0f, inBlurSize + 1.0f};
    default:
        return {};
    }
}

void BlurableComponent::TakeSnapshotIfNeeded()
{
    if (!mSnapshotNeeded)
        return;
    // Taken before the children are hidden, or they would be absent from the picture.
    mSnapshot = CreateSnapshot();
    mSnapshotNeeded = false;
    // The picture stands in for the children while the blur is on.
    for (juce::Component* child : getChildren())
        child->setVisible(false);
}

void BlurableComponent::RefreshSnapshots()
{
    TakeSnapshotIfNeeded();
    SmartComponent::RefreshSnapshots();
}

void BlurableComponent::RenderOpenGLContent()
{
    DeclarativeUI::ViewRenderState* state = GetRenderState();
    juce::OpenGLContext* context = juce::OpenGLContext::getCurrentContext();
    // While a snapshot is pending, mSnapshot may still hold the picture of an earlier blur, so
    // nothing is drawn.
    if (mSnapshotNeeded || !state || !context || mBlurDirection == kNone || !mSnapshot.isValid())
        return;

    // A context made again since the last blur: the old objects died with the old context.
    if (mGL && mGL->mContext != context)
        mGL.reset();
    if (!mGL)
    {
        // Compiled in a local first: a failure leaves mGL null, and the next frame tries again.
        auto objects = std::make_unique<GLObjects>(*context);
        if (!objects->Compile())
            return;
        mGL = std::move(objects);
        mSnapshotTextureLoaded = false;
        ++mGLGeneration;
    }
    if (!mSnapshotTextureLoaded)
    {
        // Uploading needs a current context, which is why it waits for the first blurred frame.
        mGL->mSnapshotTexture.loadImage(mSnapshot);
        mSnapshotTextureLoaded = true;
    }

    // The component's area in the frame's pixels (OpenGL's rows count from the bottom).
    const float scale = static_cast<float>(context->getRenderingScale());
    juce::Component* root = state->mRootComponent ? state->mRootComponent : getTopLevelComponent();
    const juce::Rectangle<int> area = root->getLocalArea(this, getLocalBounds());
    const int width = juce::roundToInt(static_cast<float>(area.getWidth()) * scale);
    const int height = juce::roundToInt(static_cast<float>(area.getHeight()) * scale);
    const int left = juce::roundToInt(static_cast<float>(area.getX()) * scale);
    // With a root 600 high and an area ending at 250, the bottom is 350, or 700 pixels at scale 2.
    const int bottom = juce::roundToInt(static_cast<float>(root->getHeight() - area.getBottom()) * scale);
    if (width <= 0 || height <= 0)
        return;

    // Read before EnsureOffscreen binds its own framebuffer; the frame may be drawn into one other
    // than 0.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLuint source = mGL->mSnapshotTexture.getTextureID();
    int axis = mBlurDirection == kVertical ? 1 : 0;
    if (mBlurDirection == kBoth)
    {
        mGL->EnsureOffscreen(width, height);
        glViewport(0, 0, width, height);
        // The horizontal pass fills the offscreen texture from its origin and flips the snapshot
        // upright, so the vertical pass must not flip again.
        mGL->Draw(0, source, true, true, "width", static_cast<float>(width), PassBlurSizes(kBoth, mBlurSize)[0]);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        source = mGL->mOffscreenTexture;
        axis = 1;
    }
    glViewport(left, bottom, width, height);
    const bool vertical = axis == 1;
    // The snapshot texture is stored top row first; the offscreen one is already upright.
    mGL->Draw(axis, source, false, mBlurDirection != kBoth, vertical ? "height" : "width",
              static_cast<float>(vertical ? height : width), mBlurSize + 1.0f);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void BlurableComponent::ReleaseGLObjects()
{
    if (mGL && mGL->mContext == juce::OpenGLContext::getCurrentContext())
        mGL->Release();
    mGL.reset();
    // The image itself is kept, so a blur that is still on uploads it again in the next context.
    mSnapshotTextureLoaded = false;
}

void BlurableComponent::OpenGLContextClosing()
{
    ReleaseGLObjects();
    SmartComponent::OpenGLContextClosing();
}

// Without a blur the answer comes from the children, through nested components too; a child that
// is no SmartComponent counts as not using OpenGL.
bool BlurableComponent::UsesOpenGL() const
{
    // While blurred, the picture is drawn with OpenGL whatever the children are.
    if (mBlurDirection != kNone || getNumChildComponents() == 0)
        return SmartComponent::UsesOpenGL();
    for (juce::Component* child : getChildren())
        if (auto* smart = dynamic_cast<DeclarativeUI::SmartComponent*>(child); smart && smart->UsesOpenGL())
            return true;
    return false;
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Holds the OpenGL state for drawing a tree of components: nested viewports with their clipping,
 * the shader programs and an offscreen image. PushViewport and PopViewport must be paired around
 * the drawing of an area; both end in Apply, which records the rectangles and passes them to
 * OpenGL if a context is current. UseShaderProgram builds a program on first use from a source
 * that SetProgramSource may have replaced, and keeps it until ReleasePrograms. Areas come in
 * component units and are scaled to pixels by the display scale.
 */
#include "DeclarativeUI/ViewRenderState.h"

#include "CLog.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

using namespace juce::gl;

namespace {

// Every program passes the first texture coordinate through and transforms the vertex by the
// projection and model-view matrices.
const char* const kVertex = R"(
varying vec2 texCoord;
void main()
{
    texCoord = gl_MultiTexCoord0.xy;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// One axis of the blur: radius = max(blurSize, 0), steps = int(min(0.7 radius, sqrt(radius) pi)),
// r = radius / steps, t = bloom / (2 steps + 1); the sample i weighs t (cos(i / (steps + 1) / pi) + 1) / 2.
#define NORVANE_BLUR_FRAGMENT(SIZE, AXIS)                                                          \
    "uniform sampler2D texture0;\n"                                                                \
    "uniform float " SIZE ";\n"                                                                    \
    "uniform float blurSize;\n"                                                                    \
    "uniform float bloom;\n"                                                                       \
    "varying vec2 texCoord;\n"                                                                     \
    "void main()\n"                                                                                \
    "{\n"                                                                                          \
    "    const float pi = 3.141592653589793;\n"                                                    \
    "    float radius = max(blurSize, 0.0);\n"                                                     \
    "    float steps = floor(min(0.7 * radius, sqrt(radius) * pi));\n"                             \
    "    float t = bloom / (2.0 * steps + 1.0);\n"                                                 \
    "    vec4 colour = t * texture2D(texture0, texCoord);\n"                                       \
    "    if (steps >= 1.0)\n"                                                                      \
    "    {\n"                                                                                      \
    "        vec2 spacing = " AXIS " * (radius / steps) / " SIZE ";\n"                             \
    "        for (int i = 1; i <= 256; ++i)\n"                                                     \
    "        {\n"                                                                                  \
    "            float s = float(i);\n"                                                            \
    "            if (s > steps)\n"                                                                 \
    "                break;\n"                                                                     \
    "            float w = t * (cos(s / (steps + 1.0) / pi) + 1.0) * 0.5;\n"                       \
    "            colour += w * (texture2D(texture0, texCoord + spacing * s)\n"                     \
    "                           + texture2D(texture0, texCoord - spacing * s));\n"                 \
    "        }\n"                                                                                  \
    "    }\n"                                                                                      \
    "    gl_FragColor = colour;\n"                                                                 \
    "}\n"

// A Gaussian along one axis: K = 2 int(sigma), w(i) = g exp(-i^2 / (2 sigma^2)),
// g = 1 / (2 pi sigma^2); the weighted sum is normalised and multiplied by glowMultiplier.
#define NORVANE_CONVO_FRAGMENT(SIZE, OFFSET)                                                       \
    "uniform sampler2D sourceTexture;\n"                                                           \
    "uniform float sigma;\n"                                                                       \
    "uniform float glowMultiplier;\n"                                                              \
    "uniform float " SIZE ";\n"                                                                    \
    "varying vec2 texCoord;\n"                                                                     \
    "void main()\n"                                                                                \
    "{\n"                                                                                          \
    "    float g = 1.0 / (2.0 * 3.14159 * sigma * sigma);\n"                                       \
    "    int k = 2 * int(sigma);\n"                                                                \
    "    vec4 sum = vec4(0.0);\n"                                                                  \
    "    float weights = 0.0;\n"                                                                   \
    "    for (int i = -256; i <= 256; ++i)\n"                                                      \
    "    {\n"                                                                                      \
    "        if (i < -k || i > k)\n"                                                               \
    "            continue;\n"                                                                      \
    "        float d = float(i);\n"                                                                \
    "        float w = g * exp(-(d * d) / (2.0 * sigma * sigma));\n"                               \
    "        sum += texture2D(sourceTexture, texCoord + " OFFSET ") * w;\n"                        \
    "        weights += w;\n"                                                                      \
    "    }\n"                                                                                      \
    "    gl_FragColor = weights > 0.0 ? glowMultiplier * sum / weights : vec4(0.0);\n"             \
    "}\n"

// The position in this table is the index that UseShaderProgram takes, so the order must match the
// index constants. Both blurs come as an X and a Y program, each working along one axis. In the
// first, blurSize 4 gives min(2.8, 6.28), so 2 steps spaced 2 texels apart. In the convolution,
// sigma 3 gives k = 6 and 13 samples; its weights are symmetric, so the minus sign in the Y offset
// does not change the sum.
const ViewRenderState::ProgramSource kShaderPrograms[ViewRenderState::kNoProgram] = {
    {"Default Useless Shader", "nothing", "nothing"},
    {"Blur Shader X", kVertex, NORVANE_BLUR_FRAGMENT("width", "vec2(1.0, 0.0)")},
    {"Blur Shader Y", kVertex, NORVANE_BLUR_FRAGMENT("height", "vec2(0.0, 1.0)")},
    {"Texture Shader", kVertex,
     "uniform sampler2D texture0;\n"
     "varying vec2 texCoord;\n"
     "void main()\n"
     "{\n"
     "    gl_FragColor = texture2D(texture0, texCoord);\n"
     "}\n"},
    {"Convo Blur X", kVertex, NORVANE_CONVO_FRAGMENT("width", "vec2(d / width, 0.0)")},
    {"Convo Blur Y", kVertex, NORVANE_CONVO_FRAGMENT("height", "vec2(0.0, -d / height)")},
};

#undef NORVANE_BLUR_FRAGMENT
#undef NORVANE_CONVO_FRAGMENT

} // namespace

// Returns the built-in source, not one set through SetProgramSource. An index out of range gives
// the nearest entry.
const ViewRenderState::ProgramSource& ViewRenderState::GetProgramSource(int inIndex)
{
    return kShaderPrograms[std::clamp(inIndex, 0, static_cast<int>(kNoProgram) - 1)];
}

// Rounds the edges and not the size, so the result covers every pixel the area touches. At scale
// 1.5, x = 3 with width 5 runs from 4.5 to 12 and becomes 4 to 12, a width of 8.
juce::Rectangle<int> ScaleOutward(juce::Rectangle<int> inArea, float inScale)
{
    const float s = inScale;
    const int left = static_cast<int>(std::floor(static_cast<float>(inArea.getX()) * s));
    const int top = static_cast<int>(std::floor(static_cast<float>(inArea.getY()) * s));
    const int right = static_cast<int>(std::ceil(static_cast<float>(inArea.getRight()) * s));
    const int bottom = static_cast<int>(std::ceil(static_cast<float>(inArea.getBottom()) * s));
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

ViewRenderState::ViewRenderState()
{
    // Each object gets its own copy, so replacing a source leaves the shared table and other
    // objects unchanged.
    for (int index = 0; index < kNoProgram; ++index)
        mProgramSources[static_cast<size_t>(index)] = kShaderPrograms[index];
}

// Ignores the fixed pipeline and indices out of range. The source is read when a program is built,
// so for one already built or failed the new text takes effect after ReleasePrograms.
void ViewRenderState::SetProgramSource(int inIndex, const ProgramSource& inSource)
{
    if (inIndex > kFixedPipeline && inIndex < kNoProgram)
        mProgramSources[static_cast<size_t>(inIndex)] = inSource;
}

ViewRenderState::~ViewRenderState() = default;

void ViewRenderState::Apply(juce::Rectangle<int> inScissor, juce::Rectangle<int> inViewport)
{
    // Recorded before the context test, so the values are up to date even when nothing reaches
    // OpenGL.
    mAppliedScissor = inScissor;
    mAppliedViewport = inViewport;
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return;
    // The scissor box has no effect while the test is disabled.
    glEnable(GL_SCISSOR_TEST);
    glScissor(inScissor.getX(), inScissor.getY(), inScissor.getWidth(), inScissor.getHeight());
    glViewport(inViewport.getX(), inViewport.getY(), inViewport.getWidth(), inViewport.getHeight());
}

// The viewport keeps the full area while the scissor is cut to the enclosing one, so a partly
// hidden child is clipped and not squeezed. In a parent from 0 to 100, a child from 80 to 120
// keeps a viewport 40 wide and draws in 80 to 100. A later change of scale does not touch
// rectangles already on the stacks.
void ViewRenderState::PushViewport(juce::Rectangle<int> inArea)
{
    const juce::Rectangle<int> viewport = ScaleOutward(inArea, mDisplayScale.load());
    mViewportStack.push_back(viewport);
    juce::Rectangle<int> scissor = viewport;
    if (!mScissorStack.empty())
    {
        scissor = viewport.getIntersection(mScissorStack.back());
        // An empty scissor lets no pixel through, and areas pushed inside it intersect to empty as
        // well.
        if (scissor.isEmpty())
            scissor = {};
    }
    mScissorStack.push_back(scissor);
    Apply(scissor, viewport);
}

void ViewRenderState::PopViewport()
{
    if (!mViewportStack.empty())
        mViewportStack.pop_back();
    if (!mScissorStack.empty())
        mScissorStack.pop_back();
    // With the last area popped, or on a pop too many, drawing returns to the whole root
    // component, or to an empty rectangle without one.
    if (mScissorStack.empty() || mViewportStack.empty())
    {
        const juce::Rectangle<int> bounds =
            mRootComponent ? ScaleOutward(mRootComponent->getLocalBounds(), mDisplayScale.load()) : juce::Rectangle<int>();
        Apply(bounds, bounds);
        return;
    }
    Apply(mScissorStack.back(), mViewportStack.back());
}

// An index out of range changes nothing. The fixed pipeline is recorded even without a context;
// for other indices the current program then stays as it was.
void ViewRenderState::UseShaderProgram(int inIndex)
{
    if (inIndex < 0 || inIndex >= kNoProgram)
        return;
    juce::OpenGLContext* context = juce::OpenGLContext::getCurrentContext();
    if (inIndex == kFixedPipeline)
    {
        if (context)
            glUseProgram(0);
        mCurrentProgram = kFixedPipeline;
        return;
    }
    if (!context)
        return;
    // The failure flag keeps a broken source from being compiled again at each use.
    if (!mPrograms[inIndex] && !mProgramFailed[inIndex])
    {
        const ProgramSource& source = mProgramSources[static_cast<size_t>(inIndex)];
        auto program = std::make_unique<juce::OpenGLShaderProgram>(*context);
        // The chain stops at the first failing step, so the error logged below belongs to that
        // step.
        const bool built = program->addVertexShader(source.mVertex) && program->addFragmentShader(source.mFragment) &&
                           program->link();
        if (built)
            mPrograms[inIndex] = std::move(program);
        else
        {
            // A program that does not build is never used: the components draw nothing with it.
            mProgramFailed[inIndex] = true;
            NLOG("gui", kLogError, "Shader program \"", source.mName,
                 "\" failed to build: ", program->getLastError().toStdString());
        }
    }
    if (!mPrograms[inIndex])
    {
        // Unbinds whatever program was active, and kNoProgram lets callers see that the one they
        // asked for is not in use.
        glUseProgram(0);
        mCurrentProgram = kNoProgram;
        return;
    }
    mPrograms[inIndex]->use();
    mCurrentProgram = inIndex;
}

// Programs belong to the context they were built in, so call this while that context is still
// current, before another one takes over. Clearing the failure flags gives failed programs a new
// try.
void ViewRenderState::ReleasePrograms()
{
    for (auto& program : mPrograms)
        program.reset();
    mProgramFailed.fill(false);
    mCurrentProgram = kNoProgram;
}

void ViewRenderState::EnsureOffscreenImage()
{
    if (!mNeedsOpenGL)
    {
        // The pixel pointer refers to the image's memory, so the two are dropped together.
        mOffscreenImage.reset();
        mPixels = nullptr;
        return;
    }
    // Without a root of positive size there is nothing to measure, and an existing image is kept.
    if (!mRootComponent || mRootComponent->getWidth() <= 0 || mRootComponent->getHeight() <= 0)
        return;
    const juce::Rectangle<int> needed = ScaleOutward(mRootComponent->getLocalBounds(), mDisplayScale.load());
    // A larger image is reused: 800 by 600 serves 640 by 480. If one side is too small, the new
    // image takes exactly the needed size, so 900 by 500 loses height. Users must not take the
    // image size for the component size.
    if (mOffscreenImage && mOffscreenImage->getWidth() >= needed.getWidth() &&
        mOffscreenImage->getHeight() >= needed.getHeight())
        return;
    // The new image starts transparent and the old content is not copied. Whoever still shares the
    // old image keeps it alive but no longer sees updates.
    mOffscreenImage = std::make_shared<juce::Image>(juce::Image::ARGB, needed.getWidth(), needed.getHeight(), true);
    juce::Image::BitmapData data(*mOffscreenImage, juce::Image::BitmapData::readWrite);
    mPixels = data.data;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

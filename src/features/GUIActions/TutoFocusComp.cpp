/*
 * Draws a translucent shade over the editor with clear holes at the zones of the running step, and
 * turns its buttons and the Left key into calls on mOwner. SetZones stores the zone sources;
 * UpdateFocusRegion turns them into holes, shade, outlines and clip, and publishes a Frame under
 * mFrameLock. The software painting and the OpenGL pass each take a copy of that Frame, while
 * hitTest reads the members directly. The sources therefore have to be set before the region is
 * updated, and the region updated again after a resize or a scroll.
 */
#include "GUIActions/TutoFocusComp.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "GUIActions/TutorialAction.h"
#include "widgets/OpenGLDrawing.h"
#include "widgets/ZoomableComponent.h"
#include "xml_tools.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

constexpr const char* kLocation = "jucenorvanelib/src/GUIActions/TutorialAction";
// An alpha of 125 out of 255 keeps about half of the editor's brightness. Both drawing paths use
// these two colours, so a change here shows in software and in OpenGL alike.
const juce::Colour kShade = juce::Colours::black.withAlpha(static_cast<juce::uint8>(125));
const juce::Colour kGlow = juce::Colours::white.withAlpha(static_cast<juce::uint8>(230));

// The component's own area in the overlay's coordinates.
juce::Rectangle<int> AreaIn(const juce::Component& inOverlay, juce::Component& inComponent)
{
    return inOverlay.getLocalArea(&inComponent, inComponent.getLocalBounds());
}

} // namespace

TutoFocusComp* TutoFocusComp::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                     UIBuilderContext& ioContext)
{
    // Held by a unique_ptr until the end, so that each throw below destroys the half-configured
    // overlay. The final release hands ownership to the caller.
    auto overlay = std::make_unique<TutoFocusComp>(inTitle);
    const rapidxml::xml_node<char>* style = UIBuilderUtils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                                  ioContext.mPredefinedStyles,
                                                                  ioContext.mStringConstants);
    std::string name;
    if (const rapidxml::xml_attribute<char>* viewport = UIBuilderUtils::GetAttribute("viewport", inElement, style))
        name = ApplyStringConstants(std::string(viewport->value(), viewport->value_size()), ioContext.mStringConstants);
    if (!name.empty())
    {
        // The viewport is looked up now, not later, so it has to be known to the context before
        // this overlay is created.
        SmartComponent* component = ioContext.FindComponent(name);
        if (!component)
            throw CException(inTitle + ": viewport comp " + name + " not found.", kLocation, __LINE__);
        auto* zoomable = dynamic_cast<ZoomableComponent*>(component);
        if (!zoomable)
            throw CException(inTitle + ": viewport comp " + name + " is not a ZoomableComponent.", kLocation, __LINE__);
        overlay->mViewport = zoomable;
        // Scrolling moves the components under the overlay. Without this connection the holes
        // would stay at the positions they had when the step was shown.
        if (!SignalConnector(zoomable, overlay.get()).Connect("IsScrolling", "ViewportScrolled"))
            throw CException(overlay->getName().toStdString() + ": can't connect to signal IsScrolling of zoomable " +
                                 name,
                             kLocation, __LINE__);
    }
    return overlay.release();
}

TutoFocusComp::TutoFocusComp(const std::string& inTitle)
    : SmartComponent(inTitle)
    , ISmartComponentListener(inTitle)
{
    mUsesOpenGL = true;
    // Registered in the constructor because Create connects to this slot right after construction.
    // The int is ignored: the region is recomputed from the components' present positions whatever
    // its value.
    Slots::RegisterSlot<void(int)>("ViewportScrolled", [this](int) { UpdateFocusRegion(); });
}

TutoFocusComp::~TutoFocusComp()
{
    ExpireSlotConnections();
    // Null entries are optional buttons that were not found, or buttons already destroyed and
    // cleared by onSmartComponentDeleted. The others must stop calling a listener that is going
    // away.
    for (SmartComponent* button : {mRestart, mBack, mClose, mNext})
        if (button)
            button->RemoveListener(this);
}

void TutoFocusComp::UpdateAfterChildrenLoading()
{
    // A null parent counts as a missing child and throws too, so the pointers filled through this
    // helper are not null once loading has succeeded.
    const auto required = [this](SmartComponent* inParent, const char* inName) {
        SmartComponent* child = inParent ? inParent->GetChildComponent(inName, true) : nullptr;
        if (!child)
            throw CException(getName().toStdString() + ": child " + inName + " not found.", kLocation, __LINE__);
        return child;
    };
    mTextBox = required(this, "tuto_TextBox");
    // Restart and Back are looked up without the helper and may stay null, which is why their
    // users test them first.
    mRestart = mTextBox->GetChildComponent("tuto_TextBox_Restart", true);
    mBack = mTextBox->GetChildComponent("tuto_TextBox_Back", true);
    mSteps = required(mTextBox, "tuto_TextBox_Steps");
    mClose = required(mTextBox, "tuto_TextBox_Close");
    mNext = required(mTextBox, "tuto_TextBox_Next");
    mTitleText = required(mTextBox, "tuto_TextBox_Title");
    mText = required(mTextBox, "tuto_TextBox_Text");
    mBubble = required(this, "tuto_OpenGLSmartComp");
    for (SmartComponent* button : {mRestart, mBack, mClose, mNext})
        if (button)
            button->AddListener(this);
    // SetNextIsClose overwrites the button's text with "Close" on the last step. The loaded text
    // is kept to put it back when the user steps back or starts another tutorial.
    mNextText = mNext->GetText();
}

void TutoFocusComp::resized()
{
    SmartComponent::resized();
    // Recomputed here, on the message thread, rather than marked for the drawing to redo.
    UpdateFocusRegion();
    repaint();
}

void TutoFocusComp::SetZones(SmartComponent* inFocused, const std::vector<SmartComponent*>& inComponents, bool inDim,
                             bool inSplit)
{
    // The sources are held as SafePointers, which JUCE sets to null when a component is destroyed,
    // so a later UpdateFocusRegion skips it. Storing them changes nothing on screen until that
    // call.
    mFocused = inFocused;
    mComponents.clear();
    for (SmartComponent* component : inComponents)
        mComponents.emplace_back(component);
    mDim = inDim;
    mSplit = inSplit;
}

void TutoFocusComp::UpdateFocusRegion()
{
    std::vector<juce::Rectangle<int>> sources;
    // A living focused component takes precedence, and the list is used only without one.
    if (mFocused)
        sources.push_back(AreaIn(*this, *mFocused));
    else
        for (const auto& component : mComponents)
            if (component)
                sources.push_back(AreaIn(*this, *component));

    mHoles.clear();
    mInnerOutlines.clear();
    mOuterOutlines.clear();
    // Unsplit sources merge into one bounding zone: (10, 10, 20, 20) and (50, 10, 20, 20) give
    // (10, 10, 60, 20), gap included. Split sources keep one hole each. With no source the zone
    // stays empty, AddFocusZone drops it and the whole overlay is shaded.
    if (!mSplit)
    {
        juce::Rectangle<int> zone;
        if (!sources.empty())
        {
            zone = sources.front();
            for (const juce::Rectangle<int>& source : sources)
                zone = zone.getUnion(source);
        }
        AddFocusZone(zone);
    }
    else
    {
        for (const juce::Rectangle<int>& source : sources)
            AddFocusZone(source);
    }

    // The shade starts as the full area and loses each hole. Subtracting from a single rectangle
    // leaves pieces that do not overlap, which matters because a translucent colour filled twice
    // would look darker.
    mShadeRegion.clear();
    if (getWidth() > 0 && getHeight() > 0)
        mShadeRegion.add(getLocalBounds());
    for (auto hole = mHoles.rbegin(); hole != mHoles.rend() && !mShadeRegion.isEmpty(); ++hole)
        mShadeRegion.subtract(*hole);

    // An empty clip means no limit. It is set only for a dimmed step with a viewport; holes
    // reaching beyond the viewport are then covered by the shade outside it.
    mClip = {};
    if (mDim && mViewport)
        mClip = AreaIn(*this, *mViewport);

    // The frame is built in a local and moved in at the end, so the lock is held just for the move
    // and a drawing thread sees either the old frame or the complete new one.
    Frame frame;
    frame.mWidth = getWidth();
    frame.mHeight = getHeight();
    frame.mHoles = mHoles;
    for (const juce::Rectangle<int>& rectangle : mShadeRegion)
        frame.mShade.push_back(rectangle);
    frame.mClip = mClip;
    if (!mClip.isEmpty())
    {
        juce::RectangleList<int> outside(getLocalBounds());
        outside.subtract(mClip);
        for (const juce::Rectangle<int>& rectangle : outside)
            frame.mOutsideClip.push_back(rectangle);
    }
    frame.mInnerOutlines = mInnerOutlines;
    frame.mOuterOutlines = mOuterOutlines;
    {
        std::lock_guard<std::mutex> lock(mFrameLock);
        mFrame = std::move(frame);
    }
    repaint();
}

void TutoFocusComp::AddFocusZone(juce::Rectangle<int> inZone)
{
    // An empty zone is dropped before anything is added, so the inner outlines, outer outlines and
    // holes keep one entry per zone at the same index.
    if (inZone.getWidth() <= 0 || inZone.getHeight() <= 0)
        return;
    const float x = static_cast<float>(inZone.getX());
    const float y = static_cast<float>(inZone.getY());
    const float w = static_cast<float>(inZone.getWidth());
    const float h = static_cast<float>(inZone.getHeight());
    mInnerOutlines.push_back(BuildRoundedRectPoints({x, y, w, h}, 5.0f));
    // The outer edge lies 5 pixels beyond the zone on each side: a zone of (20, 30, 100, 40) gives
    // (15, 25, 110, 50). The OpenGL glow fades between the two outlines.
    const juce::Rectangle<float> outer(static_cast<float>(static_cast<int>(x - 5.0f)),
                                       static_cast<float>(static_cast<int>(y - 5.0f)),
                                       static_cast<float>(static_cast<int>(w + 10.0f)),
                                       static_cast<float>(static_cast<int>(h + 10.0f)));
    mOuterOutlines.push_back(BuildRoundedRectPoints(outer, 10.0f));
    mHoles.push_back(inZone);
}

TutoFocusComp::Frame TutoFocusComp::GetFrame() const
{
    // Returns a copy made under the lock, so the caller can draw from it at length without holding
    // up UpdateFocusRegion.
    std::lock_guard<std::mutex> lock(mFrameLock);
    return mFrame;
}

void TutoFocusComp::SetNextIsClose(bool inLast)
{
    mNextIsClose = inLast;
    if (mNext)
        mNext->SetText(inLast ? std::string("Close") : mNextText);
    UpdateCloseButton();
}

void TutoFocusComp::UpdateCloseButton()
{
    // Depends on both the last-step flag and Next's visibility, so it has to run after either
    // changes. On a last step still waiting for its condition Next is hidden, and Close stays as
    // the way out.
    if (mClose)
        mClose->setVisible(!(mNextIsClose && mNext && mNext->isVisible()));
}

void TutoFocusComp::ShowBackButton(bool inShow)
{
    if (!mBack)
        return;
    mBack->setEnabled(inShow);
    mBack->setVisible(inShow);
}

bool TutoFocusComp::keyPressed(const juce::KeyPress& inKey)
{
    // Mouse button flags are masked out and keyboard modifiers are not: Shift+Left is left to
    // others. A plain Left is consumed even on the first step, where ShowPreviousStep does
    // nothing.
    const int mods = inKey.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    if (!isVisible() || !mOwner || inKey.getKeyCode() != juce::KeyPress::leftKey || mods != 0)
        return false;
    Guard("keyPressed", [this] { mOwner->ShowPreviousStep(); });
    return true;
}

void TutoFocusComp::ShowNextButton(bool inShow)
{
    if (!mNext)
        return;
    if (!inShow && mNext->isMouseButtonDown())
    {
        // A button hidden while pressed would stay pressed: it gets its release first.
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        // A null source component makes JUCE convert from screen coordinates, so the release
        // carries a position relative to the button, as a real one would.
        const juce::Point<float> position = mNext->getLocalPoint(nullptr, source.getScreenPosition());
        mNext->mouseUp(juce::MouseEvent(source, position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, mNext, mNext,
                                        juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false));
    }
    mNext->setEnabled(inShow);
    mNext->setVisible(inShow);
    UpdateCloseButton();
}

bool TutoFocusComp::hitTest(int inX, int inY)
{
    // Returning false lets the mouse reach what lies beneath. The clip is tested before the holes,
    // so the part of a zone scrolled out of the viewport stays blocked.
    const juce::Point<int> point(inX, inY);
    if (!mClip.isEmpty() && !mClip.contains(point))
        return true;
    for (const juce::Rectangle<int>& hole : mHoles)
        if (hole.contains(point))
            return false;
    if (mViewport)
    {
        // The viewport's scroll bar stays usable so the user can scroll during a step, unless the
        // point was already refused for lying outside the clip.
        juce::ScrollBar& bar = mViewport->GetViewport().getVerticalScrollBar();
        if (bar.isVisible() && getLocalArea(&bar, bar.getLocalBounds()).contains(point))
            return false;
    }
    return true;
}

void TutoFocusComp::mouseMove(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseMove(inEvent);
    Guard("mouseMove", [this] {
        // A focused component that something hid while the step wants it visible comes back.
        if (!mOwner || !mOwner->HasCurrentStep())
            return;
        SmartComponent* focused = mOwner->GetFocusedComponent();
        if (focused && !focused->isVisible() && mOwner->GetCurrentStep().mForceFocusVisible)
            focused->setVisible(true);
    });
}

void TutoFocusComp::mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel)
{
    // The overlay receives the wheel in place of the content below it, so the event is passed on,
    // with its position converted for the target. Without a viewed component the parent gets it.
    juce::Component* target = nullptr;
    if (mViewport && mViewport->GetViewport().getViewedComponent())
        target = mViewport->GetViewport().getViewedComponent();
    else
        target = getParentComponent();
    if (target)
        target->mouseWheelMove(inEvent.getEventRelativeTo(target), inWheel);
}

void TutoFocusComp::PaintFrame(juce::Graphics& g, const Frame& inFrame)
{
    // The area outside the clip must be filled first: once the clip region is reduced, nothing can
    // be drawn there. The reduction also cuts the glow at the viewport's edge.
    g.setColour(kShade);
    for (const juce::Rectangle<int>& rectangle : inFrame.mOutsideClip)
        g.fillRect(rectangle);
    if (!inFrame.mClip.isEmpty())
        g.reduceClipRegion(inFrame.mClip);
    for (const juce::Rectangle<int>& rectangle : inFrame.mShade)
        g.fillRect(rectangle);
    // The glow: a white band fading outward over 5 pixels.
    for (const juce::Rectangle<int>& hole : inFrame.mHoles)
        for (int ring = 0; ring < 5; ++ring)
        {
            // Ring 0 has the full glow alpha and ring 4 a fifth of it. The outlines lie 0.5 to 4.5
            // pixels outside the hole, each 1 pixel wide, so they touch without overlapping along
            // the straight sides.
            g.setColour(kGlow.withMultipliedAlpha(1.0f - static_cast<float>(ring) / 5.0f));
            g.drawRoundedRectangle(hole.toFloat().expanded(0.5f + static_cast<float>(ring)), 5.0f + ring, 1.0f);
        }
}

void TutoFocusComp::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    // Painted in software too while the view renders with OpenGL: the context lays the components'
    // painting over its pass, so the pass's shade stays hidden under the opaque editor; both draw
    // the same frame.
    PaintFrame(g, GetFrame());
}

void TutoFocusComp::RenderOpenGL(juce::Point<int> inOffset)
{
    // Stored because RenderOpenGLContent gets no offset of its own and needs it to place the
    // viewport and the scissor.
    mGLOffset = inOffset;
    SmartComponent::RenderOpenGL(inOffset);
}

void TutoFocusComp::RenderOpenGLContent()
{
    using namespace juce::gl;
    ViewRenderState* state = GetRenderState();
    if (!state || !juce::OpenGLContext::getCurrentContext())
        return;
    // One copy serves the whole pass, so a resize or a scroll on the message thread cannot mix two
    // layouts in one picture.
    const Frame frame = GetFrame();
    if (frame.mWidth <= 0 || frame.mHeight <= 0)
        return;
    // OpenGL counts y from the bottom, JUCE from the top. With a root 600 high, an offset of 50
    // and a frame 400 high, the viewport starts at 600 - 50 - 400 = 150.
    const int rootHeight = state->mRootComponent ? state->mRootComponent->getHeight() : frame.mHeight;
    state->PushViewport({mGLOffset.x, rootHeight - mGLOffset.y - frame.mHeight, frame.mWidth, frame.mHeight});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downward, and the frame's overlay coordinates can
    // be used as they are.
    glOrtho(0.0, frame.mWidth, frame.mHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const auto fill = [](const juce::Rectangle<int>& inRectangle) {
        glRectf(static_cast<float>(inRectangle.getX()), static_cast<float>(inRectangle.getY()),
                static_cast<float>(inRectangle.getRight()), static_cast<float>(inRectangle.getBottom()));
    };
    SetGLColour(kShade);
    bool scissored = false;
    if (!frame.mClip.isEmpty())
    {
        for (const juce::Rectangle<int>& rectangle : frame.mOutsideClip)
            fill(rectangle);
        glEnable(GL_SCISSOR_TEST);
        // The scissor works in window coordinates and ignores the projection, so the offset and
        // the y flip are applied again here, starting from the clip's bottom edge.
        glScissor(mGLOffset.x + frame.mClip.getX(), rootHeight - mGLOffset.y - frame.mClip.getBottom(),
                  frame.mClip.getWidth(), frame.mClip.getHeight());
        scissored = true;
    }
    for (const juce::Rectangle<int>& rectangle : frame.mShade)
        fill(rectangle);
    for (std::size_t zone = 0; zone < frame.mInnerOutlines.size() && zone < frame.mOuterOutlines.size(); ++zone)
    {
        const auto& inner = frame.mInnerOutlines[zone];
        const auto& outer = frame.mOuterOutlines[zone];
        if (inner.empty() || inner.size() != outer.size())
            continue;
        // Each quad joins a segment of the inner outline to the matching one of the outer outline.
        // OpenGL blends the vertex colours between them, which makes the fade; hence the demand
        // for equal point counts above.
        glBegin(GL_QUADS);
        for (std::size_t i = 0; i + 1 < inner.size(); ++i)
        {
            SetGLColour(kGlow);
            glVertex2f(inner[i].x, inner[i].y);
            glVertex2f(inner[i + 1].x, inner[i + 1].y);
            SetGLColour(juce::Colours::white.withAlpha(0.0f));
            glVertex2f(outer[i + 1].x, outer[i + 1].y);
            glVertex2f(outer[i].x, outer[i].y);
        }
        glEnd();
    }
    if (scissored)
    {
        // Puts back the scissor the render state had applied, or turns the test off if there was
        // none, so that later drawing is not cut to this clip.
        const juce::Rectangle<int> applied = state->GetAppliedScissor();
        if (applied.isEmpty())
            glDisable(GL_SCISSOR_TEST);
        else
            glScissor(applied.getX(), applied.getY(), applied.getWidth(), applied.getHeight());
    }
    state->PopViewport();
}

void TutoFocusComp::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    try
    {
        // Errors from the tutorial's actions are logged here and do not travel into the code that
        // reported the click.
        OnButtonClicked(inComponent);
    }
    catch (const std::exception& inError)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, getName().toStdString(), ": ", inError.what());
    }
}

void TutoFocusComp::OnButtonClicked(SmartComponent* inComponent)
{
    if (!mOwner)
        return;
    if (inComponent == mRestart && mRestart)
        mOwner->Restart();
    else if (inComponent == mBack && mBack)
        mOwner->ShowPreviousStep();
    else if (inComponent == mClose)
        mOwner->EndTutorial();
    else if (inComponent == mNext)
        mOwner->OnNextPressed();
}

void TutoFocusComp::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // A destroyed button is forgotten at once, so the destructor and the Show and Set methods do
    // not call through its old pointer.
    if (inComponent == mRestart)
        mRestart = nullptr;
    if (inComponent == mBack)
        mBack = nullptr;
    if (inComponent == mClose)
        mClose = nullptr;
    if (inComponent == mNext)
        mNext = nullptr;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

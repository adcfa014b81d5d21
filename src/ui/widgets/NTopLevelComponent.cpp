/*
 * Shows a pop-up as a modal layer over its parent component. UpdateAfterChildrenLoading has to run
 * first: it finds the parent and puts the covering panel into it, and Open does nothing before
 * that. Keys arrive in keyPressed and clicks on the panel in onSmartComponentClicked, and both can
 * end in Close. A new layout goes through UpdateSizeFromParent, which opens a pop-up on screen
 * again so that panel and position follow the parent.
 */
#include "widgets/NTopLevelComponent.h"

#include "CException.h"
#include "CLog.h"
#include "widgets/KeyboardFocusRing.h"
#include "widgets/TabFocus.h"

namespace Norvane::JuceNorvaneLib {

DeclarativeUI::SmartComponent& AttachCoveringPanel(juce::Component& inPopup, juce::Component& ioPanel,
                                                   const char* inLocation)
{
    auto* parent = dynamic_cast<DeclarativeUI::SmartComponent*>(inPopup.getParentComponent());
    if (!parent)
        throw CException("The parent component of toplevel " + inPopup.getName().toStdString() +
                             " should be a smartcomponent",
                         inLocation, __LINE__);
    // Hidden before it is added, so it never flashes over the parent; index -1 puts it after the
    // children already there.
    ioPanel.setVisible(false);
    parent->addChildComponent(ioPanel, -1);
    return *parent;
}

NTopLevelComponent::NTopLevelComponent(const std::string& inName, bool inCloseOnClick, bool inCloseOnEscape,
                                       bool inDarkeningParent, bool inResizeOnNewResOnly, bool inCenterOnOpening)
    : OpenGLRenderedSmartComponent(inName)
    , ISmartComponentListener(inName)
    , mTransparentPanel(inName + "_TransparentPanel")
    , mCloseOnClick(inCloseOnClick)
    , mCloseOnEscape(inCloseOnEscape)
    , mResizeOnNewResOnly(inResizeOnNewResOnly)
    , mCenterOnOpening(inCenterOnOpening)
{
    mTransparentPanel.mClickOnMouseDown = true;
    // A click around the pop-up leaves the keyboard focus with it, away from what it covers.
    mTransparentPanel.setMouseClickGrabsKeyboardFocus(false);
    mTransparentPanel.mBgColour = inDarkeningParent ? juce::Colour(0x7F000000u) : juce::Colour(0x00FFFFFFu);
    mTransparentPanel.AddListener(this);
}

NTopLevelComponent::~NTopLevelComponent()
{
    // TabFocus was built on this object, so it goes while the pop-up is still whole.
    mTabFocus.reset();
    mTransparentPanel.RemoveListener(this);
}


bool NTopLevelComponent::keyPressed(const juce::KeyPress& inKey)
{
    if (!isVisible())
        return false;
    Guard("keyPressed", [&] {
        // Once made, TabFocus sees every key first, and a key it handles never reaches the Escape
        // test. The return below leaves the lambda, not keyPressed, so the key still counts as
        // used.
        if (KeyboardFocusRing::IsTab(inKey) || mTabFocus)
        {
            if (!mTabFocus)
                mTabFocus = std::make_unique<TabFocus>(*this);
            if (mTabFocus->HandleKey(inKey))
                return;
        }
        const juce::ModifierKeys mods = inKey.getModifiers();
        if (inKey.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
            !mods.isAltDown() && mCloseOnEscape)
            Close("");
    });
    // While it shows, the pop-up is modal: no key reaches the editor it covers.
    return true;
}

void NTopLevelComponent::UpdateAfterChildrenLoading()
{
    mParent = &AttachCoveringPanel(*this, mTransparentPanel,
                                   "Norvane::JuceNorvaneLib::NTopLevelComponent::UpdateAfterChildrenLoading");
    mTransparentPanel.AttachRenderState();
    // The width test avoids a division by zero; a ratio left at 0 means that none was recorded.
    if (mResizeOnNewResOnly && getWidth() > 0)
        mAspectRatio = static_cast<float>(getHeight()) / static_cast<float>(getWidth());
}

void NTopLevelComponent::UpdateRelativeChildBounds()
{
    UpdateSizeFromParent();
}

void NTopLevelComponent::UpdateSizeFromParent()
{
    if (mResizeOnNewResOnly && mAspectRatio != 0.0f)
    {
        // With a recorded 400 x 200 the ratio is 0.5: a width of 600 gives a height of 300, cut to
        // 250 in a parent 250 high.
        int height = static_cast<int>(static_cast<float>(getWidth()) * mAspectRatio);
        if (mParent && height > mParent->getHeight())
            height = mParent->getHeight();
        if (height != getHeight())
            setBounds(getX(), getY(), getWidth(), height);
    }
    // Called on the base by name: this class's own override would come straight back here. The
    // height is settled by now, so the children are laid out in the final size.
    OpenGLRenderedSmartComponent::UpdateRelativeChildBounds();
    if (isVisible() && isShowing())
        Open("");
}

void NTopLevelComponent::Open(const std::string& inName)
{
    if (!mParent)
        return;
    mTransparentPanel.setSize(mParent->getWidth(), mParent->getHeight());
    mTransparentPanel.setVisible(true);
    // A pop-up of 300 x 200 in a parent of 800 x 600 lands at 250, 200.
    if (mCenterOnOpening)
        setTopLeftPosition(mParent->getWidth() / 2 - getWidth() / 2, mParent->getHeight() / 2 - getHeight() / 2);
    OpenGLRenderedSmartComponent::Open(inName);
    // The panel goes above every popup already open (they are always on top): a question asked
    // from a popup covers that popup, whose buttons would otherwise still take clicks.
    mTransparentPanel.setAlwaysOnTop(true);
    mTransparentPanel.toFront(false);
    // Raised after the panel, so that the pop-up ends above it and can be clicked.
    setAlwaysOnTop(true);
    toFront(false);
    setWantsKeyboardFocus(true);
    // JUCE expects a component to be on screen when it grabs the focus.
    if (isShowing())
        grabKeyboardFocus();
}

void NTopLevelComponent::Close(const std::string& inName)
{
    if (mTabFocus)
        mTabFocus->Clear();
    mTransparentPanel.setVisible(false);
    mTransparentPanel.setAlwaysOnTop(false);
    setAlwaysOnTop(false);
    OpenGLRenderedSmartComponent::Close(inName);
}

void NTopLevelComponent::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent != &mTransparentPanel)
        return;
    NLOG("gui", kLogInfo, "Click on transparent panel ", mTransparentPanel.getName().toStdString());
    if (mCloseOnClick)
        Close("");
}

} // namespace Norvane::JuceNorvaneLib

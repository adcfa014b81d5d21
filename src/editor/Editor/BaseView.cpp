/*
 * Runs the root view of an editor window: toolbar clicks, the delayed rebuild, the error screen
 * and scale changes. A rebuild click only starts a timer; its tick calls the virtual Rebuild after
 * the click handler has returned. Calls to the builder go through helpers that tolerate a missing
 * one. The flag mDebugToolbarShown decides whether the toolbar counts in the height, the layout
 * and the teardown.
 */
#include "Editor/BaseView.h"

#include "CLog.h"
#include "Editor/ViewComp.h"
#include "JuceText.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

void BaseView::RebuildHelper::timerCallback()
{
    // A modal loop (a dialog, a menu) uses parts of the tree: the old tree goes only once it ended.
    if (auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating())
        if (modals->getNumModalComponents() > 0)
            return;
    // Stopped before the rebuild, so a Rebuild that throws is not tried again at the next tick.
    // While a modal component is open the timer runs on and asks again every 100 ms.
    stopTimer();
    try
    {
        if (mView)
            mView->Rebuild();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Rebuilding the GUI failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Rebuilding the GUI failed");
    }
}

BaseView::BaseView(const std::string& inName, ViewComp* inViewComp, UIBuilder* inBuilder, bool inGuiLoaded)
    : SmartComponent(inName), ISmartComponentListener(inName), mViewComp(inViewComp), mGuiLoaded(inGuiLoaded)
{
    NLOG("gui", kLogNotice, "CTOR BaseView");
    if (inBuilder)
    {
        mBuilder = inBuilder;
        SetDebugToolbarVisible(IsBuilderDebugOn());
    }
}

BaseView::~BaseView()
{
    // The OpenGL context goes first, while this view and its members still exist, since its thread
    // can ask the view IsShowing.
    if (mViewComp)
        mViewComp->DestroyOpenGLContext();
    // The builder holds the toolbar's tracker as its listener, so it must still be alive here and
    // let go before the toolbar is destroyed.
    if (mDebugToolbarShown)
        ClearBuilderDebugListener();
    NLOG("gui", kLogNotice, "DTOR BaseView");
    if (mRebuildHelper)
        mRebuildHelper->stopTimer();
    // Tools registered with this listener go with the toolbar, which is a member.
    mDebugToolbar.ClearButtons();
}

int BaseView::GetDebugToolbarHeight() const
{
    return mDebugToolbarShown ? mDebugToolbar.getHeight() : 0;
}

void BaseView::SetDebugToolbarVisible(bool inShow)
{
    if (!inShow)
    {
        removeChildComponent(&mDebugToolbar);
        mDebugToolbarShown = false;
        return;
    }
    // A set listener means the toolbar was filled before; without clearing it, a second call would
    // add Save and Rebuild twice.
    if (mDebugToolbar.mListener)
        mDebugToolbar.ClearButtons();
    mDebugToolbar.mListener = this;
    mDebugToolbar.AddButton("Save");
    mDebugToolbar.AddButton("Rebuild");
    mDebugToolbar.UpdateAfterChildrenLoading();
    mDebugToolbar.setBounds(0, 0, mDebugToolbar.getWidth(), mDebugToolbar.getHeight());
    mDebugToolbar.setVisible(true);
    addAndMakeVisible(mDebugToolbar);
    mDebugToolbar.toFront(false);
    SetBuilderDebugListener();
    mDebugToolbarShown = true;
}

bool BaseView::IsShowing() const
{
    return true;
}

// Empty here, so the Rebuild button has an effect only in a subclass that overrides this.
void BaseView::Rebuild() {}

void BaseView::SetGuiLoaded(bool inLoaded)
{
    mGuiLoaded = inLoaded;
    repaint();
}

std::string BaseView::GetErrorText() const
{
    if (!mBuilder)
        return "Unkwown error";
    return GetBuilderLastError();
}

void BaseView::paintOverChildren(juce::Graphics& g)
{
    SmartComponent::paintOverChildren(g);
    // Painted last, also when the view component covers the whole window.
    ++mPaintCount;
}

void BaseView::PaintForeground(juce::Graphics& g)
{
    if (mGuiLoaded)
        return;
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x7F)));
    // In an 800 x 600 window the box is 400 x 300 at (200, 150), the title takes its top 75
    // pixels, and the error text starts at (250, 225) with a width of 300.
    const juce::Rectangle<int> box(w / 4, h / 4, w / 2, h / 2);
    g.setColour(juce::Colours::black);
    g.fillRect(box);
    g.setColour(juce::Colours::white);
    g.drawRect(box, 1);
    g.drawText("Unexpected error on gui loading", juce::Rectangle<int>(w / 4, h / 4, w / 2, h / 8),
               juce::Justification(36), true);
    const std::string text = GetErrorText();
    const int x = w / 4 + w / 16;
    if (text.empty() || x >= g.getClipBounds().getRight())
        return;
    juce::AttributedString layoutText;
    layoutText.setJustification(juce::Justification::left);
    layoutText.append(Norvane::ToJuceString(text), g.getCurrentFont(), juce::Colours::white);
    juce::TextLayout layout;
    const float width = static_cast<float>(w / 2 - 2 * (w / 16));
    // At least 1, as a window one pixel wide would give a layout width of 0.
    layout.createLayout(layoutText, std::max(1.0f, width));
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(h / 4 + h / 8),
                                          std::max(1.0f, width), layout.getHeight()));
}

void BaseView::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mDebugToolbarShown)
        mDebugToolbar.setBounds(mDebugToolbar.getX(), mDebugToolbar.getY(), getWidth(), mDebugToolbar.getHeight());
}

void BaseView::UpdateScale()
{
    SmartComponent::UpdateScale();
    if (!mBuilder)
        return;
    ReloadBuilderImages();
    if (mViewComp)
        mViewComp->UpdateScale();
    repaint();
}

void BaseView::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (!mViewComp || !inComponent)
        return;
    const juce::String name = inComponent->getName();
    // Buttons are told apart by component name, so these strings must match the names the toolbar
    // gives them.
    if (name == "Rebuild_Button")
    {
        if (!mRebuildHelper)
            mRebuildHelper = std::make_unique<RebuildHelper>(this);
        // Starting a running timer restarts its countdown, so quick repeated clicks end in one
        // rebuild.
        mRebuildHelper->startTimer(kRebuildDelayMs);
    }
    else if (name == "Save_Button")
    {
        if (!IsBuilderDebugOn())
            return;
        if (!mDebugToolbar.GetCurrentComponent())
        {
            NLOG("gui", kLogError, "Could not save the current component's position since no current component is set");
            return;
        }
        SaveCurrentComponentBounds();
    }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

/*
 * Default behaviour of the base view: most hooks do nothing or give a fixed answer, and the bounds
 * and scale updates go straight to SmartComponent.
 */
#include "DeclarativeUI/BaseView.h"

#include "DeclarativeUI/ViewComp.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

void BaseView::RebuildHelper::timerCallback()
{
    // Stopped first, so one start gives one rebuild and a timer started again during Rebuild() is
    // not cancelled afterwards.
    stopTimer();
    if (mView)
        mView->Rebuild();
}

BaseView::BaseView(const std::string& inName, ViewComp* inViewComp, UIBuilder* inBuilder, bool inGuiLoaded)
    : SmartComponent(inName), ISmartComponentListener(inName), mViewComp(inViewComp), mBuilder(inBuilder),
      mGuiLoaded(inGuiLoaded)
{
}

BaseView::~BaseView() = default;

void BaseView::SetDebugToolbarVisible(bool) {}
// A hidden toolbar takes no room, whatever height the component has.
int BaseView::GetDebugToolbarHeight() const { return mDebugToolbarShown ? mDebugToolbar.getHeight() : 0; }
bool BaseView::IsShowing() const { return true; }
void BaseView::Rebuild() {}
void BaseView::SetGuiLoaded(bool inLoaded) { mGuiLoaded = inLoaded; }
std::string BaseView::GetErrorText() const { return {}; }
void BaseView::PaintForeground(juce::Graphics&) {}
void BaseView::UpdateRelativeChildBounds() { SmartComponent::UpdateRelativeChildBounds(); }
void BaseView::UpdateScale() { SmartComponent::UpdateScale(); }
void BaseView::onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) {}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

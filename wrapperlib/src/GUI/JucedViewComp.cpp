/*
 * Links the generic view component to the editor: height limit and render state go to the base
 * class, and the size timer calls UpdateSize.
 */
#include "GUI/JucedViewComp.h"

#include "GUI/JucedBaseView.h"

namespace Norvane::WrapperLib {

void SizeUpdaterTimer::timerCallback()
{
    // A tick with no component set passes without effect.
    if (mViewComp)
        mViewComp->UpdateSize();
}

JucedViewComp::JucedViewComp(const std::string& inName) : ViewComp(inName)
{
    // During construction this runs this class's version, even where a derived class overrides it.
    RegisterSignalsAndSlots();
}

JucedViewComp::~JucedViewComp() = default;

void JucedViewComp::RegisterSignalsAndSlots() {}
void JucedViewComp::SetBaseView(juce::Component*) {}
void JucedViewComp::UpdateSize() {}
JucedBaseView* JucedViewComp::GetJucedBaseView() const { return nullptr; }
int JucedViewComp::ResizeBaseView() { return 0; }
int JucedViewComp::GetMaxHeightOnScreen() { return ViewComp::GetMaxHeightOnScreen(); }
void JucedViewComp::AttachRenderState() { ViewComp::AttachRenderState(); }

} // namespace Norvane::WrapperLib

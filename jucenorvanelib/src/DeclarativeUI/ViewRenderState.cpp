/*
 * Supplies one placeholder shader source and empty rendering operations, so calling them in any
 * order changes nothing. The code that computes a result is ScaleOutward.
 */
#include "DeclarativeUI/ViewRenderState.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

const ViewRenderState::ProgramSource& ViewRenderState::GetProgramSource(int inIndex)
{
    // Static, so the returned reference stays valid; any index, even a negative one, gets this
    // same entry.
    static const ProgramSource kNone{"Default Useless Shader", "nothing", "nothing"};
    (void)inIndex;
    return kNone;
}

ViewRenderState::ViewRenderState() = default;
ViewRenderState::~ViewRenderState() = default;

void ViewRenderState::PushViewport(juce::Rectangle<int>) {}
void ViewRenderState::PopViewport() {}
void ViewRenderState::UseShaderProgram(int) {}
void ViewRenderState::ReleasePrograms() {}
void ViewRenderState::EnsureOffscreenImage() {}
void ViewRenderState::Apply(juce::Rectangle<int>, juce::Rectangle<int>) {}

// Rounds outward so no scaled pixel is lost: x 1 and width 3 at scale 1.5 span 1.5 to 6, giving x
// 1 and width 5.
juce::Rectangle<int> ScaleOutward(juce::Rectangle<int> inArea, float inScale)
{
    return inArea.toFloat().transformedBy(juce::AffineTransform::scale(inScale)).getSmallestIntegerContainer();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

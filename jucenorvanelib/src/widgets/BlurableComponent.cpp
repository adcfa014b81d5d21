/*
 * Adds a stored blur direction and size to SmartComponent and passes snapshot refreshes, context
 * closing and the OpenGL question on to that base class. The begin, step and end functions leave
 * the stored values as they are.
 */
#include "widgets/BlurableComponent.h"

namespace Norvane::JuceNorvaneLib {

struct BlurableComponent::GLObjects
{
};

BlurableComponent::BlurableComponent(const std::string& inName) : SmartComponent(inName) {}
BlurableComponent::~BlurableComponent() = default;
BlurableComponent* BlurableComponent::Create(rapidxml::xml_node<char>*, const std::string& inTitle,
                                             DeclarativeUI::UIBuilderContext&)
{
    // The caller gets a raw pointer to a new object and has to see to its deletion. The XML node
    // is not read; the title becomes the component's name.
    return new BlurableComponent(inTitle);
}
void BlurableComponent::BeginBlur() {}
void BlurableComponent::StepBlur(bool, float) {}
void BlurableComponent::EndBlur() {}
void BlurableComponent::SetBlur(int inDirection, float inBlurSize)
{
    // Both values are kept unchecked, and no repaint is requested here.
    mBlurDirection = inDirection;
    mBlurSize = inBlurSize;
}
std::vector<float> BlurableComponent::PassBlurSizes(int, float) { return {}; }
void BlurableComponent::RefreshSnapshots() { SmartComponent::RefreshSnapshots(); }
void BlurableComponent::RenderOpenGLContent() {}
void BlurableComponent::OpenGLContextClosing() { SmartComponent::OpenGLContextClosing(); }
bool BlurableComponent::UsesOpenGL() const { return SmartComponent::UsesOpenGL(); }
void BlurableComponent::TakeSnapshotIfNeeded() {}
void BlurableComponent::ReleaseGLObjects() {}

} // namespace Norvane::JuceNorvaneLib

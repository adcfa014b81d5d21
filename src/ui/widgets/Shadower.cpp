/*
 * Draws a drop shadow behind the one child it holds. Create reads the radius, offsets and alpha;
 * once the children are loaded, UpdateAfterChildrenLoading divides the lengths by the height, so
 * it must run once, before painting, as GetShadow multiplies them back. If the child is a toggle
 * source, the shadower listens to it and hides the shadow while it is on.
 */
#include "widgets/Shadower.h"

#include "CException.h"
#include "widgets/ControlUtils.h"
#include "widgets/DecorationAttributes.h"

#include <cfloat>

namespace Norvane::JuceNorvaneLib {

Shadower::Shadower(const std::string& inName, float inRadius, float inOffsetX, float inOffsetY, float inAlpha)
    : SmartComponent(inName), ISmartComponentListener(inName), mOffsetX(inOffsetX), mOffsetY(inOffsetY),
      mRadius(inRadius), mAlpha(inAlpha)
{
}

Shadower::~Shadower()
{
    // Otherwise the button would keep a pointer to a destroyed listener.
    if (mButton)
        mButton->RemoveListener(this);
}

Shadower* Shadower::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                           DeclarativeUI::UIBuilderContext& ioContext)
{
    const DecorationAttributes::Reader reader(inNode, ioContext);
    return new Shadower(inTitle, reader.GetFloat("radius", 4.0f), reader.GetFloat("off-x", 2.0f),
                        reader.GetFloat("off-y", 2.0f), reader.GetFloat("alpha", 0.4f));
}

juce::Component* Shadower::GetSingleChild() const
{
    return getNumChildComponents() == 1 ? getChildComponent(0) : nullptr;
}

void Shadower::UpdateAfterChildrenLoading()
{
    // Fractions of the height from now on, so that the shadow scales with the editor.
    const float height = static_cast<float>(getHeight());
    // A radius of 4 at height 80 becomes 0.05 and gives 8 at height 160. A height of 0 is skipped,
    // as it cannot be divided by.
    if (height > 0.0f)
    {
        mRadius /= height;
        mOffsetX /= height;
        mOffsetY /= height;
    }
    if (getNumChildComponents() != 1)
        throw CException("Shadower component " + getName().toStdString() + " must have only one child.",
                         "Norvane::JuceNorvaneLib::Shadower::UpdateAfterChildrenLoading", __LINE__);
    auto* child = dynamic_cast<DeclarativeUI::SmartComponent*>(GetSingleChild());
    // Other children get no listener, so their shadow stays visible.
    if (child && dynamic_cast<IToggleStateSource*>(child))
    {
        mChildIsButton = true;
        mButton = child;
        child->AddListener(this);
    }
}

void Shadower::onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent)
{
    if (!mChildIsButton || inComponent != mButton)
        return;
    // A pressed-in button casts no shadow.
    mShadowVisible = !dynamic_cast<IToggleStateSource*>(inComponent)->GetToggleState();
    repaint();
}

juce::uint8 Shadower::AlphaByte(float inAlpha)
{
    // The full qualification is needed: a plain AlphaByte would find this method and recurse
    // without end.
    return Norvane::JuceNorvaneLib::AlphaByte(inAlpha);
}

juce::DropShadow Shadower::GetShadow() const
{
    const float height = static_cast<float>(getHeight());
    // The casts drop fractions, so a length below one pixel becomes 0.
    return juce::DropShadow(juce::Colours::black.withAlpha(AlphaByte(mAlpha)), static_cast<int>(height * mRadius),
                            {static_cast<int>(height * mOffsetX), static_cast<int>(height * mOffsetY)});
}

void Shadower::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    juce::Component* child = GetSingleChild();
    if (mShadowVisible && child)
        GetShadow().drawForRectangle(g, child->getBounds());
}

} // namespace Norvane::JuceNorvaneLib

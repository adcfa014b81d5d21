/*
 * Strokes a glowing outline around one child component. Create reads the thickness in pixels,
 * UpdateAfterChildrenLoading turns it into a fraction of the height, and PaintBackground turns it
 * back into pixels at the current height. The conversion therefore has to come after the size is
 * set and before the first paint.
 */
#include "widgets/Glower.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NLookAndFeel.h"
#include "widgets/DecorationAttributes.h"

namespace Norvane::JuceNorvaneLib {

Glower::Glower(const std::string& inName, float inGlowThickness, juce::Colour inGlowColour)
    : SmartComponent(inName), mGlowThickness(inGlowThickness), mGlowColour(inGlowColour)
{
}

Glower* Glower::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                       DeclarativeUI::UIBuilderContext& ioContext)
{
    const DecorationAttributes::Reader reader(inNode, ioContext);
    // A width in pixels: every paint strokes the child's outline that wide.
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const auto thickness = static_cast<float>(
        Utils::CheckedInRange("glow-thickness", reader.GetRequiredFloat("glow-thickness"), -Utils::kMaxPixels, Utils::kMaxPixels));
    return new Glower(inTitle, thickness, reader.GetRequiredColour("glow-color"));
}

void Glower::UpdateAfterChildrenLoading()
{
    const float height = static_cast<float>(getHeight());
    // For example, 4 pixels at a height of 200 become 0.02; after a resize to 400, painting uses
    // 0.02 x 400 = 8 pixels. A zero height skips the division.
    if (height > 0.0f)
        mGlowThickness /= height;
    if (getNumChildComponents() != 1)
        throw CException("Glower component " + getName().toStdString() + " must have only one child.",
                         "Norvane::JuceNorvaneLib::Glower::UpdateAfterChildrenLoading", __LINE__);
}

juce::Path Glower::GetGlowPath() const
{
    juce::Path path;
    if (getNumChildComponents() == 0)
        return path;
    juce::Component* child = getChildComponent(0);
    const juce::Rectangle<float> bounds = child->getBounds().toFloat();
    const auto* drawable = dynamic_cast<const NDrawable*>(child);
    const int mask = drawable ? drawable->mCornerFlags : 0;
    // A mask other than 0 also proves that drawable is not null, which the code below relies on.
    if (mask == 0)
    {
        path.addRectangle(bounds);
        return path;
    }
    const float corner = drawable->GetCornerPixels();
    // Each bit names a side: 0 top, 1 bottom, 2 left, 3 right. A corner is round if either of its
    // sides is set, so mask 1 rounds both top corners and mask 5 all but the bottom right.
    auto has = [mask](int inBit) { return (mask & (1 << inBit)) != 0; };
    path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                             has(0) || has(2), has(0) || has(3), has(1) || has(2), has(1) || has(3));
    return path;
}

void Glower::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    if (getNumChildComponents() == 0)
        return;
    NLookAndFeel::GetInstance()->StrokePathWithGlow(g, GetGlowPath(), 1.0f,
                                                    static_cast<float>(getHeight()) * mGlowThickness, mGlowColour);
}

} // namespace Norvane::JuceNorvaneLib

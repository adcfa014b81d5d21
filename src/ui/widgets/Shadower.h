#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "widgets/IToggleStateSource.h"

namespace Norvane::JuceNorvaneLib {

// Draws a black drop shadow under its single child. The geometry is kept as fractions of the
// component's height, so it scales with the editor. Under a toggle button the shadow shows only
// while the button is off (a pressed-in button casts none).
class Shadower : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    Shadower(const std::string& inName, float inRadius, float inOffsetX, float inOffsetY, float inAlpha);
    ~Shadower() override;

    // Reads "radius" (4), "off-x" (2), "off-y" (2) and "alpha" (0.4).
    static Shadower* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                            DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent) override;

    // The shadow as it is drawn at the current height.
    juce::DropShadow GetShadow() const;
    static juce::uint8 AlphaByte(float inAlpha);
    bool IsShadowVisible() const { return mShadowVisible; }

private:
    juce::Component* GetSingleChild() const;

    bool mShadowVisible = true;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mRadius = 0.0f;
    float mAlpha = 0.0f;
    bool mChildIsButton = false;
    DeclarativeUI::SmartComponent* mButton = nullptr;
};

} // namespace Norvane::JuceNorvaneLib

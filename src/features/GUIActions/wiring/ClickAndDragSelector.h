#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class ISlider;
class Slider;

// Lets the user paint a row of controls in one gesture. Pressing a registered toggle button and
// dragging over the other registered buttons gives them the pressed button's new state; pressing a
// registered slider and dragging over the other registered sliders hands the drag from slider to
// slider, each taking the value under the pointer (Shift keeps the slider reached last). Controls
// that are not registered are left alone. Message thread only.
class ClickAndDragSelector : public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws CException for a missing parent or child, or a child that does not click on mouse down.
    static ClickAndDragSelector* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                        DeclarativeUI::UIBuilderContext& ioContext);

    ClickAndDragSelector(const std::string& inTitle, DeclarativeUI::SmartComponent* inParent);
    ~ClickAndDragSelector() override;

    // Throws when the child does not click on mouse down.
    void AddChild(DeclarativeUI::SmartComponent* inChild);
    void DragOver(DeclarativeUI::SmartComponent* inOrigin, const juce::MouseEvent& inEvent);
    void EndGesture(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override
    {
        DragOver(inComponent, inEvent);
    }
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override
    {
        EndGesture(inComponent, inEvent);
    }
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    float GetDragValue() const { return mDragValue; }
    bool IsHandedOver() const { return mHandedOver; }
    const std::vector<DeclarativeUI::SmartComponent*>& GetChildren() const { return mChildren; }

private:
    bool IsChild(const DeclarativeUI::SmartComponent* inComponent) const;
    // The registered child under a point of the parent (or holding the component there).
    DeclarativeUI::SmartComponent* ChildAt(juce::Point<int> inPoint) const;
    void DragOverSliders(Slider& inOrigin, const juce::MouseEvent& inEvent);
    void DragOverISliders(ISlider& inOrigin, const juce::MouseEvent& inEvent);
    void ResetGesture();

    DeclarativeUI::SmartComponent* mParent;
    std::vector<DeclarativeUI::SmartComponent*> mChildren;
    float mDragValue = -1.0f;
    bool mEnding = false;
    bool mHandedOver = false;
    // Set while the selector itself passes a press or release to a slider: its notifications back
    // are not the user's.
    bool mForwarding = false;
    Slider* mTarget = nullptr;
    std::vector<Slider*> mTouched;
    ISlider* mITarget = nullptr;
    std::vector<ISlider*> mITouched;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Lets the user paint a row of toggle buttons in one gesture: pressing a registered button and
// dragging over the other registered buttons gives them the pressed button's new state. Buttons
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
    const std::vector<DeclarativeUI::SmartComponent*>& GetChildren() const { return mChildren; }

private:
    bool IsChild(const DeclarativeUI::SmartComponent* inComponent) const;

    DeclarativeUI::SmartComponent* mParent;
    std::vector<DeclarativeUI::SmartComponent*> mChildren;
    float mDragValue = -1.0f;
    bool mEnding = false;
};

} // namespace Norvane::JuceNorvaneLib

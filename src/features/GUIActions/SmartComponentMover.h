#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "NTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// One named value of the component mover: a label and a text field.
class ComponentAttributeEditor : public DeclarativeUI::SmartComponent
{
public:
    explicit ComponentAttributeEditor(const std::string& inAttributeName);
    ~ComponentAttributeEditor() override;

    juce::TextEditor& GetField() { return mField; }
    DeclarativeUI::SmartComponent& GetLabel() { return mLabel; }

private:
    DeclarativeUI::SmartComponent mLabel;
    NTextEditor mField;
};

// The developer tool of the debug toolbar: Alt+click selects a component of the GUI (it gets a red
// border), Alt+drag moves it within its parent, the arrow keys nudge it by a pixel, and the fields
// show its name and bounds; typed bounds are applied on Return. The builder makes it a listener of
// every component. Message thread only.
class SmartComponentMover : public DeclarativeUI::SmartComponent,
                            public DeclarativeUI::ISmartComponentListener,
                            public juce::TextEditor::Listener
{
public:
    enum Field
    {
        kTitle = 0,
        kX = 1,
        kY = 2,
        kW = 3,
        kH = 4
    };

    explicit SmartComponentMover(const std::string& inName);
    ~SmartComponentMover() override;

    // The visible part (the mover itself).
    DeclarativeUI::SmartComponent& GetComponent() { return *this; }
    ComponentAttributeEditor& GetRow(Field inField) { return *mRows[static_cast<std::size_t>(inField)]; }
    std::string GetFieldText(Field inField) { return GetRow(inField).GetField().getText().toStdString(); }

    // The selected component; null when none or once it is deleted.
    DeclarativeUI::SmartComponent* GetCurrentComponent() const { return mSelected; }
    // Selects the component (null: none) as an Alt+click does, without taking the keyboard focus.
    void SetCurrentComponent(DeclarativeUI::SmartComponent* inComponent);

    void Select(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent);
    void Drag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent);
    // True when the key moved the selection.
    bool Nudge(const juce::KeyPress& inKey);
    // Applies the typed x, y, w and h; a text that is no expression leaves the bounds (logged).
    void ApplyFields();
    void RefreshFields();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;

private:
    void Place(DeclarativeUI::SmartComponent& ioComponent, int inX, int inY);
    void SetBorder(DeclarativeUI::SmartComponent* inComponent, bool inOn);

    std::array<std::unique_ptr<ComponentAttributeEditor>, 5> mRows;
    DeclarativeUI::SmartComponent* mSelected = nullptr;
    juce::Point<int> mOrigin;
};

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// The developer tool that knows which component of the built GUI a developer picked: the builder
// registers it with every component in debug mode, and a pressed component becomes the current
// one. Its component is what its owner shows (the developer toolbar adds it as a child).
class SmartComponentMover : public DeclarativeUI::ISmartComponentListener
{
public:
    explicit SmartComponentMover(const std::string& inName);
    ~SmartComponentMover() override;

    DeclarativeUI::SmartComponent& GetComponent() { return mComponent; }

    // The component last pressed; null when none or once it is deleted.
    DeclarativeUI::SmartComponent* GetCurrentComponent() const { return mCurrentComponent; }
    void SetCurrentComponent(DeclarativeUI::SmartComponent* inComponent) { mCurrentComponent = inComponent; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    DeclarativeUI::SmartComponent mComponent;
    DeclarativeUI::SmartComponent* mCurrentComponent = nullptr;
};

} // namespace Norvane::JuceNorvaneLib

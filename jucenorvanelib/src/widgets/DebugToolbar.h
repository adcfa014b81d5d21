#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The developer toolbar of an editor's base view: a 1000 x 30 strip with a row of tool buttons
// that report to one listener, and a component tracker that knows the component last selected.
// The buttons are plain smart components named name + "_Button" until the controls exist.
class DebugToolbar : public DeclarativeUI::SmartComponent
{
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 30;
    static constexpr int kFirstButtonX = 550;
    static constexpr int kButtonStep = 102;
    static constexpr int kButtonWidth = 100;

    DebugToolbar();
    ~DebugToolbar() override;

    // Adds one tool button, registered with the listener.
    void AddButton(const std::string& inName);
    // Removes every tool from the listener's registrations and deletes it.
    void ClearButtons();
    const std::vector<std::unique_ptr<DeclarativeUI::SmartComponent>>& GetButtons() const { return mTools; }

    // Set by the owner before it adds buttons (not owned).
    DeclarativeUI::ISmartComponentListener* mListener = nullptr;

    // The component last selected (the builder's debug listener reports it); null when none.
    DeclarativeUI::SmartComponent* GetCurrentComponent() const { return mCurrentComponent; }
    void SetCurrentComponent(DeclarativeUI::SmartComponent* inComponent) { mCurrentComponent = inComponent; }
    // The listener the builder registers with every component: a pressed component becomes the
    // current one.
    DeclarativeUI::ISmartComponentListener* GetComponentTracker() { return &mTracker; }

private:
    class Tracker : public DeclarativeUI::ISmartComponentListener
    {
    public:
        explicit Tracker(DebugToolbar& inToolbar) : ISmartComponentListener("Component Mover"), mToolbar(inToolbar) {}
        void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
        void onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
        {
            mToolbar.SetCurrentComponent(inComponent);
        }
        void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override
        {
            if (mToolbar.GetCurrentComponent() == inComponent)
                mToolbar.SetCurrentComponent(nullptr);
        }

    private:
        DebugToolbar& mToolbar;
    };

    Tracker mTracker{*this};
    std::vector<std::unique_ptr<DeclarativeUI::SmartComponent>> mTools;
    DeclarativeUI::SmartComponent* mCurrentComponent = nullptr;
};

} // namespace Norvane::JuceNorvaneLib

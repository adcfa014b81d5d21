#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "GUIActions/SmartComponentMover.h"
#include "widgets/Button.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The developer toolbar of an editor's base view: a 1000 x 30 strip that holds the component mover
// and a row of momentary tool buttons, from x 550 on, that report to one listener.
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

    // Adds one tool button named inName + "_Button", registered with the listener.
    void AddButton(const std::string& inName);
    // Removes every tool from the listener's registrations and deletes it.
    void ClearButtons();
    const std::vector<std::unique_ptr<Button>>& GetButtons() const { return mTools; }

    // Set by the owner before it adds buttons (not owned).
    DeclarativeUI::ISmartComponentListener* mListener = nullptr;

    // The mover is made when first asked for (the toolbar shows it from its first button on): an
    // editor whose toolbar never shows makes none.
    SmartComponentMover* GetMover() { return &Mover(); }
    // The component last selected (the builder's debug listener reports it); null when none.
    DeclarativeUI::SmartComponent* GetCurrentComponent() const { return mMover ? mMover->GetCurrentComponent() : nullptr; }
    void SetCurrentComponent(DeclarativeUI::SmartComponent* inComponent) { Mover().SetCurrentComponent(inComponent); }
    // The listener the builder registers with every component: the mover.
    DeclarativeUI::ISmartComponentListener* GetComponentTracker() { return &Mover(); }

private:
    SmartComponentMover& Mover();

    std::unique_ptr<SmartComponentMover> mMover;
    std::vector<std::unique_ptr<Button>> mTools;
};

} // namespace Norvane::JuceNorvaneLib

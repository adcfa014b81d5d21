#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

class TabFocus;

// The base of the pop-ups that show over a region of the editor (message pop-ups, save dialogs,
// the about panel). It is declared in the GUI XML as a child of the component it covers. When it
// opens, a covering panel (transparent, or darkening the parent) is stretched over the whole parent
// below it, so that nothing else of the parent can be clicked; a click on that panel or Escape can
// close it. Message thread only.
// The smart component that a pop-up covers (its parent), once the covering panel is added to it,
// hidden, above its other children; CException when the parent is not a smart component.
DeclarativeUI::SmartComponent& AttachCoveringPanel(juce::Component& inPopup, juce::Component& ioPanel,
                                                   const char* inLocation);

class NTopLevelComponent : public OpenGLRenderedSmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    NTopLevelComponent(const std::string& inName, bool inCloseOnClick, bool inCloseOnEscape, bool inDarkeningParent,
                       bool inResizeOnNewResOnly, bool inCenterOnOpening);
    ~NTopLevelComponent() override;

    // While it shows it takes every key (Escape closes it when it closes on Escape; Tab and Shift+Tab
    // move a visible focus through its controls, Return or Space presses a focused button); hidden, none.
    bool keyPressed(const juce::KeyPress& inKey) override;
    // Attaches the covering panel to the parent, which must be a smart component (else CException),
    // and records the aspect ratio when the pop-up keeps it.
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    // Covers the parent with the panel, centres the pop-up when asked and shows it in front.
    void Open(const std::string& inName) override;
    // Hides the panel, then the pop-up.
    void Close(const std::string& inName) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    // Fits the pop-up into its parent keeping the recorded aspect ratio, then lays out its children;
    // a pop-up shown follows the parent's new size (opened again).
    virtual void UpdateSizeFromParent();

    DeclarativeUI::SmartComponent& GetTransparentPanel() { return mTransparentPanel; }
    DeclarativeUI::SmartComponent* GetParentSmartComponent() const { return mParent; }
    void SetBackdropColour(juce::Colour inColour) { mTransparentPanel.mBgColour = inColour; }
    juce::Colour GetBackdropColour() const { return mTransparentPanel.mBgColour; }
    bool ClosesOnClick() const { return mCloseOnClick; }
    bool ClosesOnEscape() const { return mCloseOnEscape; }
    bool ResizesOnNewResolutionOnly() const { return mResizeOnNewResOnly; }
    bool CentersOnOpening() const { return mCenterOnOpening; }
    float GetAspectRatio() const { return mAspectRatio; }

protected:
    OpenGLRenderedSmartComponent mTransparentPanel;
    DeclarativeUI::SmartComponent* mParent = nullptr;
    bool mCloseOnClick;
    bool mCloseOnEscape;
    bool mResizeOnNewResOnly;
    float mAspectRatio = 0.0f;
    bool mCenterOnOpening;

private:
    std::unique_ptr<TabFocus> mTabFocus; // made at the first Tab
};

} // namespace Norvane::JuceNorvaneLib

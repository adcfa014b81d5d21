#pragma once

// The sound design window: its content (the controller, the toolbar, the tabs and the status
// bar), laid out in code from fractions of its size.
#include "SoundDesignManager/SoundDesignController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

namespace SoundDesignManager {

// Runs the body of a JUCE callback of the tool; anything it throws is logged with what was done.
void RunGuarded(const char* inWhat, const std::function<void()>& inBody);

// Fixed colours of the tool.
constexpr juce::uint32 kWindowColour = 0xff1b1b20u;
constexpr juce::uint32 kPageColour = 0xff27272du;
constexpr juce::uint32 kProgressColour = 0xff03bcfau;
constexpr juce::uint32 kButtonColour = 0xff47464du;

// The look of the tool's scroll bars, buttons and fold triangles. Each view owns one.
class SDLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& inBar, int x, int y, int width, int height, bool inVertical,
                       int inThumbStart, int inThumbSize, bool inMouseOver, bool inMouseDown) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& inButton, const juce::Colour& inBackground,
                              bool inHighlighted, bool inDown) override;
    // Only the triangle: pointing down when on, rotated by 0.5 radian about the top-left corner.
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& inButton, bool inHighlighted, bool inDown) override;
};

// The pack chooser: its list is read from the database at every press, "Result List" last.
class ComboBoxSoundDesigner : public juce::ComboBox
{
public:
    explicit ComboBoxSoundDesigner(SoundDesignController* inController);
    void mouseDown(const juce::MouseEvent& inEvent) override;
    // Throws std::runtime_error when the preset manager has no browser controller.
    void RefreshPackList();

private:
    SoundDesignController* mController;
};

// The pack chooser and the validate button.
class ToolbarSoundDesigner : public juce::Component,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public ObserverSoundDesigner
{
public:
    explicit ToolbarSoundDesigner(SoundDesignController* inController);
    ~ToolbarSoundDesigner() override;

    // The pack chooser names the pack the window works on once a fix has renamed it.
    void Update(int& ioTabIndex) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* inButton) override;
    void comboBoxChanged(juce::ComboBox* inComboBox) override;
    void LoadSelectedPack();

    juce::TextButton& GetValidateButton() { return mValidateButton; }
    ComboBoxSoundDesigner& GetPackComboBox() { return mPackComboBox; }

private:
    SoundDesignController* mController;
    ComboBoxSoundDesigner mPackComboBox;
    juce::TextButton mValidateButton;
    SDLookAndFeel mLookAndFeel;
};

// The status line, the progress of the running job and "CANCEL". Its timer acknowledges the end of
// a job on the message thread.
class BottomInfoBar : public juce::Component,
                      public juce::Button::Listener,
                      public ObserverSoundDesigner,
                      public juce::Timer
{
public:
    static constexpr int kTimerMs = 3;
    explicit BottomInfoBar(SoundDesignController* inController);
    ~BottomInfoBar() override;

    void Update(int& ioTabIndex) override;
    void buttonClicked(juce::Button* inButton) override;
    void timerCallback() override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    const juce::Label& GetLabel() const { return mLabel; }
    juce::TextButton& GetCancelButton() { return mCancelButton; }
    float GetFadeLevel() const { return mFadeLevel; }

private:
    void LayOut(bool inWithButton);

    float mFadeLevel = 0.0f;
    juce::Label mLabel;
    SoundDesignController* mController;
    juce::Colour mStatusColour{0xff000000u};
    juce::TextButton mCancelButton;
    SDLookAndFeel mLookAndFeel;
};

// The five pages, tab buttons on the left. The tab's name decides the controller's tab index and
// whether the toolbar's validate button shows.
class Tab : public juce::TabbedComponent
{
public:
    static constexpr int kTabBarDepth = 40;
    Tab(SoundDesignController* inController, ToolbarSoundDesigner* inToolbar, int inWidth, int inHeight);
    ~Tab() override;
    void currentTabChanged(int inIndex, const juce::String& inName) override;

private:
    SoundDesignController* mController;
    ToolbarSoundDesigner* mToolbar;
};

class ContentWindow : public juce::Component
{
public:
    // inWidth and inHeight: the usable area of the main display.
    ContentWindow(IPresetManager* inPresetManager, int inWidth, int inHeight);
    ~ContentWindow() override;

    IPresetManager* GetPresetManager() const { return mController.GetPresetManager(); }
    int GetDisplayWidth() const { return mDisplayWidth; }
    int GetDisplayHeight() const { return mDisplayHeight; }
    SoundDesignController& GetController() { return mController; }
    ToolbarSoundDesigner& GetToolbar() { return *mToolbar; }
    Tab& GetTab() { return *mTab; }
    BottomInfoBar& GetInfoBar() { return *mInfoBar; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    int mDisplayWidth;
    int mDisplayHeight;
    SoundDesignController mController;
    std::unique_ptr<ToolbarSoundDesigner> mToolbar;
    std::unique_ptr<Tab> mTab;
    std::unique_ptr<BottomInfoBar> mInfoBar;
};

// The top-level window that holds the content: native title bar with minimise, maximise and close
// buttons, a resizing corner, and a light background. Its close button calls the owner back, which
// deletes the window (and with it the controller, which cancels and joins its job).
class SoundDesignerWindow : public juce::DocumentWindow
{
public:
    static constexpr const char* kTitle = "Sound Design Manager";

    // The window's bounds for a display area of W x H: (W*3)/8 wide, (H*7)/8 high, centred.
    static juce::Rectangle<int> BoundsFor(int inDisplayWidth, int inDisplayHeight);

    // Opens the window on the desktop, sized from the main display's usable area; always on top
    // unless the editor runs in a standalone application.
    SoundDesignerWindow(IPresetManager* inPresetManager, bool inStandalone, std::function<void()> inOnClose);
    ~SoundDesignerWindow() override;

    void closeButtonPressed() override;
    ContentWindow& GetContent() { return *mContent; }

private:
    std::unique_ptr<ContentWindow> mContent;
    std::function<void()> mOnClose;
};

} // namespace SoundDesignManager
} // namespace Norvane::JuceNorvaneLib

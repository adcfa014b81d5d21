#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

namespace SoundDesignManager {

// The page of the sound designers' window. The tool itself is not there yet: the page says so.
class ContentWindow : public juce::Component
{
public:
    static constexpr const char* kEmptyText = "Nothing to manage yet.";

    // inWidth and inHeight: the usable area of the main display, which the window sizes itself from.
    ContentWindow(IPresetManager* inPresetManager, int inWidth, int inHeight);

    IPresetManager* GetPresetManager() const { return mPresetManager; }
    int GetDisplayWidth() const { return mDisplayWidth; }
    int GetDisplayHeight() const { return mDisplayHeight; }

    void paint(juce::Graphics& g) override;

private:
    IPresetManager* mPresetManager; // not owned
    int mDisplayWidth;
    int mDisplayHeight;
};

// The top-level window that holds the page: native title bar with minimise, maximise and close
// buttons, a resizing corner, and a light background. Its close button calls the owner back, which
// deletes the window.
class ManagerWindow : public juce::DocumentWindow
{
public:
    static constexpr const char* kTitle = "Sound Design Manager";

    // The window's bounds for a display area of W x H: (W*3)/8 wide, (H*7)/8 high, centred.
    static juce::Rectangle<int> BoundsFor(int inDisplayWidth, int inDisplayHeight);

    // Opens the window on the desktop, sized from the main display's usable area; always on top
    // unless the editor runs in a standalone application.
    ManagerWindow(IPresetManager* inPresetManager, bool inStandalone, std::function<void()> inOnClose);

    void closeButtonPressed() override;

private:
    std::function<void()> mOnClose;
};

} // namespace SoundDesignManager
} // namespace Norvane::JuceNorvaneLib

/*
 * Opens a top-level window sized from the main display's usable area, with a page that paints one
 * centred line of text. The window reads the area once and passes its width and height to the
 * page; both go through BoundsFor, so their sizes come from the same rule. Closing is left to the
 * owner's callback.
 */
#include "SoundDesignManager/ContentWindow.h"

#include "CLog.h"

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

ContentWindow::ContentWindow(IPresetManager* inPresetManager, int inWidth, int inHeight)
    : mPresetManager(inPresetManager), mDisplayWidth(inWidth), mDisplayHeight(inHeight)
{
    setSize(ManagerWindow::BoundsFor(inWidth, inHeight).getWidth(), ManagerWindow::BoundsFor(inWidth, inHeight).getHeight());
}

void ContentWindow::paint(juce::Graphics& g)
{
    // An exception must not unwind into the framework's paint code, so it ends here with a log
    // entry.
    try
    {
        g.setColour(juce::Colour(0xff404040u));
        g.setFont(16.0f);
        g.drawText(kEmptyText, getLocalBounds(), juce::Justification::centred, true);
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Sound design page paint failed");
    }
}

juce::Rectangle<int> ManagerWindow::BoundsFor(int inDisplayWidth, int inDisplayHeight)
{
    const int w = inDisplayWidth;
    const int h = inDisplayHeight;
    // For 1920 x 1080 this gives x = 960 - 360 = 600, y = 540 - 472 = 68, width 720 and height
    // 945. The multiplication comes first because 3 / 8 in integers is 0.
    return {w / 2 - (w * 3) / 16, h / 2 - (h * 7) / 16, (w * 3) / 8, (h * 7) / 8};
}

ManagerWindow::ManagerWindow(IPresetManager* inPresetManager, bool inStandalone, std::function<void()> inOnClose)
    : juce::DocumentWindow(kTitle, juce::Colour(0xfff0f0f0u),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton |
                               juce::DocumentWindow::closeButton,
                           true),
      mOnClose(std::move(inOnClose))
{
    // Without a primary display the area stays empty, and 0 x 0 is passed on below.
    juce::Rectangle<int> area;
    if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    // The window takes ownership of the page and deletes it. False keeps the window from fitting
    // itself to the page, as setBounds sets the size below.
    setContentOwned(new ContentWindow(inPresetManager, area.getWidth(), area.getHeight()), false);
    setAlwaysOnTop(!inStandalone);
    setResizable(true, true);
    setUsingNativeTitleBar(true);
    setBounds(BoundsFor(area.getWidth(), area.getHeight()));
    // Comes last, so that the title bar style and bounds are settled before the window appears.
    setVisible(true);
}

void ManagerWindow::closeButtonPressed()
{
    // The owner deletes this window, callback included: a copy runs, and nothing of the window is
    // touched afterwards.
    const std::function<void()> onClose = mOnClose;
    // Calling an empty std::function would throw; without a callback the button does nothing.
    if (onClose)
        onClose();
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager

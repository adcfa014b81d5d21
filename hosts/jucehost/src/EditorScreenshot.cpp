#include "EditorScreenshot.h"

#include "CException.h"
#include "JuceText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace Norvane::JuceHost {

namespace {

constexpr juce::uint32 kWindowBackground = 0xff000000;

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// A connection to the display that DISPLAY names; inPurpose says in the error what it was for.
DisplayPtr OpenDisplay(const std::string& inPurpose)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        NTHROW("no display to " + inPurpose + " (DISPLAY is not set)");
    DisplayPtr display(XOpenDisplay(name), &XCloseDisplay);
    if (!display)
        NTHROW(std::string("the display ") + name + " cannot be opened");
    return display;
}

// The screen's pixels in a rectangle, read from the X server.
juce::Image GrabScreen(juce::Rectangle<int> inArea)
{
    const DisplayPtr display = OpenDisplay("take the editor's picture on");
    XImage* grabbed = XGetImage(display.get(), DefaultRootWindow(display.get()), inArea.getX(), inArea.getY(),
                                static_cast<unsigned>(inArea.getWidth()), static_cast<unsigned>(inArea.getHeight()),
                                AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        NTHROW("the screen under the editor cannot be read");
    std::unique_ptr<XImage, int (*)(XImage*)> image(grabbed, [](XImage* inImage) { return XDestroyImage(inImage); });
    juce::Image picture(juce::Image::ARGB, inArea.getWidth(), inArea.getHeight(), true);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < inArea.getHeight(); ++y)
        for (int x = 0; x < inArea.getWidth(); ++x)
        {
            const unsigned long value = XGetPixel(image.get(), x, y);
            const auto channel = [&](unsigned long inMask) {
                if (inMask == 0)
                    return juce::uint8(0);
                int shift = 0;
                while (((inMask >> shift) & 1u) == 0)
                    ++shift;
                const unsigned long top = inMask >> shift;
                return static_cast<juce::uint8>(((value & inMask) >> shift) * 255u / top);
            };
            pixels.setPixelColour(x, y, juce::Colour(channel(image->red_mask), channel(image->green_mask),
                                                     channel(image->blue_mask)));
        }
    return picture;
}

// True when every pixel of the picture has one colour: nothing of the editor is on screen yet (an
// editor that draws with OpenGL shows after its first frame, later on a loaded machine).
bool IsUniform(const juce::Image& inPicture)
{
    if (!inPicture.isValid())
        return true;
    const juce::Colour first = inPicture.getPixelAt(0, 0);
    for (int y = 0; y < inPicture.getHeight(); ++y)
        for (int x = 0; x < inPicture.getWidth(); ++x)
            if (inPicture.getPixelAt(x, y) != first)
                return false;
    return true;
}

void RunMessageLoop(int inMs)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(inMs);
}

// The display's test extension, through which the pointer and the keyboard are worked.
DisplayPtr OpenTestDisplay(const std::string& inPurpose)
{
    DisplayPtr display = OpenDisplay(inPurpose);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        NTHROW("the display has no test extension to " + inPurpose);
    return display;
}

// The key that makes a key symbol, and whether it takes the shift key (its second level, as an
// upper-case letter or a character above a digit).
KeyCode KeyFor(Display* inDisplay, KeySym inSymbol, bool& outShift)
{
    const KeyCode code = XKeysymToKeycode(inDisplay, inSymbol);
    if (code == 0)
    {
        const char* name = XKeysymToString(inSymbol);
        NTHROW(std::string("the display's keyboard has no key for ") + (name ? name : "an unnamed symbol"));
    }
    outShift = XkbKeycodeToKeysym(inDisplay, code, 0, 0) != inSymbol && XkbKeycodeToKeysym(inDisplay, code, 0, 1) == inSymbol;
    return code;
}

// Keys pressed in their order and let go in the other (modifiers first: a chord such as Ctrl+A),
// each with the shift key when its symbol lies on the key's second level.
void PressKeys(Display* inDisplay, const std::vector<unsigned long>& inSymbols)
{
    std::vector<KeyCode> pressed;
    for (const unsigned long symbol : inSymbols)
    {
        bool shift = false;
        const KeyCode code = KeyFor(inDisplay, symbol, shift);
        if (shift)
        {
            const KeyCode shiftKey = KeyFor(inDisplay, XK_Shift_L, shift);
            if (std::find(pressed.begin(), pressed.end(), shiftKey) == pressed.end())
                pressed.push_back(shiftKey);
        }
        pressed.push_back(code);
    }
    for (const KeyCode code : pressed)
        XTestFakeKeyEvent(inDisplay, code, True, CurrentTime);
    for (auto code = pressed.rbegin(); code != pressed.rend(); ++code)
        XTestFakeKeyEvent(inDisplay, *code, False, CurrentTime);
    XFlush(inDisplay);
}

// Keys as a user's keyboard presses them, each taken up by the editor before the next.
void PressKeysOnScreen(const std::vector<std::vector<unsigned long>>& inChords)
{
    const DisplayPtr display = OpenTestDisplay("press keys on");
    for (const std::vector<unsigned long>& chord : inChords)
    {
        PressKeys(display.get(), chord);
        RunMessageLoop(40);
    }
}

// A drag with the left mouse button from one screen point to another (a click when they are the
// same), made by the X server's test extension: the window under the pointer gets it as it would
// get the user's.
void DragOnScreen(juce::Point<int> inFrom, juce::Point<int> inTo)
{
    const DisplayPtr display = OpenTestDisplay("drag on");
    const auto moveTo = [&](juce::Point<int> inPoint, int inWaitMs) {
        XTestFakeMotionEvent(display.get(), -1, inPoint.x, inPoint.y, CurrentTime);
        XFlush(display.get());
        RunMessageLoop(inWaitMs);
    };
    const auto button = [&](bool inDown) {
        XTestFakeButtonEvent(display.get(), 1, inDown ? True : False, CurrentTime);
        XFlush(display.get());
        RunMessageLoop(150);
    };
    moveTo(inFrom + juce::Point<int>(1, 1), 150);
    moveTo(inFrom, 150);
    button(true);
    if (inTo == inFrom)
        return button(false); // a click
    constexpr int kSteps = 24;
    for (int step = 1; step <= kSteps; ++step)
        moveTo(inFrom + (inTo - inFrom) * step / kSteps, 25);
    button(false);
}

} // namespace

EditorScreenshot WriteEditorScreenshot(juce::AudioPluginInstance& ioPlugin, const std::string& inPngPath,
                                       const std::vector<EditorAction>& inActions, int inSettleMs)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(ioPlugin.createEditorIfNeeded());
    if (!editor)
        NTHROW("the plug-in has no editor");
    const int width = editor->getWidth();
    const int height = editor->getHeight();
    if (width <= 0 || height <= 0)
        NTHROW("the plug-in's editor has no size");

    // A window of the host's own, as a DAW's plug-in window; the plug-in draws into its child.
    juce::Component window;
    window.setOpaque(true);
    window.setBounds(0, 0, width, height);
    window.addAndMakeVisible(*editor);
    window.addToDesktop(0);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(inSettleMs);

    const juce::Rectangle<int> area = window.getScreenBounds();
    const auto at = [&](double inX, double inY) {
        return area.getPosition() + juce::Point<int>(static_cast<int>(inX * width), static_cast<int>(inY * height));
    };
    for (const EditorAction& action : inActions)
    {
        switch (action.mKind)
        {
        case EditorAction::Kind::Drag:
            if (action.mPoints.size() == 4)
                DragOnScreen(at(action.mPoints[0], action.mPoints[1]), at(action.mPoints[2], action.mPoints[3]));
            break;
        case EditorAction::Kind::Text:
        {
            std::vector<std::vector<unsigned long>> characters;
            for (const char character : action.mText)
                characters.push_back({static_cast<unsigned char>(character)}); // a Latin-1 symbol is its character
            PressKeysOnScreen(characters);
            break;
        }
        case EditorAction::Kind::Key: PressKeysOnScreen({action.mKeys}); break;
        }
        // The edit reaches the host, and the editor draws its new state.
        RunMessageLoop(inSettleMs / 2);
    }
    EditorScreenshot result;
    juce::Image picture = GrabScreen(area);
    // The editor gets a generous while for its first frame before a blank picture is written.
    constexpr int kFirstFrameWaitMs = 20000;
    constexpr int kPollMs = 250;
    for (int waited = 0; IsUniform(picture) && waited < kFirstFrameWaitMs; waited += kPollMs)
    {
        RunMessageLoop(kPollMs);
        picture = GrabScreen(area);
    }
    result.mWidth = picture.getWidth();
    result.mHeight = picture.getHeight();
    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
            if (picture.getPixelAt(x, y).getARGB() != kWindowBackground)
                ++result.mDrawnPixels;

    window.removeChildComponent(editor.get());
    window.removeFromDesktop();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    // Written whole beside the picture and then renamed over it: a write that fails (a full disk)
    // or is cut short keeps the previous picture, and says so.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(Norvane::ToJuceString(inPngPath));
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream stream(temporary.getFile());
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream(picture, stream);
        stream.flush();
        if (!written || !stream.getStatus().wasOk())
            NTHROW("cannot write " + inPngPath);
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        NTHROW("cannot write " + inPngPath);
    return result;
}

} // namespace Norvane::JuceHost

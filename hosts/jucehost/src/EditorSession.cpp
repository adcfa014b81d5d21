/*
 * Shows a plug-in's editor in a desktop window and lets lines on standard input open, close and
 * end the session, with its state reported on standard output. A reader thread only parses the
 * commands and posts them to JUCE's message thread, where the window and editor are created and
 * destroyed. The close button and the close command end in the same Close call, and the editor can
 * be opened again afterwards.
 */
#include "EditorSession.h"

#include "CException.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace Norvane::JuceHost {

namespace {

void Say(const std::string& inLine)
{
    std::printf("session: %s\n", inLine.c_str());
    // Output to a pipe is normally buffered in blocks, so without the flush a waiting program
    // would see the line late.
    std::fflush(stdout);
}

// The host's window around the editor: it takes the editor's size, and its close button (or a
// window manager's close) closes the editor as the close command does.
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow(const juce::String& inName, juce::AudioProcessorEditor* inEditor, std::function<void()> inOnClose)
        : DocumentWindow(inName, juce::Colours::black, juce::DocumentWindow::closeButton, true),
          mOnClose(std::move(inOnClose))
    {
        setUsingNativeTitleBar(true);
        setResizable(false, false);
        // Non-owned: Session deletes the editor, so the window must not.
        setContentNonOwned(inEditor, true);
        setTopLeftPosition(40, 40);
        setVisible(true);
    }

    void closeButtonPressed() override
    {
        // Closing destroys this window, so the call is posted to run after this handler has
        // returned.
        if (mOnClose)
            juce::MessageManager::callAsync(mOnClose);
    }

    void childBoundsChanged(juce::Component* inChild) override
    {
        DocumentWindow::childBoundsChanged(inChild);
        // Other children and empty sizes are not reported.
        if (inChild != nullptr && inChild == getContentComponent() && inChild->getWidth() > 0 && inChild->getHeight() > 0)
            Say("resize " + std::to_string(inChild->getWidth()) + " " + std::to_string(inChild->getHeight()));
    }

private:
    std::function<void()> mOnClose;
};

class Session
{
public:
    explicit Session(juce::AudioPluginInstance& ioPlugin) : mPlugin(ioPlugin) {}

    ~Session() { Close(false); }

    bool Open()
    {
        if (mWindow)
            return true;
        mEditor.reset(mPlugin.createEditorIfNeeded());
        if (!mEditor || mEditor->getWidth() <= 0 || mEditor->getHeight() <= 0)
        {
            mEditor.reset();
            return false;
        }
        mWindow = std::make_unique<EditorWindow>(mPlugin.getName() + " - brisquel-host", mEditor.get(),
                                                 [this] { Close(true); });
        Say("open " + std::to_string(mEditor->getWidth()) + " " + std::to_string(mEditor->getHeight()));
        return true;
    }

    void Close(bool inTell)
    {
        if (!mWindow)
            return;
        // Detaches the editor first, so that the window goes while the editor still exists. With
        // no window Close returns early, so repeated calls print "closed" once.
        mWindow->clearContentComponent();
        mWindow.reset();
        mEditor.reset();
        if (inTell)
            Say("closed");
    }

private:
    juce::AudioPluginInstance& mPlugin;
    // The window goes first; the editor after it, before the plug-in.
    std::unique_ptr<juce::AudioProcessorEditor> mEditor;
    std::unique_ptr<EditorWindow> mWindow;
};

} // namespace

void RunEditorSession(juce::AudioPluginInstance& ioPlugin)
{
    Session session(ioPlugin);
    if (!session.Open())
        NTHROW("the plug-in's editor does not open");
    juce::MessageManager* manager = juce::MessageManager::getInstance();
    // The commands are read on a thread of their own and run on the message thread.
    std::thread reader([manager, &session] {
        for (std::string line; std::getline(std::cin, line);)
        {
            if (line == "quit")
                break;
            if (line == "open")
                juce::MessageManager::callAsync([&session] {
                    if (!session.Open())
                        Say("open failed");
                });
            else if (line == "close")
                juce::MessageManager::callAsync([&session] { session.Close(true); });
        }
        // Reached on "quit" and also at the end of input. Posted like the commands, so those read
        // earlier run before the loop is told to stop.
        juce::MessageManager::callAsync([manager] { manager->stopDispatchLoop(); });
    });
    manager->runDispatchLoop();
    // The thread's lambda refers to session, so it must finish before session goes out of scope.
    reader.join();
    session.Close(false);
    Say("quit");
}

} // namespace Norvane::JuceHost

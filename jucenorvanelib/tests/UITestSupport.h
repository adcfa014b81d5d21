#pragma once

#include <dlfcn.h>

#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "ShowWindow.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace uitest {

// JUCE's GUI support for the tests that build components (they need a message manager): made
// on first use and shut down when the tests end, before the process's static objects go.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // The image manager's decoding threads write into JUCE's image cache: they end (their
        // manager waits for them) before JUCE deletes the cache.
        Norvane::JuceNorvaneLib::NorvaneImageManager::DestroyInstance();
        mGui.reset();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mGui;
};

inline void CreateWindowManagerAtoms();

// JUCE looks the window-manager atoms up once, when it first opens the display, and keeps what it
// found for every later window of the process: whatever opens it first (a test's fixture making a
// component before its SetUp runs, a test that never asks for a window), the atoms must exist by
// then. They are made as the test binary starts, before any test runs.
inline const bool kWindowManagerAtomsMadeAtStart = [] {
    CreateWindowManagerAtoms();
    return true;
}();

inline void EnsureJuceGui()
{
    CreateWindowManagerAtoms();
    static JuceGuiEnvironment* environment = [] {
        auto* created = new JuceGuiEnvironment; // owned by GoogleTest
        ::testing::AddGlobalTestEnvironment(created);
        return created;
    }();
    if (!environment->mGui)
        environment->mGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

// Records the signals it receives, in order: "Name" for a void signal, "Name(value)" otherwise.
// Its slots of each kind are named like the signals they listen to.
struct SignalRecorder : Norvane::JuceNorvaneLib::DeclarativeUI::Slots
{
    std::vector<std::string> mEvents;

    SignalRecorder(std::initializer_list<const char*> inVoid, std::initializer_list<const char*> inInt,
                   std::initializer_list<const char*> inString = {})
    {
        for (const char* name : inVoid)
            RegisterSlot(name, std::function<void()>([this, name] { mEvents.push_back(name); }));
        for (const char* name : inInt)
            RegisterSlot(name, std::function<void(int)>([this, name](int v) {
                             mEvents.push_back(std::string(name) + "(" + std::to_string(v) + ")");
                         }));
        for (const char* name : inString)
            RegisterSlot(name, std::function<void(const std::string&)>([this, name](const std::string& v) {
                             mEvents.push_back(std::string(name) + "(" + v + ")");
                         }));
    }
    // Connects each signal of the component to the slot of the same name.
    void Listen(Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent& inComponent,
                std::initializer_list<const char*> inNames)
    {
        for (const char* name : inNames)
            ASSERT_TRUE(Norvane::JuceNorvaneLib::DeclarativeUI::SignalConnector(&inComponent, this).Connect(name, name))
                << name;
    }
};

// A mouse event at (x, y) of a component, from the main mouse source, with modifiers and a click
// count.
inline juce::MouseEvent EventAt(juce::Component& inComponent, float inX, float inY,
                                juce::ModifierKeys inModifiers = juce::ModifierKeys(), int inClicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY}, inModifiers, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), {inX, inY}, juce::Time(),
                            inClicks, false);
}

// The pixel at (x, y) of a component painted with its children into an image, headless.
inline juce::Colour Probe(juce::Component& inComponent, int inX, int inY)
{
    const juce::Image image = inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, 1.0f);
    return image.getPixelAt(inX, inY);
}

inline bool Near(juce::Colour inA, juce::Colour inB, int inTolerance = 2)
{
    auto close = [inTolerance](int a, int b) { return std::abs(a - b) <= inTolerance; };
    return close(inA.getAlpha(), inB.getAlpha()) && close(inA.getRed(), inB.getRed()) &&
           close(inA.getGreen(), inB.getGreen()) && close(inA.getBlue(), inB.getBlue());
}

// Image fixtures of our own, written once per process into a temporary folder that becomes the
// resources folder: "bg.png" (200 x 50, opaque blue), "hover.png" (200 x 50, opaque green), the strip
// frames "strip1.png" .. "strip3.png" (10 x 10, one grey per frame) and "icon.svg" (a black square).
// The folder goes when the process that made it ends.
struct TemporaryFixtureFolder
{
    ~TemporaryFixtureFolder()
    {
        std::error_code ignored;
        if (!mPath.empty() && ::getpid() == mOwner)
            std::filesystem::remove_all(mPath, ignored);
    }
    std::string mPath;
    pid_t mOwner;
};

inline const std::string& FixtureFolder()
{
    static const TemporaryFixtureFolder fixture = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-uicore-XXXXXX").string();
        std::string path = ::mkdtemp(pattern.data());
        path += "/";
        auto png = [&](const std::string& inName, int inW, int inH, juce::Colour inColour) {
            juce::Image image(juce::Image::ARGB, inW, inH, true);
            image.clear(image.getBounds(), inColour);
            juce::File file(path + inName);
            file.deleteFile();
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(image, stream);
        };
        png("bg.png", 200, 50, juce::Colours::blue);
        png("hover.png", 200, 50, juce::Colours::lime);
        for (int frame = 1; frame <= 3; ++frame)
            png("strip" + std::to_string(frame) + ".png", 10, 10, juce::Colour::greyLevel(0.25f * frame));
        std::ofstream(path + "icon.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 40\">"
               "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#000000\"/></svg>";
        return TemporaryFixtureFolder{path, ::getpid()};
    }();
    const std::string& folder = fixture.mPath;
    Norvane::Resources::GetInstance()->SetResourcesFolder(folder);
    return folder;
}

// A GUI XML fragment parsed in place; the first element is the node.
class XmlFragment
{
public:
    explicit XmlFragment(const std::string& inText) : mText(inText.begin(), inText.end())
    {
        mText.push_back('\0');
        mDocument.parse<0>(mText.data());
    }
    rapidxml::xml_node<char>* Node() { return mDocument.first_node(); }

private:
    std::vector<char> mText;
    rapidxml::xml_document<char> mDocument;
};


// JUCE 7.0.5 sets and reads window-manager properties of its windows through atoms that only a
// window manager creates; Xvfb has none. Creating the atom first (on a connection kept open, so that the
// server keeps it) lets windows open there.
inline void CreateWindowManagerAtoms()
{
    static void* connection = [] {
        void* library = ::dlopen("libX11.so.6", RTLD_NOW);
        if (!library)
            return static_cast<void*>(nullptr);
        using OpenDisplay = void* (*)(const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);
        using Flush = int (*)(void*);
        auto open = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom>(::dlsym(library, "XInternAtom"));
        auto flush = reinterpret_cast<Flush>(::dlsym(library, "XFlush"));
        void* display = open ? open(nullptr) : nullptr;
        if (display && intern && flush)
        {
            for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                     "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                     "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS"})
                intern(display, name, 0);
            flush(display);
        }
        return display;
    }();
    (void)connection;
}

// Runs the work on the modal component (a popup menu in JUCE's modal loop) once it shows, looking
// every 50 ms from the message thread; after 10 s without one it dismisses the menus instead.
struct ModalWatch
{
    std::function<void(juce::Component&)> mWork;
    int mLooks = 0;
};

inline void LookForModal(const std::shared_ptr<ModalWatch>& inWatch)
{
    juce::Component* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    if (modal && modal->isShowing())
        inWatch->mWork(*modal);
    else if (++inWatch->mLooks < 200)
        juce::Timer::callAfterDelay(50, [inWatch] { LookForModal(inWatch); });
    else
        juce::PopupMenu::dismissAllActiveMenus();
}

inline void WhenModalShows(std::function<void(juce::Component&)> inWork)
{
    auto watch = std::make_shared<ModalWatch>();
    watch->mWork = std::move(inWork);
    juce::Timer::callAfterDelay(50, [watch] { LookForModal(watch); });
}

// Makes a component a window of its own on the display (under Xvfb), the size given.
inline void ShowOnDesktop(juce::Component& ioWindow, int inWidth, int inHeight)
{
    CreateWindowManagerAtoms();
    EnsureJuceGui();
    ioWindow.setSize(inWidth, inHeight);
    testsupport::ShowWithThePointerOutside(ioWindow);
}

} // namespace uitest

// The editor in a host's X window, under Xvfb (the test command starts it): the view embeds,
// reports "BaseViewLoaded", follows the GUI's size through the host's frame, closes and opens
// again around the same view component, with JUCE served from the host's run loop or from the
// module's own thread; OpenGL comes up on Mesa and the software path paints the same pixels. A
// host call that JUCE's thread does not answer in time leaves nothing behind.

#include "BusyMessageThread.h"
#include "ControllerTestTools.h"
#include "LogCapture.h"
#include "LongContextWait.h"

#include "DeclarativeUI/OpenGLProbe.h"
#include "GUI/IdleFrameRate.h"
#include "GUI/JucedBaseView.h"
#include "GUI/JucedViewComp.h"
#include "X11HostWindow.h"
#include "widgets/ResizableCornerComponent.h"
#include "juce/ModuleMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>


using namespace ControllerTests;
using namespace Steinberg;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::ViewComp;
using Norvane::TestHost::X11HostWindow;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr uint32_t kLeftColour = 0xffd03020u;
constexpr uint32_t kRightColour = 0xff20a0b0u;
constexpr int kWaitMs = 20000;

// A view component with two coloured halves, as a built GUI would be.
class TwoHalves : public Norvane::WrapperLib::JucedViewComp
{
public:
    TwoHalves() : JucedViewComp("JUCED_VIEW_COMP")
    {
        setBounds(0, 0, kWidth, kHeight);
        auto* left = new SmartComponent("left");
        left->mBgColour = juce::Colour(kLeftColour);
        left->setBounds(0, 0, kWidth / 2, kHeight);
        addAndMakeVisible(left);
        RegisterChild(left);
        auto* right = new SmartComponent("right");
        right->mBgColour = juce::Colour(kRightColour);
        right->setBounds(kWidth / 2, 0, kWidth / 2, kHeight);
        addAndMakeVisible(right);
        RegisterChild(right);
    }
};

// One host of the editor: the controller's host (with or without a run loop), the view component
// the controller would keep, and the host's window for each opening.
class EditorHost
{
public:
    // inMakeController: makes the controller to host (the host holds it), once the controller's
    // files are written; none for the product's own. inFrameLoop: the editor's frame offers a run
    // loop of its own (the host context none).
    explicit EditorHost(bool inOfferRunLoop,
                        const std::function<Norvane::WrapperLib::BaseController*()>& inMakeController = {},
                        bool inFrameLoop = false)
        : mHost(inOfferRunLoop), mFrameLoop(inFrameLoop ? owned(new Norvane::TestHost::RunLoop) : nullptr)
    {
        X11HostWindow::CreateWindowManagerAtoms();
        mFolder.WriteParamFile();
        if (inMakeController)
            mHost.Create(inMakeController());
        EXPECT_EQ(mHost.Initialize(), kResultOk);
        OnJuce([this] {
            mViewComp = std::make_unique<TwoHalves>();
            mViewComp->mBaseViewLoaded.connect([this] { ++mLoaded; });
        });
    }

    ~EditorHost()
    {
        if (mView)
            Close();
        OnJuce([this] { mViewComp.reset(); });
    }

    // Runs the work on JUCE's message thread and waits for it.
    void OnJuce(const std::function<void()>& inWork)
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager && manager->isThisTheMessageThread())
        {
            inWork();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        juce::MessageManager::callAsync([inWork, done] {
            inWork();
            done->set_value();
        });
        ASSERT_EQ(finished.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    }

    // Serves JUCE for a moment: the host's loop when it runs one, else the module's thread runs.
    Norvane::TestHost::RunLoop* Loop() { return mFrameLoop ? mFrameLoop.get() : mHost.Loop(); }

    void Serve()
    {
        if (auto* loop = Loop())
            loop->Pump(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool WaitFor(const std::function<bool()>& inDone, int inTimeoutMs = kWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            bool done = false;
            OnJuce([&] { done = inDone(); });
            if (done)
                return true;
            Serve();
        }
        return false;
    }

    // What createView does with the persistent view component, then what the host does.
    // inBeforeAttach runs on JUCE's thread once the view exists.
    void Open(const std::function<void()>& inBeforeAttach = {})
    {
        OnJuce([this, &inBeforeAttach] {
            ViewRect rect(0, 0, mViewComp->getWidth(), mViewComp->getHeight());
            mView = new Norvane::WrapperLib::JucedBaseView(mHost.Controller(), &rect, nullptr, mViewComp.get(), true);
            mViewComp->SetBaseView(mView);
            if (inBeforeAttach)
                inBeforeAttach();
        });
        mWindow = owned(new X11HostWindow(mViewComp->getWidth(), mViewComp->getHeight(), Loop()));
        ASSERT_TRUE(mWindow->Valid());
        EXPECT_EQ(mView->setFrame(mWindow), kResultOk);
        ASSERT_EQ(mView->attached(mWindow->GetParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(WaitFor([this] { return mView->GetPaintCount() > 0; })) << "the editor never painted";
    }

    void Close()
    {
        EXPECT_EQ(mView->removed(), kResultOk);
        // The controller detaches the view component when the host releases the view.
        OnJuce([this] { mViewComp->SetBaseView(nullptr); });
        mView->release();
        mView = nullptr;
        mWindow = nullptr;
    }

    // The colour at a point of the editor as the X server shows it.
    uint32_t PixelAt(int inX, int inY)
    {
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> pixels = mWindow->Capture(width, height, true);
        if (inX >= width || inY >= height)
            return 0;
        return pixels[static_cast<size_t>(inY) * static_cast<size_t>(width) + static_cast<size_t>(inX)];
    }

    bool ShowsTheHalves()
    {
        return PixelAt(kWidth / 4, kHeight / 2) == kLeftColour && PixelAt(3 * kWidth / 4, kHeight / 2) == kRightColour;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    IPtr<Norvane::TestHost::RunLoop> mFrameLoop;
    std::unique_ptr<TwoHalves> mViewComp;
    Norvane::WrapperLib::JucedBaseView* mView = nullptr;
    IPtr<X11HostWindow> mWindow;
    int mLoaded = 0;
};

// An editor view that counts its destructions.
class CountedView : public Norvane::WrapperLib::JucedBaseView
{
public:
    using JucedBaseView::JucedBaseView;
    ~CountedView() override { ++sDestroyed; }
    static inline std::atomic<int> sDestroyed{0};
};

// A controller that notes how JUCE was served when its editor view's end reached it.
class ViewEndController : public Norvane::WrapperLib::BaseController
{
public:
    void editorDestroyed(Steinberg::Vst::EditorView* inView) override
    {
        mModeAtViewEnd = Norvane::Platform::ModuleMessageThread::GetMode();
        BaseController::editorDestroyed(inView);
    }
    std::atomic<Norvane::Platform::ModuleMessageThread::Mode> mModeAtViewEnd{
        Norvane::Platform::ModuleMessageThread::Mode::Stopped};
};

// Puts back whether editors may use OpenGL when the test ends.
struct OpenGLAllowance
{
    const bool mAllowed = ViewComp::IsOpenGLAllowed();
    ~OpenGLAllowance() { ViewComp::SetOpenGLAllowed(mAllowed); }
};

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

} // namespace

class EditorViewDisplay : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    }
};

TEST_P(EditorViewDisplay, OpensResizesClosesAndOpensAgainAroundTheSameViewComponent)
{
    EditorHost host(GetParam());
    EXPECT_EQ(Norvane::Platform::ModuleMessageThread::GetMode(),
              GetParam() ? Norvane::Platform::ModuleMessageThread::Mode::HostRunLoop
                         : Norvane::Platform::ModuleMessageThread::Mode::OwnThread);
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        host.Open();
        EXPECT_EQ(host.mLoaded, round);
        EXPECT_EQ(host.mView->GetViewComp(), host.mViewComp.get());
        EXPECT_EQ(host.mView->UsesHostRunLoop(), GetParam());
        EXPECT_EQ(host.mWindow->CountChildren(), 1);
        int width = 0;
        int height = 0;
        EXPECT_TRUE(host.mWindow->GetFirstChildSize(width, height));
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_TRUE(host.WaitFor([&] { return host.ShowsTheHalves(); }));

        // The GUI changes its size: the host's window follows through the frame.
        host.OnJuce([&] { host.mViewComp->SetSize(kWidth + 80, kHeight + 20); });
        ASSERT_FALSE(host.mWindow->GetResizeRequests().empty());
        const ViewRect asked = host.mWindow->GetResizeRequests().back();
        EXPECT_EQ(asked.getWidth(), kWidth + 80);
        EXPECT_EQ(asked.getHeight(), kHeight + 20);
        EXPECT_TRUE(host.WaitFor([&] {
            int w = 0;
            int h = 0;
            return host.mWindow->GetFirstChildSize(w, h) && w == kWidth + 80 && h == kHeight + 20;
        }));
        ViewRect size;
        EXPECT_EQ(host.mView->getSize(&size), kResultOk);
        EXPECT_EQ(size.getWidth(), kWidth + 80);
        EXPECT_EQ(size.getHeight(), kHeight + 20);
        // The editor resizes, but one without a corner keeps its size against a host's proposal.
        ViewRect proposal(10, 10, 900, 900);
        EXPECT_EQ(host.mView->canResize(), kResultTrue);
        EXPECT_EQ(host.mView->checkSizeConstraint(&proposal), kResultOk);
        EXPECT_EQ(proposal.right, 10 + kWidth + 80);
        EXPECT_EQ(proposal.bottom, 10 + kHeight + 20);

        host.Close();
        host.OnJuce([&] { host.mViewComp->SetSize(kWidth, kHeight); });
    }
    EXPECT_EQ(host.mLoaded, 2);
}

// A uniform resizable corner in the host's view component, dragged inDx pixels to the right (down,
// drag, up as JUCE delivers them); inDuring runs on JUCE's thread right after the release.
void DragResizableCorner(EditorHost& ioHost, float inDx, const std::function<void(juce::Component&)>& inDuring = {})
{
    using Norvane::JuceNorvaneLib::ResizableCornerComponent;
    std::unique_ptr<ResizableCornerComponent> corner;
    ioHost.OnJuce([&] {
        std::string text = "<resizablecornercomponent mode=\"uniform\"/>";
        rapidxml::xml_document<char> xml;
        xml.parse<0>(text.data());
        Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext context;
        corner.reset(ResizableCornerComponent::Create(xml.first_node(), "corner", context));
        corner->setSize(20, 20);
        ioHost.mViewComp->addAndMakeVisible(corner.get());
        corner->UpdateAfterChildrenLoading();
        corner->SetScreenRoomSource([](const juce::Component&) { return ResizableCornerComponent::kNoLimit; });
        const juce::Point<float> down(5.0f, 5.0f);
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent drag(mouse, down + juce::Point<float>(inDx, 0.0f),
                                    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, corner.get(), corner.get(), juce::Time(), down, juce::Time(), 1, false);
        corner->mouseDown(drag.withNewPosition(down));
        corner->mouseDrag(drag);
        corner->mouseUp(drag);
        if (inDuring)
            inDuring(*corner);
        ioHost.mViewComp->removeChildComponent(corner.get());
        corner.reset();
    });
}

// The GUI's resizable corner dragged in a uniform 400 x 200 editor: the GUI keeps its shape and
// the host is asked for the new size through its frame.
TEST_P(EditorViewDisplay, DraggingTheResizableCornerResizesTheEditorAndTheHostWindow)
{
    EditorHost host(GetParam());
    host.Open();
    // The height the view component asks for is applied once after the attachment, on the size
    // follower's first tick: a drag before it would be undone by it.
    ASSERT_TRUE(host.WaitFor([&] { return !host.mViewComp->IsSizePending(); }));
    host.OnJuce([&] { host.mViewComp->SetSize(400, 200); });
    const size_t asksBefore = host.mWindow->GetResizeRequests().size();
    DragResizableCorner(host, 100.0f, [&](juce::Component& inCorner) {
        EXPECT_EQ(host.mViewComp->getWidth(), 500);
        EXPECT_EQ(host.mViewComp->getHeight(), 250);
        EXPECT_EQ(inCorner.getPosition(), juce::Point<int>(480, 230));
    });
    const std::vector<ViewRect> asked = host.mWindow->GetResizeRequests();
    ASSERT_GT(asked.size(), asksBefore);
    EXPECT_EQ(asked.back().getWidth(), 500);
    EXPECT_EQ(asked.back().getHeight(), 250);
    // The host takes the view out of its window and puts it back: the size the drag gave stays.
    EXPECT_EQ(host.mView->removed(), kResultOk);
    ASSERT_EQ(host.mView->attached(host.mWindow->GetParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(host.WaitFor([&] { return !host.mViewComp->IsSizePending(); }));
    host.OnJuce([&] {
        EXPECT_EQ(host.mViewComp->getWidth(), 500);
        EXPECT_EQ(host.mViewComp->getHeight(), 250);
    });
    const std::vector<ViewRect> again = host.mWindow->GetResizeRequests();
    EXPECT_EQ(again.back().getWidth(), 500);
    EXPECT_EQ(again.back().getHeight(), 250);
    host.Close();
    host.OnJuce([&] { host.mViewComp->SetSize(kWidth, kHeight); });
}

// A host that refuses a resize, or gives a smaller size than asked for, is followed: the view, its
// component and the plug-in's window take the size of the host's window, for a size the GUI sets
// (a resolution from the menu) and for the corner; the editor opened again has that size.
TEST_P(EditorViewDisplay, TheViewFollowsAHostThatRefusesOrClampsAResize)
{
    using Policy = X11HostWindow::ResizePolicy;
    struct Case
    {
        const char* mName;
        Policy mPolicy;
        bool mCorner;
        int mWidth; // what the host's window has afterwards
        int mHeight;
    };
    constexpr int kMaxWidth = kWidth + 50;
    constexpr int kMaxHeight = kHeight + 20;
    const Case cases[] = {
        {"refused size", Policy::Refuse, false, kWidth, kHeight},
        {"refused corner", Policy::Refuse, true, kWidth, kHeight},
        {"clamped size", Policy::Clamp, false, kMaxWidth, kMaxHeight},
        {"clamped corner", Policy::Clamp, true, kMaxWidth, kMaxHeight},
    };
    EditorHost host(GetParam());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        host.Open();
        // The height the view component asks for is applied once after the attachment.
        ASSERT_TRUE(host.WaitFor([&] { return !host.mViewComp->IsSizePending(); }));
        host.mWindow->SetResizePolicy(c.mPolicy, kMaxWidth, kMaxHeight);
        const size_t asksBefore = host.mWindow->GetResizeRequests().size();
        if (c.mCorner)
            DragResizableCorner(host, 200.0f);
        else
            host.OnJuce([&] { host.mViewComp->setSize(kWidth * 3 / 2, kHeight * 3 / 2); });
        ASSERT_GT(host.mWindow->GetResizeRequests().size(), asksBefore);
        auto hasHostSize = [&](int inWidth, int inHeight) {
            int w = 0;
            int h = 0;
            int childWidth = 0;
            int childHeight = 0;
            ViewRect size;
            return host.mWindow->GetSize(w, h) && w == inWidth && h == inHeight &&
                   host.mWindow->GetFirstChildSize(childWidth, childHeight) && childWidth == inWidth &&
                   childHeight == inHeight && host.mView->getSize(&size) == kResultOk &&
                   size.getWidth() == inWidth && size.getHeight() == inHeight &&
                   host.mView->getWidth() == inWidth && host.mView->getHeight() == inHeight;
        };
        EXPECT_TRUE(host.WaitFor([&] { return hasHostSize(c.mWidth, c.mHeight); }))
            << "view component " << host.mViewComp->getWidth() << " x " << host.mViewComp->getHeight();
        host.Close();
        host.Open();
        EXPECT_TRUE(host.WaitFor([&] { return hasHostSize(c.mWidth, c.mHeight); })) << "opened again";
        host.Close();
        host.OnJuce([&] { host.mViewComp->SetSize(kWidth, kHeight); });
    }
}

// The host hides its window: the render thread is told to idle, and the controller hears of it.
// An editor at rest has no frames to notice it with: the next change on it does.
TEST_P(EditorViewDisplay, AHiddenHostWindowStopsRenderingUntilItShowsAgain)
{
    using Rate = Norvane::WrapperLib::IdleFrameRate::Rate;
    EditorHost host(GetParam());
    host.Open();
    EXPECT_TRUE(host.mView->IsShowing());
    EXPECT_TRUE(host.WaitFor([&] {
        const auto* idle = host.mView->GetIdleFrameRate();
        return idle && idle->GetAppliedRate() != Rate::Display;
    }));
    host.mWindow->SetMapped(false);
    host.OnJuce([&] { host.mViewComp->getChildComponent(0)->repaint(); });
    EXPECT_TRUE(host.WaitFor([&] { return !host.mView->IsShowing(); }));
    EXPECT_FALSE(host.mViewComp->ShouldRender());
    host.mWindow->SetMapped(true);
    EXPECT_TRUE(host.WaitFor([&] { return host.mView->IsShowing(); }));
    EXPECT_TRUE(host.mViewComp->ShouldRender());
    host.Close();
}

// The window manager reduces the host's window to an icon but leaves it mapped: rendering stops
// until it is restored, whether the window itself or a frame it was later put into holds the state.
// An editor at rest notices the icon at its next change; an iconic one notices the restore itself.
TEST_P(EditorViewDisplay, AnIconicHostWindowStopsRenderingWhereverTheWindowManagerKeepsItsState)
{
    constexpr long kNormal = 1;
    constexpr long kIconic = 3;
    EditorHost host(GetParam());
    host.Open();
    auto change = [&] { host.OnJuce([&] { host.mViewComp->getChildComponent(0)->repaint(); }); };
    host.mWindow->SetWindowManagerState(0, kNormal);
    EXPECT_TRUE(host.WaitFor([&] { return host.mView->IsShowing(); }));
    host.mWindow->SetWindowManagerState(0, kIconic);
    change();
    EXPECT_TRUE(host.WaitFor([&] { return !host.mView->IsShowing(); }));
    EXPECT_FALSE(host.mViewComp->ShouldRender());
    host.mWindow->SetWindowManagerState(0, kNormal);
    EXPECT_TRUE(host.WaitFor([&] { return host.mView->IsShowing(); }));

    // Docked into a frame that now holds the state: the window's own state is gone.
    const unsigned long frame = host.mWindow->PutInFrame();
    ASSERT_NE(frame, 0u);
    host.mWindow->SetWindowManagerState(frame, kIconic);
    host.mWindow->SetWindowManagerState(0, 0);
    change();
    EXPECT_TRUE(host.WaitFor([&] { return !host.mView->IsShowing(); }));
    host.mWindow->SetWindowManagerState(frame, kNormal);
    EXPECT_TRUE(host.WaitFor([&] { return host.mView->IsShowing(); }));
    EXPECT_TRUE(host.mViewComp->ShouldRender());
    host.Close();
}

// An editor that shows what it showed stops its window's frame clock; a repaint brings the
// display's pace back, for as long as something changes, and so does the X server's exposure of
// the window (mapped again), whose picture is painted again. Frames are counted on the window's own
// clock over a second or more (a loaded machine only makes them fewer). With OpenGL, which paints on
// its own thread past the window's slot, the frames the context draws bring the pace back instead,
// and the window's frames stop all the same.
TEST_P(EditorViewDisplay, AnUnchangingEditorStopsItsWindowsFramesAndARepaintBringsTheirPaceBack)
{
    using Rate = Norvane::WrapperLib::IdleFrameRate::Rate;
    OpenGLAllowance allowance;
    ViewComp::SetOpenGLAllowed(false);
    EditorHost host(GetParam());
    host.Open();
    auto applied = [&] {
        const auto* idle = host.mView->GetIdleFrameRate();
        return idle ? idle->GetAppliedRate() : Rate::Display;
    };
    ASSERT_TRUE(host.WaitFor([&] { return applied() == Rate::Stopped; })) << "the frames never stopped";

    std::atomic<int> frames{0};
    bool keepChanging = false; // JUCE's thread only
    std::unique_ptr<juce::VBlankAttachment> counter;
    host.OnJuce([&] {
        counter = std::make_unique<juce::VBlankAttachment>(host.mView, [&] {
            ++frames;
            if (keepChanging)
                host.mViewComp->getChildComponent(0)->repaint();
        });
    });
    auto framesPerSecond = [&] {
        frames = 0;
        const auto start = std::chrono::steady_clock::now();
        host.WaitFor([] { return false; }, 1500);
        return frames.load() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    EXPECT_LT(framesPerSecond(), 5.0);

    host.OnJuce([&] {
        keepChanging = true;
        host.mViewComp->getChildComponent(0)->repaint();
    });
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Display; }));
    EXPECT_GT(framesPerSecond(), 25.0);

    host.OnJuce([&] { keepChanging = false; });
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Stopped; }));
    EXPECT_TRUE(host.ShowsTheHalves());

    // Unmapped and mapped again at rest (nothing notices the unmapping): the exposure starts the
    // frames, which paint the window again, and they stop again.
    host.mWindow->SetMapped(false);
    host.mWindow->SetMapped(true);
    EXPECT_TRUE(host.WaitFor([&] { return host.ShowsTheHalves(); })) << "the exposed window was never painted";
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Stopped; }));
    host.OnJuce([&] { counter.reset(); });
    host.Close();

    ViewComp::SetOpenGLAllowed(allowance.mAllowed);
    if (!ViewComp::IsOpenGLAvailable())
        return;
    host.Open();
    ASSERT_TRUE(host.WaitFor([&] { return host.mViewComp->HasOpenGLContext(); }));
    host.OnJuce([&] { host.mViewComp->getChildComponent(0)->repaint(); });
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Stopped; })) << "OpenGL: the frames never stopped";
    const int drawn = host.mViewComp->GetRenderedFrameCount();
    host.OnJuce([&] { host.mViewComp->getChildComponent(0)->repaint(); });
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Display; })) << "OpenGL: a repaint left the frames stopped";
    EXPECT_TRUE(host.WaitFor([&] { return host.mViewComp->GetRenderedFrameCount() > drawn; })) << "OpenGL: a repaint drew no frame";
    EXPECT_TRUE(host.WaitFor([&] { return applied() == Rate::Stopped; })) << "OpenGL: the frames never stopped again";
    host.Close();
}

// The first frame is painted as soon as the host's loop runs after attached(), not at the
// window's first frame tick (here a second later: the displays say one frame a second). Software
// painting: an OpenGL context paints on its own thread at once anyway.
TEST_P(EditorViewDisplay, TheFirstFrameIsPaintedBeforeTheWindowsFirstFrameTick)
{
    OpenGLAllowance allowance;
    ViewComp::SetOpenGLAllowed(false);
    EditorHost host(GetParam());
    std::vector<std::optional<double>> rates;
    std::atomic<int> frames{0};
    std::atomic<int> paintsAtFirstFrame{-1};
    std::unique_ptr<juce::VBlankAttachment> counter;
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    host.Open([&] {
        for (juce::Displays::Display& display : displays.displays)
        {
            rates.push_back(display.verticalFrequencyHz);
            display.verticalFrequencyHz = 1.0;
        }
        counter = std::make_unique<juce::VBlankAttachment>(host.mView, [&] {
            if (frames++ == 0)
                paintsAtFirstFrame = host.mView->GetPaintCount();
        });
    });
    EXPECT_TRUE(host.WaitFor([&] { return frames > 0; })) << "the window's frame clock never ticked";
    EXPECT_GE(paintsAtFirstFrame.load(), 1);
    EXPECT_TRUE(host.ShowsTheHalves());
    host.OnJuce([&] {
        counter.reset();
        for (size_t i = 0; i < rates.size() && i < displays.displays.size(); ++i)
            displays.displays.getReference(static_cast<int>(i)).verticalFrequencyHz = rates[i];
    });
    host.Close();
}

// Ten openings and closings leave no window, desktop component or loop client behind (the
// sanitizer stage runs this for leaks).
TEST_P(EditorViewDisplay, TenOpenCloseCyclesLeaveNothingBehind)
{
    EditorHost host(GetParam());
    int desktopComponents = 0;
    host.OnJuce([&] { desktopComponents = juce::Desktop::getInstance().getNumComponents(); });
    const int clients = Norvane::Platform::ModuleMessageThread::GetClientCount();
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        host.Open();
        host.Close();
    }
    EXPECT_EQ(host.mLoaded, 10);
    EXPECT_EQ(Norvane::Platform::ModuleMessageThread::GetClientCount(), clients);
    int after = -1;
    host.OnJuce([&] { after = juce::Desktop::getInstance().getNumComponents(); });
    EXPECT_EQ(after, desktopComponents);
    EXPECT_EQ(host.mViewComp->getParentComponent(), nullptr);
    EXPECT_FALSE(host.mViewComp->HasOpenGLContext());
}

INSTANTIATE_TEST_SUITE_P(HostRunLoopOrOwnThread, EditorViewDisplay, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& inInfo) {
                             return inInfo.param ? "HostRunLoop" : "OwnThread";
                         });

// OpenGL on Mesa under Xvfb (when the server offers GLX): the context comes up and its version is
// logged; refused, the editor paints in software and shows the same pixels.
TEST(EditorViewOpenGL, TheContextComesUpAndTheSoftwarePathLooksTheSame)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    LogCapture log("gui warning\n");
    const testsupport::LongContextWait longWait;
    constexpr int kLongWaitMs = testsupport::LongContextWait::kMs;
    EditorHost host(true);

    host.Open();
    if (Norvane::JuceNorvaneLib::DeclarativeUI::IsGLXUsable())
    {
        ASSERT_TRUE(host.WaitFor([&] { return !host.mView->GetOpenGLVersion().empty(); }, kLongWaitMs))
            << "no OpenGL context came up";
        std::cout << "OpenGL version: " << host.mView->GetOpenGLVersion() << std::endl;
        EXPECT_GE(host.mView->GetOpenGLVersion()[0], '2');
        EXPECT_TRUE(host.mViewComp->HasOpenGLContext());
        EXPECT_TRUE(host.WaitFor([&] { return host.mViewComp->GetRenderedFrameCount() > 0; }));
    }
    else
        EXPECT_FALSE(host.mViewComp->HasOpenGLContext());
    EXPECT_TRUE(host.WaitFor([&] { return host.ShowsTheHalves(); })) << "OpenGL path";
    host.Close();
    if (Norvane::JuceNorvaneLib::DeclarativeUI::IsGLXUsable())
        EXPECT_TRUE(HasMessage(log, "Found OpenGl version : "));

    ViewComp::SetOpenGLAllowed(false);
    host.Open();
    EXPECT_FALSE(host.mViewComp->HasOpenGLContext());
    EXPECT_TRUE(host.WaitFor([&] { return host.ShowsTheHalves(); })) << "software path";
    host.Close();
    ViewComp::SetOpenGLAllowed(true);
}

// The host calls the view and releases it while JUCE's message thread stays busy past the view's
// wait: the calls give up and never run later, and the view is destroyed once, on that thread,
// when it is free.
TEST(EditorViewStall, CallsStalledPastTheirWaitLeaveNothingBehindAndTheViewGoesOnce)
{
    Norvane::WrapperLib::JucedBaseView::SetMarshalTimeout(100ms);
    {
        EditorHost host(false);
        CountedView* view = nullptr;
        host.OnJuce([&] {
            ViewRect rect(0, 0, kWidth, kHeight);
            view = new CountedView(host.mHost.Controller(), &rect, nullptr, host.mViewComp.get(), true);
            host.mViewComp->SetBaseView(view);
        });
        ViewRect size;
        EXPECT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.getWidth(), kWidth);
        host.OnJuce([&] { host.mViewComp->SetBaseView(nullptr); });
        CountedView::sDestroyed = 0;
        {
            BusyMessageThread busy;
            ViewRect stalled(0, 0, 1, 1);
            EXPECT_EQ(view->getSize(&stalled), kResultFalse);
            EXPECT_EQ(stalled.getWidth(), 1);
            EXPECT_EQ(view->onKeyDown('f', 0, 0), kResultFalse);
            view->release();
            EXPECT_EQ(CountedView::sDestroyed.load(), 0) << "destroyed off JUCE's thread";
        }
        ASSERT_TRUE(Norvane::Platform::ModuleMessageThread::Flush(kWaitMs));
        EXPECT_EQ(CountedView::sDestroyed.load(), 1);
        EXPECT_EQ(host.mViewComp->getParentComponent(), nullptr);
    }
    Norvane::WrapperLib::JucedBaseView::SetMarshalTimeout(0ms);
}

// A host that offers its run loop only through the editor's frame: JUCE runs on that loop while
// the editor is open, and goes back to the module's own thread only once every part of the view is
// gone (the controller hears of the view's end while the host's loop still serves JUCE), so that
// no timer of the view is freed on one thread while another dispatches it.
TEST(EditorViewFrameLoop, TheViewLeavesTheHostsLoopOnlyOnceAllOfItIsGone)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    using Mode = Norvane::Platform::ModuleMessageThread::Mode;
    ViewEndController* controller = nullptr;
    EditorHost host(
        false, [&controller] { return controller = new ViewEndController; }, true);
    EXPECT_EQ(Norvane::Platform::ModuleMessageThread::GetMode(), Mode::OwnThread);
    for (int round = 0; round < 2; ++round)
    {
        host.Open();
        EXPECT_EQ(Norvane::Platform::ModuleMessageThread::GetMode(), Mode::HostRunLoop);
        EXPECT_TRUE(host.mView->UsesHostRunLoop());
        host.Close();
        EXPECT_EQ(controller->mModeAtViewEnd.load(), Mode::HostRunLoop);
        EXPECT_EQ(Norvane::Platform::ModuleMessageThread::GetMode(), Mode::OwnThread);
    }
}

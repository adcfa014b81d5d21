// The demo editor as it ships (the product's GUI file, its XML parts, images and fonts) opened by
// the controller's createView in a host window:
// - the paint of the whole panel into an image (software, no window involved);
// - one full frame on screen after a repaint of the whole window, in software and with OpenGL;
// - the idle editor: frames per second and the process's CPU use while nothing changes.
// Needs a display: run it under xvfb-run -a -s "-screen 0 1920x1200x24 +extension GLX".

#include "BenchReference.h"
#include "ControllerTestTools.h"

#include "Editor/BaseView.h"
#include "Editor/ViewComp.h"
#include "GUI/JucedBaseView.h"
#include "X11HostWindow.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>

BENCH_REFERENCE("none measured beside it: times of this machine, to compare builds run on it in turn; an idle editor should draw no frames");

using namespace ControllerTests;
using namespace Steinberg;
using Norvane::JuceNorvaneLib::DeclarativeUI::BaseView;
using Norvane::JuceNorvaneLib::DeclarativeUI::ViewComp;
using Norvane::TestHost::X11HostWindow;

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The controller with the product's editor, open in a host window until destroyed.
class DemoEditor
{
public:
    explicit DemoEditor(bool inOpenGL)
    {
        X11HostWindow::CreateWindowManagerAtoms();
        ViewComp::SetOpenGLAllowed(inOpenGL);
        mFolder.WriteParamFile();
        mFolder.WriteProductEditorFiles();
        if (mHost.Initialize() != kResultOk)
            return;
        mView = mHost.Controller()->createView("editor");
        if (!mView)
            return;
        ViewRect rect;
        mView->getSize(&rect);
        mWindow = owned(new X11HostWindow(rect.getWidth(), rect.getHeight(), mHost.Loop()));
        mView->setFrame(mWindow);
        if (mView->attached(mWindow->GetParentHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return;
        mBase = dynamic_cast<Norvane::WrapperLib::JucedBaseView*>(mView);
        mOpen = mBase != nullptr && WaitForPaint(0);
    }
    ~DemoEditor()
    {
        if (mView)
        {
            mView->removed();
            mView->release();
        }
        mWindow = nullptr;
        mHost.Loop()->Pump(5);
        ViewComp::SetOpenGLAllowed(true);
    }

    bool IsOpen() const { return mOpen; }
    BaseView& Base() { return *mBase; }
    Norvane::TestHost::RunLoop& Loop() { return *mHost.Loop(); }

    // Pumps the host's loop until the window has painted more than inCount times.
    bool WaitForPaint(int inCount)
    {
        return mHost.Loop()->PumpUntil([&] { return mBase->GetPaintCount() > inCount; }, 20000);
    }

private:
    ControllerFolder mFolder;
    ControllerHost mHost;
    IPlugView* mView = nullptr;
    IPtr<X11HostWindow> mWindow;
    BaseView* mBase = nullptr;
    bool mOpen = false;
};

bool HasDisplay(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        state.SkipWithError("needs a display (xvfb-run)");
        return false;
    }
    return true;
}

// The editor open in a window, or none with the benchmark skipped and the reason given.
std::unique_ptr<DemoEditor> OpenOrSkip(benchmark::State& state, bool inOpenGL)
{
    if (!HasDisplay(state))
        return nullptr;
    auto editor = std::make_unique<DemoEditor>(inOpenGL);
    if (editor->IsOpen())
        return editor;
    state.SkipWithError("the editor did not open");
    return nullptr;
}

// The whole panel painted into an image, as the software path paints a frame.
void BM_EditorPaintIntoImage(benchmark::State& state)
{
    std::unique_ptr<DemoEditor> opened = OpenOrSkip(state, false);
    if (!opened)
        return;
    DemoEditor& editor = *opened;
    BaseView& base = editor.Base();
    juce::Image image(juce::Image::ARGB, base.getWidth(), base.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        base.paintEntireComponent(g, true);
    }
    state.counters["width"] = base.getWidth();
    state.counters["height"] = base.getHeight();
}

// One frame on screen: the whole window repainted, until its paint is done.
void EditorFrame(benchmark::State& state, bool inOpenGL)
{
    std::unique_ptr<DemoEditor> opened = OpenOrSkip(state, inOpenGL);
    if (!opened)
        return;
    DemoEditor& editor = *opened;
    for (auto _ : state)
    {
        const int count = editor.Base().GetPaintCount();
        editor.Base().repaint();
        if (!editor.WaitForPaint(count))
            state.SkipWithError("the editor stopped painting");
    }
    state.counters["width"] = editor.Base().getWidth();
}

void BM_EditorFrameSoftware(benchmark::State& state)
{
    EditorFrame(state, false);
}

void BM_EditorFrameOpenGL(benchmark::State& state)
{
    EditorFrame(state, true);
}

// The open editor left alone for two seconds: its frames per second and the process's CPU use
// (every thread: the message thread and the OpenGL render thread).
void EditorIdle(benchmark::State& state, bool inOpenGL)
{
    std::unique_ptr<DemoEditor> opened = OpenOrSkip(state, inOpenGL);
    if (!opened)
        return;
    DemoEditor& editor = *opened;
    // Let the first frames and the start-up timers settle.
    editor.Loop().PumpUntil([] { return false; }, 1000);
    double frames = 0.0;
    double cpu = 0.0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const int paints = editor.Base().GetPaintCount();
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        editor.Loop().PumpUntil([] { return false; }, 2000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
        frames += editor.Base().GetPaintCount() - paints;
    }
    state.counters["frames_per_second"] = frames / seconds;
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
}

void BM_EditorIdleSoftware(benchmark::State& state)
{
    EditorIdle(state, false);
}

void BM_EditorIdleOpenGL(benchmark::State& state)
{
    EditorIdle(state, true);
}

} // namespace

BENCHMARK(BM_EditorPaintIntoImage)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorFrameSoftware)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorFrameOpenGL)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorIdleSoftware)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EditorIdleOpenGL)->Unit(benchmark::kMillisecond)->Iterations(2);

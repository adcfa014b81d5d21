// Opening the editor: a new editor view around the persistent view component (what createView
// does), attached to a host's X window, until its first frame is painted; with OpenGL (Mesa) and in
// software. Needs a display: run it under xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX".
// Goal: under 150 ms.

#include "ControllerTestTools.h"

#include "DeclarativeUI/ViewComp.h"
#include "GUI/JucedBaseView.h"
#include "GUI/JucedViewComp.h"
#include "X11HostWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace ControllerTests;
using namespace Steinberg;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::ViewComp;
using Norvane::TestHost::X11HostWindow;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 640;

// A view component with a grid of coloured cells, as a built GUI would be.
std::unique_ptr<Norvane::WrapperLib::JucedViewComp> MakeViewComp()
{
    auto view = std::make_unique<Norvane::WrapperLib::JucedViewComp>("JUCED_VIEW_COMP");
    view->SetSize(kWidth, kHeight);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column)
        {
            auto* cell = new SmartComponent("cell" + std::to_string(row * 10 + column));
            cell->mBgColour = juce::Colour::fromHSV(static_cast<float>(row * 10 + column) / 80.0f, 0.6f, 0.8f, 1.0f);
            cell->setBounds(column * kWidth / 10, row * kHeight / 8, kWidth / 10, kHeight / 8);
            view->addAndMakeVisible(cell);
            view->RegisterChild(cell);
        }
    return view;
}

void OpenEditor(benchmark::State& state, bool inOpenGL)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    X11HostWindow::CreateWindowManagerAtoms();
    ViewComp::SetOpenGLAllowed(inOpenGL);
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    if (host.Initialize() != kResultOk)
    {
        state.SkipWithError("the controller did not start");
        return;
    }
    auto viewComp = MakeViewComp();
    for (auto _ : state)
    {
        ViewRect rect(0, 0, viewComp->getWidth(), viewComp->getHeight());
        auto* view = new Norvane::WrapperLib::JucedBaseView(host.Controller(), &rect, nullptr, viewComp.get(), true);
        viewComp->SetBaseView(view);
        auto window = owned(new X11HostWindow(kWidth, kHeight, host.Loop()));
        view->setFrame(window);
        view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view->GetPaintCount() == 0 && std::chrono::steady_clock::now() < end)
            host.Loop()->Pump(1);
        if (view->GetPaintCount() == 0)
            state.SkipWithError("the editor never painted");

        state.PauseTiming();
        view->removed();
        viewComp->SetBaseView(nullptr);
        view->release();
        window = nullptr;
        host.Loop()->Pump(5);
        state.ResumeTiming();
    }
    viewComp.reset();
    ViewComp::SetOpenGLAllowed(true);
}

void BM_EditorOpenSoftware(benchmark::State& state)
{
    OpenEditor(state, false);
}

void BM_EditorOpenOpenGL(benchmark::State& state)
{
    OpenEditor(state, true);
}

} // namespace

BENCHMARK(BM_EditorOpenSoftware)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditorOpenOpenGL)->Unit(benchmark::kMillisecond)->Iterations(20);

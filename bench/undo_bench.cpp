// The heap that 1,000 recorded undo transactions hold: parameter changes of an initialised edit
// controller recorded 200 ms apart (each its own transaction), measured as the growth of the
// allocated heap while they are recorded.
#include "BenchReference.h"
#include "ControllerTestTools.h"

#include "Params/ParamChangeOrigin.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <vector>

BENCH_REFERENCE("none measured beside it: the heap of this build, to compare builds in turn");

namespace {

using namespace ControllerTests;

constexpr int kNbTransactions = 1000;
constexpr int64_t kStepNs = 200'000'000;
constexpr uint32_t kEditorOrigin = 9;

void RecordedUndoTransactions(benchmark::State& ioState)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
    double heldBytes = 0.0;
    double transactions = 0.0;
    for (auto _ : ioState)
    {
        ioState.PauseTiming();
        auto host = std::make_unique<ControllerHost>();
        if (host->Initialize() != Steinberg::kResultOk)
        {
            ioState.SkipWithError("the controller did not initialise");
            break;
        }
        BaseController& controller = *host->Controller();
        Norvane::JuceNorvaneLib::UndoSystem& undo = controller.GetUndoSystem();
        // Past the quiet time that follows the history's clearing at start-up.
        auto now = std::make_shared<int64_t>(undo.Now() + 10 * 1'000'000'000LL);
        undo.SetClock([now] { return *now; });
        std::vector<uint32_t> ids;
        for (uint32_t index = 0; index < controller.GetDescProxy().GetNbVstParams(0); ++index)
            if (controller.IsParamChangeUndoable(kEditorOrigin, MakeParamId(0, index), false))
                ids.push_back(MakeParamId(0, index));
        if (ids.empty())
        {
            ioState.SkipWithError("no undoable parameter");
            break;
        }
        const size_t before = mallinfo2().uordblks;
        ioState.ResumeTiming();

        for (int i = 0; i < kNbTransactions; ++i)
        {
            *now += kStepNs;
            controller.RecordParamChange(kEditorOrigin, ids[static_cast<size_t>(i) % ids.size()],
                                         ParamValue((i / ids.size()) % 2 ? 0.25f : 0.75f));
        }

        ioState.PauseTiming();
        heldBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
        transactions = undo.GetNbTransactions();
        host.reset();
        ioState.ResumeTiming();
    }
    ioState.counters["held_bytes"] = heldBytes;
    ioState.counters["transactions"] = transactions;
    ioState.counters["bytes_per_transaction"] = transactions > 0 ? heldBytes / transactions : 0.0;
}

} // namespace

// Until the history records, the figures show what the recording path itself keeps (the
// after-snapshot's entries) and 0 transactions.
BENCHMARK(RecordedUndoTransactions)->Iterations(3)->Unit(benchmark::kMillisecond);

// The MIDI-CC helper table: a host thread writes and reads the helpers' values and asks for their
// info while another thread gives helpers their objects, as when a listener joins during playback.
// Under ThreadSanitizer (scripts/tsan.sh) this shows any data race on the table; in the normal build
// it checks that every read sees a whole value, that a helper never has two objects and that no
// write of the host is lost to an object made at the same moment.
#include "Params/MidiCCHelperTable.h"
#include "Params/ParamDescriptor.h"

#include "base/source/updatehandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Norvane::WrapperLib::kNbMIDICCHelperParams;
using Norvane::WrapperLib::MidiCCHelperTable;
using Norvane::WrapperLib::ParamDescriptor;
using Norvane::WrapperLib::ParamValue;
using Norvane::WrapperLib::VstParam;

TEST(MidiCCHelperRace, HostWritesAndReadsWhileHelpersGetTheirObjects)
{
    // As in the plug-in, where the edit controller makes the SDK's update handler: from then on
    // each change of a parameter passes it through the handler, its count changed on the writing
    // thread.
    Steinberg::UpdateHandler::instance();
    constexpr uint32_t kFirst = 54;
    ParamDescriptor descriptor;
    descriptor.mName = descriptor.mDisplayName = "MIDI CC helper 0 [1]";
    MidiCCHelperTable table;
    table.Reset(0, kFirst,
                Steinberg::owned(new VstParam(kFirst, false, descriptor.mName, "", -1.0f,
                                              ParamDescriptor::kVstMidiCCHelper, {}, 0, descriptor.mMapping)));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The host's last write to each helper (written by the host thread, read after it ends).
    std::vector<double> last(kNbMIDICCHelperParams, 0.0);
    std::thread host([&] {
        for (int round = 0; !done.load(std::memory_order_acquire); ++round)
            for (uint32_t index = kFirst; index < kFirst + kNbMIDICCHelperParams; index += 7)
            {
                // A new value each round, so that a write lost to an object made meanwhile shows.
                const double value = static_cast<double>(round % 1000 + 1) / 1001.0;
                last[index - kFirst] = value;
                // As the controller writes a helper: through the table, which passes it on.
                table.SetNormalized(index, value);
                const double read = table.GetNormalized(index);
                if (!(read >= 0.0 && read <= 1.0))
                    ++torn;
                if (table.GetInfo(index).id != index)
                    ++torn;
            }
    });
    std::vector<VstParam*> made;
    for (uint32_t index = kFirst; index < kFirst + kNbMIDICCHelperParams; index += 7)
        made.push_back(table.MakeObject(index, &descriptor));
    done.store(true, std::memory_order_release);
    host.join();

    EXPECT_EQ(torn.load(), 0);
    size_t position = 0;
    for (uint32_t index = kFirst; index < kFirst + kNbMIDICCHelperParams; index += 7)
    {
        ASSERT_NE(made[position], nullptr);
        EXPECT_EQ(table.FindObject(index), made[position]);
        EXPECT_EQ(table.MakeObject(index, &descriptor), made[position]);
        // The object holds the host's last write, also one that reached the table while the
        // object was being made.
        EXPECT_EQ(made[position++]->getNormalized(), last[index - kFirst]) << index;
    }
    EXPECT_EQ(table.CountObjects(), made.size());
}

// The host reads a parameter's info on its own thread while the message thread renames the
// parameter (a mapping or a parameter action). Under ThreadSanitizer (scripts/tsan.sh) this shows
// any data race on the parameter's texts; in the normal build a text freed under the reader shows
// as a title that is neither name.
#include "Params/VstParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using Norvane::WrapperLib::VstParam;

namespace {

std::string Narrow(const Steinberg::Vst::TChar* inText)
{
    std::string text;
    for (size_t i = 0; inText[i] != 0; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

} // namespace

TEST(ParamTextsRace, TheHostReadsTheInfoWhileTheParameterIsRenamed)
{
    // Names longer than a short string's inline buffer, so that each rename allocates.
    const std::string names[2] = {"A first rather long parameter name", "Another rather long parameter name"};
    Steinberg::IPtr<VstParam> param = Steinberg::owned(
        new VstParam(5, true, names[0], "dB", 0.5f, 1, {"one item text", "another item text"}, 0, {}));
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    std::thread host([&] {
        while (!done)
        {
            const Steinberg::Vst::ParameterInfo info = param->getInfo();
            const std::string title = Narrow(info.title);
            if (title != names[0] && title != names[1])
                ++strange;
            Steinberg::Vst::String128 text{};
            param->toString(1.0, text);
            if (Narrow(text) != "another item text")
                ++strange;
        }
    });
    for (int round = 0; round < 20000; ++round)
    {
        param->SetName(names[round % 2]);
        param->SetUnit(round % 2 ? "ms" : "dB");
    }
    done = true;
    host.join();
    EXPECT_EQ(strange.load(), 0);
}

TEST(ParamTextsRace, TheNameIsReadOnAnotherThreadWhileTheParameterIsRenamed)
{
    // The controller logs a parameter's name on the thread that delivers the processor's messages
    // while the message thread may rename it.
    const std::string names[2] = {"A first rather long parameter name", "Another rather long parameter name"};
    Steinberg::IPtr<VstParam> param =
        Steinberg::owned(new VstParam(5, false, names[0], "dB", 0.5f, 1, {}, 0, {}));
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    std::thread reader([&] {
        while (!done)
        {
            const std::string name = param->GetName();
            if (name != names[0] && name != names[1])
                ++strange;
        }
    });
    for (int round = 0; round < 20000; ++round)
        param->SetName(names[round % 2]);
    done = true;
    reader.join();
    EXPECT_EQ(strange.load(), 0);
}

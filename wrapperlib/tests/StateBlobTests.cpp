// The state blob routines against the streams hosts really hand over: streams that read in small
// pieces, that cannot seek to their end, that claim more than they hold, that take only part of
// what is written; and both plug-in halves' state entry points on such streams.
#include "ControllerTestTools.h"
#include "HostStream.h"
#include "LogCapture.h"

#include "Preset/PresetDataArchive.h"
#include "VST3/StateBlob.h"

#include "pluginterfaces/base/ibstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
using ComponentTests::Component;
using ComponentTests::ComponentFolder;
using ComponentTests::GetStateBytes;
using testsupport::HostStream;
using Norvane::JuceNorvaneLib::PresetData;
using namespace Norvane::WrapperLib;

namespace {

// The int64 on the first factor keeps the product in 64 bits: it is 4294967296, one more than 32
// unsigned bits hold. Cut to 32 bits it would be 0, so a reader that narrowed the claimed size
// would take this stream for an empty one.
constexpr int64 kFourGiB = int64{4} * 1024 * 1024 * 1024;
// The largest piece the reader may ask for at once.
constexpr int32 kReadPiece = 64 * 1024;

// Gives the text form of a preset without any host stream, so the tests have bytes to feed to the
// reader and to compare the writer's output with.
std::string BlobOf(PresetData& ioPreset)
{
    std::ostringstream text;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(text, ioPreset);
    return text.str();
}

PresetData SmallPreset(float inVolume)
{
    PresetData preset;
    preset.mId.mName = "Warm Room";
    preset.mFloatMap["Volume"] = inVolume;
    return preset;
}

std::string BlobText(const std::vector<char>& inBytes)
{
    return std::string(inBytes.begin(), inBytes.end());
}

} // namespace

TEST(StateBlob, HonestStreamsOfEveryKindGiveThePreset)
{
    PresetData source = SmallPreset(0.3f);
    const std::string blob = BlobOf(source);
    const std::string prefix = "other data";
    struct Case
    {
        const char* mName;
        void (*mShape)(HostStream&);
    };
    // The cases differ only in what the stream can do. The last three take away seeking to the
    // end, then all seeking, then telling the position too, so the reader has to manage without
    // knowing the size beforehand.
    const Case cases[] = {
        {"whole", [](HostStream&) {}},
        {"seven bytes per read", [](HostStream& s) { s.mReadPiece = 7; }},
        {"cannot seek to its end", [](HostStream& s) { s.mCanSeekEnd = false; }},
        {"cannot seek at all", [](HostStream& s) { s.mCanSeekEnd = s.mCanSeekSet = false; }},
        {"cannot seek or tell", [](HostStream& s) { s.mCanSeekEnd = s.mCanSeekSet = s.mCanTell = false; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // The state starts at the stream's position, after what the host wrote before it.
        HostStream stream(prefix + blob);
        // The prefix is 10 characters long, so the state starts at offset 10. A reader that went
        // back to 0 would meet "other data" first and fail.
        stream.mPosition = static_cast<int64>(prefix.size());
        c.mShape(stream);
        EXPECT_TRUE(StateStreamHasBytes(&stream));
        // Asking whether there are bytes must not use any up, even on a stream that cannot seek
        // back; the read below starts from this same position.
        EXPECT_EQ(stream.mPosition, static_cast<int64>(prefix.size()));
        PresetData read;
        ASSERT_NO_THROW(ReadPresetDataFromIBStream(read, &stream));
        EXPECT_EQ(read.mId.mName, "Warm Room");
        EXPECT_FLOAT_EQ(read.mFloatMap.at("Volume"), 0.3f);
        EXPECT_LE(stream.mLargestReadRequest, kReadPiece);
    }

    HostStream empty;
    EXPECT_FALSE(StateStreamHasBytes(&empty));
}

// A stream that claims more than it holds is refused, however good the bytes it holds; it is read
// in bounded pieces, and not at all when it claims more than a state can be.
TEST(StateBlob, AStreamThatDeliversLessThanItClaimsIsRefused)
{
    PresetData source = SmallPreset(0.3f);
    const std::string blob = BlobOf(source);
    struct Case
    {
        const char* mName;
        int64 mClaimed;
        // Upper bound on the bytes the stream may have handed over by the time the read is
        // refused.
        int64 mMostDelivered;
    };
    // The first claim is small enough to be tried, so the whole blob may be read before the
    // shortage shows. The other two allow 0 bytes: they must be refused on the claimed size alone,
    // before any read.
    const Case cases[] = {
        {"400 bytes more", static_cast<int64>(blob.size()) + 400, static_cast<int64>(blob.size())},
        {"100 MiB", int64{100} * 1024 * 1024, 0},
        {"4 GiB", kFourGiB, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        HostStream stream(blob);
        stream.mClaimedSize = c.mClaimed;
        LogCapture log("preset error\n");
        // The target starts at 0.9 while the blob holds 0.3, so the check after the throw shows
        // that a refused read leaves the caller's preset as it was.
        PresetData read = SmallPreset(0.9f);
        EXPECT_ANY_THROW(ReadPresetDataFromIBStream(read, &stream));
        EXPECT_FLOAT_EQ(read.mFloatMap.at("Volume"), 0.9f);
        EXPECT_TRUE(HasMessage(log, "error while reading in IBstream"));
        EXPECT_LE(stream.mLargestReadRequest, kReadPiece);
        EXPECT_LE(stream.mDelivered, c.mMostDelivered);
    }
}

TEST(StateBlob, NoStateIsLargerThanTheCap)
{
    // A stream that cannot tell its end and never stops: read up to the cap, then refused.
    HostStream endless;
    endless.mEndless = true;
    endless.mCanSeekEnd = false;
    PresetData read;
    EXPECT_ANY_THROW(ReadPresetDataFromIBStream(read, &endless));
    // The reader has to get past the cap to know that the state is too large. It may overshoot by
    // one piece at most, so the total lies above kMaxStateSize and no higher than kMaxStateSize +
    // 65536.
    EXPECT_GT(endless.mDelivered, static_cast<int64>(kMaxStateSize));
    EXPECT_LE(endless.mDelivered, static_cast<int64>(kMaxStateSize) + kReadPiece);
    EXPECT_LE(endless.mLargestReadRequest, kReadPiece);
}

TEST(StateBlob, AStreamThatTakesOnlyPartOfTheTextIsAFailure)
{
    PresetData preset = SmallPreset(0.3f);
    const std::string blob = BlobOf(preset);

    HostStream inPieces;
    inPieces.mWritePiece = 100;
    ASSERT_NO_THROW(WritePresetDataToIBStream(&inPieces, preset));
    // Equal text means the writer went on after each partial write from where the stream had
    // stopped, with nothing lost or repeated.
    EXPECT_EQ(inPieces.mWritten, blob);

    LogCapture log("preset error\n");
    HostStream full;
    // Half the text fits, so carrying on with the rest cannot help here and the writer has to
    // throw.
    full.mWriteCapacity = static_cast<int64>(blob.size() / 2);
    EXPECT_ANY_THROW(WritePresetDataToIBStream(&full, preset));
    EXPECT_TRUE(HasMessage(log, "error while writing in IBstream"));
}

// ---------------------------------------------------------------------------------------------
// The plug-in halves

TEST(StateBlobEntryPoints, TheComponentRefusesALyingStreamReadsAnUnseekableOneAndReportsAShortWrite)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    const uint32_t volume = component.Id("Volume");
    component.SendFloat(volume, 0.3f);
    const std::string blob = BlobText(GetStateBytes(*component.mProcessor));
    ASSERT_FALSE(blob.empty());
    // The blob holds 0.3 and the live value is now 0.8, so the value read later tells whether a
    // load took effect: 0.8 after a refused one, 0.3 after an accepted one.
    component.SendFloat(volume, 0.8f);

    HostStream lying(blob);
    lying.mClaimedSize = kFourGiB;
    EXPECT_EQ(component.mProcessor->setState(&lying), kResultFalse);
    EXPECT_LE(lying.mLargestReadRequest, kReadPiece);
    // A refused load must also end the loading state, not just return kResultFalse.
    EXPECT_FALSE(component.mProcessor->IsStateLoading());
    EXPECT_FLOAT_EQ(component.mProcessor->GetVstParameterValue(volume), 0.8f);

    HostStream unseekable(blob);
    unseekable.mCanSeekEnd = false;
    EXPECT_EQ(component.mProcessor->setState(&unseekable), kResultOk);
    EXPECT_FLOAT_EQ(component.mProcessor->GetVstParameterValue(volume), 0.3f);

    HostStream full;
    full.mWriteCapacity = static_cast<int64>(blob.size() / 2);
    EXPECT_EQ(component.mProcessor->getState(&full), kResultFalse);
    HostStream inPieces;
    inPieces.mWritePiece = 100;
    EXPECT_EQ(component.mProcessor->getState(&inPieces), kResultOk);
    // The bytes can match the blob only because the load above brought the volume back to 0.3;
    // saving while it was still 0.8 would give other text.
    EXPECT_EQ(inPieces.mWritten, blob);
}

TEST(StateBlobEntryPoints, TheControllerRefusesALyingStreamReadsAnUnseekableOneAndReportsAShortWrite)
{
    ControllerTests::ControllerFolder folder;
    folder.WriteParamFile();
    ControllerTests::ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController& controller = *host.Controller();
    uint32_t volume = 0;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "Volume", volume));
    // Asks the controller afresh on each call, so the same lambda serves before and after each
    // load.
    auto valueOfVolume = [&] { return ControllerTests::FloatOf(controller.GetParameter(volume)->GetValue()); };
    controller.SetParamFromX(0, volume, ParamValue(0.3f));
    // The host is pumped after each change and each load, before the test saves the state or looks
    // at the value.
    host.Pump();
    const std::string blob = BlobText(GetStateBytes(controller));
    ASSERT_FALSE(blob.empty());
    // As in the component's test, the live value moves away from the saved 0.3, so a refused load
    // and an accepted one give different results.
    controller.SetParamFromX(0, volume, ParamValue(0.8f));
    host.Pump();

    HostStream lying(blob);
    lying.mClaimedSize = kFourGiB;
    EXPECT_EQ(controller.setState(&lying), kResultFalse);
    host.Pump();
    EXPECT_LE(lying.mLargestReadRequest, kReadPiece);
    EXPECT_FALSE(controller.IsStateLoading());
    EXPECT_FLOAT_EQ(valueOfVolume(), 0.8f);

    HostStream unseekable(blob);
    unseekable.mCanSeekEnd = false;
    EXPECT_EQ(controller.setState(&unseekable), kResultOk);
    host.Pump();
    EXPECT_FLOAT_EQ(valueOfVolume(), 0.3f);

    HostStream full;
    full.mWriteCapacity = static_cast<int64>(blob.size() / 2);
    EXPECT_EQ(controller.getState(&full), kResultFalse);
    HostStream inPieces;
    inPieces.mWritePiece = 100;
    EXPECT_EQ(controller.getState(&inPieces), kResultOk);
    // Checks that text arrived through the 100-byte pieces, without comparing it with the blob.
    EXPECT_FALSE(inPieces.mWritten.empty());
}

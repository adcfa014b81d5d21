// The edit controller's undo recording: which changes become undoable steps, with which old value
// and description, edit gestures and preset-wide changes, and the reactions to values that the
// audio component reports, which belong to the message thread.
#include "PlaylistEntries.h"
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "Preset/PresetUndoableChange.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "VST3/ParameterUndoableChange.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using Norvane::JuceNorvaneLib::PresetUndoableChange;
using Norvane::JuceNorvaneLib::UndoableChange;
using Norvane::TestHost::ComponentHandler;

namespace {

// Preset-stored internal parameters with the history attributes, a data block, a discrete one,
// and the two parameters of the mono reaction.
const char* const kUndoParams = R"(
		<param name="Tracked" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" defaultvalnorm="0.1" />
		<param name="NoProcessorHistory" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" historyignorefromprocessor="1" defaultvalnorm="0.1" />
		<param name="NoUIHistory" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" historyignorefromUI="1" defaultvalnorm="0.1" />
		<param name="NotInPreset" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="0" defaultvalnorm="0.1" />
		<param name="Indexer" transmittedtoprocessor="0" savedinpreset="1" is_file_indexer="1" />
		<param name="Shape" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" datasize="8" />
		<param name="Mode" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" default_item="0">
			<item text="Low" />
			<item text="Mid" />
			<item text="High" />
		</param>
		<param name="Mono" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="0" defaultvalnorm="0" />
		<param name="Variations" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="0" defaultvalnorm="0" />)";

const char* const kTuning = R"(<param name="Tuning" processor_paramname="tuning")";

// Keeps the changes the controller records instead of handing them to the history, and plays a
// mapping page whose control selects one destination.
class RecordingController : public BaseController
{
public:
    void AddUndoableChange(std::unique_ptr<UndoableChange> inChange) override { mChanges.push_back(std::move(inChange)); }
    bool CanSelectMappedParam(uint32_t inParamId) override { return mSelectable.count(inParamId) > 0; }
    bool GetMappedParamId(uint32_t inParamId, uint32_t& outDestinationId) override
    {
        const auto found = mSelectable.find(inParamId);
        if (found == mSelectable.end())
            return false;
        outDestinationId = found->second;
        return true;
    }

    const ParameterUndoableChange* LastParamChange() const
    {
        return mChanges.empty() ? nullptr : dynamic_cast<const ParameterUndoableChange*>(mChanges.back().get());
    }

    std::vector<std::unique_ptr<UndoableChange>> mChanges;
    std::map<uint32_t, uint32_t> mSelectable;
};

uint32_t IdIn(BaseController& inController, const std::string& inName)
{
    uint32_t id = 0;
    EXPECT_TRUE(inController.GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
    return id;
}

ParamValue Bytes(const std::string& inText)
{
    ParamValue value;
    value.SetData(inText.data(), static_cast<int32_t>(inText.size()));
    return value;
}

class ControllerUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder.WriteParamFile({{"\t</internal>", std::string(kUndoParams) + "\n\t</internal>"},
                                {kTuning, std::string(kTuning) + " hide-on-mono=\"1\""}});
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        mController = new RecordingController;
        mHost.Create(mController);
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mHost.Handler().Clear();
        mController->mChanges.clear();
    }

    uint32_t IdOf(const std::string& inName) { return IdIn(*mController, inName); }
    float ValueOf(const std::string& inName) { return FloatOf(mController->GetParameter(IdOf(inName))->GetValue()); }
    std::vector<ComponentHandler::Edit> EditsOf(ComponentHandler::Kind inKind)
    {
        return EditsOfKind(mHost.Handler(), inKind);
    }
    int32_t HostFlagsOf(const std::string& inName)
    {
        return static_cast<VstParam*>(mController->GetParameter(IdOf(inName)))->getInfo().flags;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    RecordingController* mController = nullptr;
};

} // namespace

// ---- Which changes are recorded ----

TEST_F(ControllerUndo, OnlyTheUsersChangesOfPresetStoredParametersAreRecorded)
{
    struct Case
    {
        const char* mParam;
        uint32_t mOrigin;
        bool mRecorded;
    };
    const Case cases[] = {
        // Editor widgets and mapping pages are the user's; the host keeps its own history, MIDI
        // controllers, ghosts, the program and preset loads are not the user's edits.
        {"Tracked", 9, true},
        {"Tracked", 11, true},
        {"Tracked", ParamChangeOrigin::kMappingDestination, true},
        {"Tracked", ParamChangeOrigin::kHostAutomation, false},
        {"Tracked", ParamChangeOrigin::kMidiController, false},
        {"Tracked", ParamChangeOrigin::kMidiGhost, false},
        {"Tracked", ParamChangeOrigin::kProgram, false},
        {"Tracked", ParamChangeOrigin::kPresetLoading, false},
        // What the audio component reports is recorded unless the parameter says otherwise.
        {"Tracked", ParamChangeOrigin::kProcessor, true},
        {"NoProcessorHistory", ParamChangeOrigin::kProcessor, false},
        {"NoProcessorHistory", 9, true},
        {"NoUIHistory", 9, false},
        {"NoUIHistory", ParamChangeOrigin::kMappingDestination, false},
        {"NoUIHistory", ParamChangeOrigin::kProcessor, true},
        {"NotInPreset", 9, false},
        {"Volume", 9, true},
    };
    float value = 0.2f;
    for (const Case& test : cases)
    {
        const size_t before = mController->mChanges.size();
        value += 0.01f;
        mController->SetParamFromX(test.mOrigin, IdOf(test.mParam), ParamValue(value));
        EXPECT_EQ(mController->mChanges.size() - before, test.mRecorded ? 1u : 0u)
            << test.mParam << " origin " << test.mOrigin;
    }

    // A file indexer never is.
    EXPECT_FALSE(mController->IsParamChangeUndoable(9, IdOf("Indexer"), false));
    EXPECT_FALSE(mController->IsParamChangeUndoable(9, IdOf("Indexer"), true));

    // A value that does not change, or any change while recording is off, is not recorded.
    const size_t before = mController->mChanges.size();
    mController->SetParamFromX(9, IdOf("Tracked"), ParamValue(ValueOf("Tracked")));
    mController->GetUndoSystem().SetEnabled(false);
    mController->SetParamFromX(9, IdOf("Tracked"), ParamValue(0.9f));
    mController->GetUndoSystem().SetEnabled(true);
    EXPECT_EQ(mController->mChanges.size(), before);
}

TEST_F(ControllerUndo, ARecordedChangeHoldsTheOldAndNewValueAndRunsTheHook)
{
    const uint32_t tracked = IdOf("Tracked");
    mController->SetParamFromX(9, tracked, ParamValue(0.6f));
    const ParameterUndoableChange* change = mController->LastParamChange();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->mParamId, tracked);
    EXPECT_FLOAT_EQ(change->mOldValue.GetFloat(), 0.1f);
    EXPECT_FLOAT_EQ(change->mNewValue.GetFloat(), 0.6f);
    EXPECT_EQ(change->mDescription, "Tracked : 0.100 --> 0.600");

    // The next change starts from the value the last one left, recorded or not.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, tracked, ParamValue(0.3f));
    mController->SetParamFromX(9, tracked, ParamValue(0.4f));
    ASSERT_EQ(mController->mChanges.size(), 2u);
    EXPECT_FLOAT_EQ(mController->LastParamChange()->mOldValue.GetFloat(), 0.3f);
}

// The after-snapshot gives a recorded change its old value by name: a float stored before wins,
// else a data block, else the value stays as the caller had it; the new value replaces the name's
// entry of its own kind, whether the change was recorded or only stored.
TEST_F(ControllerUndo, TheAfterSnapshotAnswersTheOldValueOfEachKindByName)
{
    const std::string kUnchanged = "unchanged";
    struct Step
    {
        const char* mName;
        ParamValue mValue;
        ParamValue mExpectedOld;
    };
    const Step steps[] = {
        {"SnapA", ParamValue(0.5f), Bytes(kUnchanged)},   // nothing stored yet
        {"SnapA", ParamValue(0.25f), ParamValue(0.5f)},   // a float over a float
        {"SnapA", ParamValue(0.375f), ParamValue(0.25f)}, // and again
        {"SnapB", Bytes("xy"), Bytes(kUnchanged)},        // a block, nothing stored yet
        {"SnapB", Bytes("zz"), Bytes("xy")},              // a block over a block
        {"SnapB", ParamValue(0.75f), Bytes("zz")},        // a float where only a block was stored
        {"SnapB", Bytes("qq"), ParamValue(0.75f)},        // the float stored wins over the block
        {"SnapB", ParamValue(0.125f), ParamValue(0.75f)}, // the float was replaced, not the block
        {"SnapC", Bytes(""), Bytes(kUnchanged)},          // an empty block
        {"SnapC", Bytes("ab"), Bytes("")},
        {"SnapC", Bytes("cd"), Bytes("ab")},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        ParamValue old = Bytes(kUnchanged);
        mController->ExchangeSnapshotValue(steps[i].mName, steps[i].mValue, old);
        EXPECT_TRUE(old == steps[i].mExpectedOld) << "step " << i;
    }

    // The values of changes that are not recorded are stored without an old value, and leave the
    // same answers: each step is played after the steps before it were stored, under names of
    // its own.
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const std::string prefix = "Stored" + std::to_string(i) + "_";
        for (size_t before = 0; before < i; ++before)
            mController->StoreSnapshotValue(prefix + steps[before].mName, steps[before].mValue);
        ParamValue old = Bytes(kUnchanged);
        mController->ExchangeSnapshotValue(prefix + steps[i].mName, steps[i].mValue, old);
        EXPECT_TRUE(old == steps[i].mExpectedOld) << "stored before step " << i;
    }
}

TEST_F(ControllerUndo, AChangeRightAfterAPresetLoadStartsFromTheLoadedValue)
{
    const uint32_t tracked = IdOf("Tracked");
    mController->BeginPresetUndoableChange(0);
    EXPECT_TRUE(mController->IsPresetChangeBegun());
    EXPECT_FALSE(mController->GetUndoSystem().IsEnabled());
    // The load's own changes are not recorded, whatever their origin.
    mController->SetParamFromX(ParamChangeOrigin::kPresetLoading, tracked, ParamValue(0.7f));
    mController->SetParamFromX(9, IdOf("Volume"), ParamValue(0.3f));
    mController->EndPresetUndoableChange();
    EXPECT_TRUE(mController->GetUndoSystem().IsEnabled());
    EXPECT_FALSE(mController->IsPresetChangeBegun());

    // The load is one preset step, from the values before to those after.
    ASSERT_EQ(mController->mChanges.size(), 1u);
    const auto* load = dynamic_cast<const PresetUndoableChange*>(mController->mChanges[0].get());
    ASSERT_NE(load, nullptr);
    EXPECT_FLOAT_EQ(load->mBefore.mFloatMap.at("Tracked"), 0.1f);
    EXPECT_FLOAT_EQ(load->mAfter.mFloatMap.at("Tracked"), 0.7f);
    EXPECT_EQ(load->mPart, 0);

    // The parameter object moves without a recorded change (a value the program sets directly):
    // the next recorded change still starts from the loaded value.
    mController->PostParamToMessageThread(0, ParamChangeOrigin::kProgram, tracked, ParamValue(0.2f));
    ASSERT_FLOAT_EQ(ValueOf("Tracked"), 0.2f);
    mController->SetParamFromX(9, tracked, ParamValue(0.9f));
    ASSERT_EQ(mController->mChanges.size(), 2u);
    EXPECT_FLOAT_EQ(mController->LastParamChange()->mOldValue.GetFloat(), 0.7f);

    // A second Begin inside a begun change is ignored, and a cancelled change records nothing and
    // switches recording back on.
    mController->BeginPresetUndoableChange(0);
    mController->BeginPresetUndoableChange(2);
    mController->CancelPresetUndoableChange();
    EXPECT_FALSE(mController->IsPresetChangeBegun());
    EXPECT_TRUE(mController->GetUndoSystem().IsEnabled());
    mController->EndPresetUndoableChange();
    EXPECT_EQ(mController->mChanges.size(), 2u);
}

TEST_F(ControllerUndo, APresetChangeWithoutABrowserHasNoPlaylistEntry)
{
    PresetManager& manager = *mController->GetPresetManager();
    auto* browser = new Norvane::JuceNorvaneLib::PresetBrowserController("", &manager, {}, true, true, false);
    auto& playlists = browser->GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Gig", {"Gig/Opening", "Gig/Ballad"}}});
    playlists.SetCurrentIndex(1, false, true);
    manager.SetPresetBrowserController(browser);
    mController->BeginPresetUndoableChange(0);
    playlists.SetCurrentIndex(2, false, true);
    mController->EndPresetUndoableChange();

    manager.SetPresetBrowserController(nullptr);
    EXPECT_NO_THROW(mController->BeginPresetUndoableChange(0));
    EXPECT_NO_THROW(mController->EndPresetUndoableChange());

    ASSERT_EQ(mController->mChanges.size(), 2u);
    const auto* withBrowser = dynamic_cast<const PresetUndoableChange*>(mController->mChanges[0].get());
    const auto* withoutBrowser = dynamic_cast<const PresetUndoableChange*>(mController->mChanges[1].get());
    ASSERT_TRUE(withBrowser && withoutBrowser);
    EXPECT_EQ(withBrowser->mPlaylistEntryBefore, "Gig/Opening");
    EXPECT_EQ(withBrowser->mPlaylistEntryAfter, "Gig/Ballad");
    EXPECT_EQ(withoutBrowser->mPlaylistEntryBefore, "");
    EXPECT_EQ(withoutBrowser->mPlaylistEntryAfter, "");
}

TEST_F(ControllerUndo, TheDestinationOfAPageControlMovedByTheHostIsNotRecordedOnce)
{
    const uint32_t control = IdOf("NoProcessorHistory");
    const uint32_t destination = IdOf("Tracked");
    mController->mSelectable[control] = destination;
    // As after a preset load: the destination's value of the preset is in the after-snapshot.
    mController->StoreSnapshotValue("Tracked", ParamValue(0.1f));

    mController->SetParamFromX(ParamChangeOrigin::kHostAutomation, control, ParamValue(0.5f));
    mController->SetParamFromX(ParamChangeOrigin::kMappingDestination, destination, ParamValue(0.5f));
    EXPECT_TRUE(mController->mChanges.empty());
    mController->SetParamFromX(ParamChangeOrigin::kMappingDestination, destination, ParamValue(0.6f));
    ASSERT_EQ(mController->mChanges.size(), 1u);
    // The consumed change left the old value where it was before it.
    EXPECT_FLOAT_EQ(mController->LastParamChange()->mOldValue.GetFloat(), 0.5f);

    // A selectable control is recorded only inside a gesture.
    EXPECT_FALSE(mController->IsParamChangeUndoable(9, control, false));
    EXPECT_TRUE(mController->IsParamChangeUndoable(9, control, true));
}

TEST_F(ControllerUndo, GesturesOfUndoableChangesAreTracked)
{
    auto& undo = mController->GetUndoSystem();
    const uint32_t volume = IdOf("Volume");
    const uint32_t tone = IdOf("Brightness");

    // The host's own gestures are not the history's.
    mController->BeginEdit(ParamChangeOrigin::kHostAutomation, volume);
    EXPECT_TRUE(undo.mGestureParams.empty());
    mController->EndEdit(ParamChangeOrigin::kHostAutomation, volume);

    mController->BeginEdit(9, volume);
    EXPECT_TRUE(undo.mGestureAwaitingChange);
    undo.mGestureAwaitingChange = false; // as a recorded change does
    mController->BeginEdit(9, tone);
    EXPECT_FALSE(undo.mGestureAwaitingChange);
    EXPECT_EQ(undo.mGestureParams, (std::set<uint32_t>{volume, tone}));
    undo.SetClock([] { return int64_t{42}; });
    mController->EndEdit(9, tone);
    mController->EndEdit(9, volume);
    EXPECT_TRUE(undo.mGestureParams.empty());
    // A gesture that changed something stamps the time of its end.
    EXPECT_EQ(undo.mLastChangeTime, 42);
    // Every gesture still reaches the host.
    EXPECT_EQ(EditsOf(ComponentHandler::Kind::BeginEdit).size(), 3u);
    EXPECT_EQ(EditsOf(ComponentHandler::Kind::EndEdit).size(), 3u);
}

// ---- The recorded change ----

TEST_F(ControllerUndo, ChangesDescribeThemselves)
{
    struct Case
    {
        const char* mParam;
        ParamValue mOld;
        ParamValue mNew;
        const char* mDescription;
    };
    const Case cases[] = {
        {"Tracked", ParamValue(0.25f), ParamValue(0.5f), "Tracked : 0.250 --> 0.500"},
        {"Mode", ParamValue(0.0f), ParamValue(0.5f), "Mode : Low --> Mid"},
        {"Mode", ParamValue(0.34f), ParamValue(1.0f), "Mode : Mid --> High"},
        {"Velocity Curve", ParamValue(0.0f), ParamValue(1.0f), "Velocity Curve : Soft --> Fixed"},
        {"Volume", ParamValue(0.0f), ParamValue(1.0f), "Volume : -60.0 dB --> 6.00 dB"},
        {"Shape", Bytes("abcd"), Bytes("efgh"), "Shape modified"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ParameterUndoableChange(IdOf(test.mParam), test.mOld, test.mNew, mController).mDescription,
                  test.mDescription);
}

TEST_F(ControllerUndo, ChangesOfOneParameterMerge)
{
    const uint32_t tracked = IdOf("Tracked");
    ParameterUndoableChange first(tracked, ParamValue(0.25f), ParamValue(0.5f), mController);
    EXPECT_FALSE(first.MergeWith(ParameterUndoableChange(IdOf("Mode"), ParamValue(0.0f), ParamValue(1.0f), mController)));
    EXPECT_FALSE(first.MergeWith(Norvane::JuceNorvaneLib::LambdaUndoableChange({}, {}, "other")));
    EXPECT_TRUE(first.MergeWith(ParameterUndoableChange(tracked, ParamValue(0.5f), ParamValue(0.75f), mController)));
    EXPECT_EQ(first.mDescription, "Tracked : 0.250 --> 0.750");
    EXPECT_FALSE(first.IsNoOp());
    EXPECT_TRUE(first.MergeWith(ParameterUndoableChange(tracked, ParamValue(0.75f), ParamValue(0.25f), mController)));
    EXPECT_TRUE(first.IsNoOp());
}

TEST_F(ControllerUndo, UndoAndRedoSetTheValueAsAGestureAndMarkThePresetModified)
{
    const uint32_t volume = IdOf("Volume");
    mController->SetParamFromX(9, volume, ParamValue(0.4f));
    ASSERT_EQ(mController->mChanges.size(), 1u);
    mController->GetPresetManager()->OnPresetLoaded(mController->GetPresetManager()->GetCurrentPreset(), 0);
    mHost.Handler().Clear();

    ASSERT_TRUE(mController->mChanges[0]->Undo());
    EXPECT_NEAR(mController->getParamNormalized(volume), 0.9090909, 1e-5);
    const auto edits = mHost.Handler().GetEdits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].mKind, ComponentHandler::Kind::BeginEdit);
    EXPECT_EQ(edits[1].mKind, ComponentHandler::Kind::PerformEdit);
    EXPECT_NEAR(edits[1].mValue, 0.9090909, 1e-5);
    EXPECT_EQ(edits[2].mKind, ComponentHandler::Kind::EndEdit);
    EXPECT_EQ(mController->GetPresetManager()->GetModifiedMark(), "*");

    ASSERT_TRUE(mController->mChanges[0]->Redo());
    EXPECT_FLOAT_EQ(static_cast<float>(mController->getParamNormalized(volume)), 0.4f);
    // Replaying is not a new step.
    EXPECT_EQ(mController->mChanges.size(), 1u);
}

// ---- Values reported by the audio component ----

TEST_F(ControllerUndo, MonoMakesItsParametersReadOnlyAndSelectsTheFirstVariation)
{
    const int32_t tuningFlags = HostFlagsOf("Tuning");
    ASSERT_TRUE(tuningFlags & Vst::ParameterInfo::kCanAutomate);
    const int32_t volumeFlags = HostFlagsOf("Volume");

    const float off = 0.0f;
    ASSERT_TRUE(mController->ApplyParameterFromProcessor(&off, 4, IdOf("Mono")));
    mHost.Pump();
    EXPECT_EQ(HostFlagsOf("Tuning"), tuningFlags);
    EXPECT_FLOAT_EQ(ValueOf("Variations"), 0.0f);
    EXPECT_TRUE(EditsOf(ComponentHandler::Kind::RestartComponent).empty());

    mController->ApplyMonoMode(0);
    EXPECT_FALSE(HostFlagsOf("Tuning") & Vst::ParameterInfo::kCanAutomate);
    EXPECT_TRUE(HostFlagsOf("Tuning") & Vst::ParameterInfo::kIsReadOnly);
    EXPECT_EQ(HostFlagsOf("Volume"), volumeFlags);
    EXPECT_FLOAT_EQ(ValueOf("Variations"), 1.0f);
    EXPECT_EQ(mController->GetPresetManager()->GetCurrentPreset().mId.mVariationIndex, 1);
    const auto restarts = EditsOf(ComponentHandler::Kind::RestartComponent);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].mFlags, Vst::kParamTitlesChanged);
}

TEST_F(ControllerUndo, ReportsFromAnotherThreadAreAppliedOnTheMessageThread)
{
    const uint32_t tracked = IdOf("Tracked");
    uint32_t samplerate = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("Supports Samplerate"), samplerate, 0));
    // A preset is in place: the mono report does not replace it by the featured one.
    mController->OnSlotPresetLoaded(0);
    LogCapture log("gui warning\n");
    std::thread audio([&] {
        const float on = 1.0f;
        const float value = 0.8f;
        const float unsupported = 0.0f;
        mController->ApplyParameterFromProcessor(&value, 4, tracked);
        mController->ApplyParameterFromProcessor(&on, 4, IdOf("Mono"));
        mController->ApplyParameterFromProcessor(&unsupported, 4, samplerate);
    });
    audio.join();

    // Nothing has touched the history, the parameters or the host yet.
    EXPECT_TRUE(mController->mChanges.empty());
    EXPECT_FLOAT_EQ(ValueOf("Variations"), 0.0f);
    EXPECT_TRUE(HostFlagsOf("Tuning") & Vst::ParameterInfo::kCanAutomate);
    EXPECT_TRUE(EditsOf(ComponentHandler::Kind::RestartComponent).empty());
    EXPECT_FALSE(HasMessage(log, "doesn't support sample rates"));

    mHost.Pump();
    ASSERT_EQ(mController->mChanges.size(), 1u);
    EXPECT_FLOAT_EQ(mController->LastParamChange()->mOldValue.GetFloat(), 0.1f);
    EXPECT_FLOAT_EQ(mController->LastParamChange()->mNewValue.GetFloat(), 0.8f);
    EXPECT_FLOAT_EQ(ValueOf("Tracked"), 0.8f);
    EXPECT_FLOAT_EQ(ValueOf("Variations"), 1.0f);
    EXPECT_FALSE(HostFlagsOf("Tuning") & Vst::ParameterInfo::kCanAutomate);
    EXPECT_FALSE(EditsOf(ComponentHandler::Kind::RestartComponent).empty());
    EXPECT_TRUE(HasMessage(log, "This audio engine doesn't support sample rates higher than 96kHz. The sound can be "
                                "degraded."));
}

// ---- With the undo history itself ----

namespace {

// A plain controller whose history runs on a clock the test moves, starting past the quiet time
// that follows the history's clearing at start-up.
class ControllerHistory : public ::testing::Test
{
protected:
    void Start(const std::string& inExtraParams = "")
    {
        mFolder.WriteParamFileWithExtraParams(inExtraParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        auto now = mNow;
        *now = mController->GetUndoSystem().Now() + 10'000'000'000;
        mController->GetUndoSystem().SetClock([now] { return *now; });
    }
    void Wait(int64_t inMilliseconds) { *mNow += inMilliseconds * 1'000'000; }
    uint32_t IdOf(const std::string& inName) { return IdIn(*mController, inName); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    std::shared_ptr<int64_t> mNow = std::make_shared<int64_t>(0);
};

} // namespace

TEST_F(ControllerHistory, AnEditorEditIsUndoneForTheHostAndTheAudioComponent)
{
    Start();
    auto& undo = mController->GetUndoSystem();
    const uint32_t volume = IdOf("Volume");
    // The host's own edits stay the host's to undo.
    mController->SetParamFromX(ParamChangeOrigin::kHostAutomation, volume, ParamValue(0.25f));
    EXPECT_EQ(undo.GetNbTransactions(), 0);

    Wait(200);
    mController->BeginEdit(9, volume);
    mController->SetParamFromX(9, volume, ParamValue(0.5f));
    mController->EndEdit(9, volume);
    ASSERT_EQ(undo.GetNbTransactions(), 1);
    mHost.Handler().Clear();

    Wait(200);
    undo.Undo();
    mHost.Pump();
    EXPECT_EQ(undo.GetCurrentTransactionIdx(), 0);
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(volume), 0.25);
    const auto performed = EditsOfKind(mHost.Handler(), ComponentHandler::Kind::PerformEdit);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].mId, volume);
    EXPECT_DOUBLE_EQ(performed[0].mValue, 0.25);

    // The host hands the edit to the audio component in its next block.
    ComponentTests::Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    ASSERT_EQ(component.SetUp(), kResultOk);
    ComponentTests::HostBlock block;
    block.AddPoint(performed[0].mId, 0, performed[0].mValue);
    ASSERT_EQ(component.Process(block), kResultOk);
    EXPECT_FLOAT_EQ(component.mProcessor->GetVstParameterValue(component.Id("Volume")), 0.25f);
}

TEST_F(ControllerHistory, SequencerBurstsOfTheProcessorFormOneTransaction)
{
    Start(R"(
		<param name="ArpSeq_Pitch1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" defaultvalnorm="0" />
		<param name="ArpSeq_RandomChanged" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="0" defaultvalnorm="0" />)");
    auto& undo = mController->GetUndoSystem();
    mController->GetSlot(0).mInstrumentIndex = 22;
    const uint32_t pitch = IdOf("ArpSeq_Pitch1");

    mController->SetParamFromX(ParamChangeOrigin::kProcessor, pitch, ParamValue(0.3f));
    Wait(200);
    mController->SetParamFromX(ParamChangeOrigin::kProcessor, pitch, ParamValue(0.4f));
    EXPECT_TRUE(undo.IsInTransaction());
    ASSERT_EQ(undo.GetNbTransactions(), 1);
    EXPECT_EQ(undo.GetTransactionName(1), "Sequencer Auto-Regen");
    mController->SetParamFromX(ParamChangeOrigin::kProcessor, IdOf("ArpSeq_RandomChanged"), ParamValue(1.0f));
    EXPECT_FALSE(undo.IsInTransaction());

    // The next burst, with nothing undone in between, goes on in the same transaction.
    Wait(200);
    mController->SetParamFromX(ParamChangeOrigin::kProcessor, pitch, ParamValue(0.6f));
    EXPECT_TRUE(undo.IsInTransaction());
    EXPECT_EQ(undo.GetNbTransactions(), 1);
}

// Every value the expected preset holds, the live preset holds too.
void ExpectSameValues(const Norvane::JuceNorvaneLib::PresetData& inLive,
                      const Norvane::JuceNorvaneLib::PresetData& inExpected)
{
    ASSERT_FALSE(inExpected.mFloatMap.empty());
    for (const auto& [name, value] : inExpected.mFloatMap)
    {
        const auto found = inLive.mFloatMap.find(name);
        ASSERT_NE(found, inLive.mFloatMap.end()) << name;
        EXPECT_NEAR(found->second, value, 1e-5) << name;
    }
    for (const auto& [name, bytes] : inExpected.mDataMap)
    {
        const auto found = inLive.mDataMap.find(name);
        ASSERT_NE(found, inLive.mDataMap.end()) << name;
        EXPECT_EQ(found->second, bytes) << name;
    }
}

TEST_F(ControllerHistory, UndoAndRedoOfAPresetLoadBringBackValuesNameAndMark)
{
    Start();
    auto& undo = mController->GetUndoSystem();
    PresetManager& manager = *mController->GetPresetManager();
    const uint32_t volume = IdOf("Volume");

    // An edited preset: its values, its name and its modified mark.
    manager.GetCurrentPreset().mId.mName = "Warm";
    manager.GetCurrentPreset().mId.mPackName = "Keys";
    Wait(200);
    mController->SetParamFromX(9, volume, ParamValue(0.3f));
    mHost.Pump();
    ASSERT_TRUE(manager.IsModified());
    const Norvane::JuceNorvaneLib::PresetData edited = manager.GetCurrentPresetData();

    // Another preset, every stored value moved.
    Norvane::JuceNorvaneLib::PresetData bright = edited;
    bright.mId.mName = "Bright";
    for (auto& [name, value] : bright.mFloatMap)
        value = value > 0.5f ? value - 0.25f : value + 0.25f;
    Wait(200);
    ASSERT_TRUE(manager.Load(bright, 0));
    mHost.Pump();
    ASSERT_EQ(undo.GetNbTransactions(), 2);
    EXPECT_EQ(undo.GetTransactionName(2), "Preset Load : Bright");
    EXPECT_EQ(manager.GetModifiedMark(), "");
    const Norvane::JuceNorvaneLib::PresetData loaded = manager.GetCurrentPresetData();
    const double loadedVolume = mController->getParamNormalized(volume);
    EXPECT_NE(loadedVolume, 0.3);

    Wait(200);
    undo.Undo();
    mHost.Pump();
    EXPECT_EQ(undo.GetCurrentTransactionIdx(), 1);
    ExpectSameValues(manager.GetCurrentPresetData(), edited);
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Warm");
    EXPECT_EQ(manager.GetModifiedMark(), "*");
    EXPECT_FLOAT_EQ(static_cast<float>(mController->getParamNormalized(volume)), 0.3f);

    Wait(200);
    undo.Redo();
    mHost.Pump();
    EXPECT_EQ(undo.GetCurrentTransactionIdx(), 2);
    ExpectSameValues(manager.GetCurrentPresetData(), loaded);
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(volume), loadedVolume);
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Bright");
    EXPECT_EQ(manager.GetModifiedMark(), "");
}

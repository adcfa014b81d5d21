// The sound design controller over the test pack: the validation job, its status, cancel and busy
// answers, and the automatic fixes saved back through the preset manager.
#include "SoundDesignTestSupport.h"

#include "Preset/PresetFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace SoundDesignTests;

namespace {

// (kind, group, preset name): 'E' errors, 'W' warnings.
using Found = std::tuple<int32_t, char, std::string>;

std::multiset<Found> FoundIn(const SoundDesignController& inController)
{
    std::multiset<Found> found;
    for (const auto& [kind, records] : inController.GetErrors().mResults)
        for (const PresetToValidate& record : records)
            found.emplace(kind, 'E', record.mPreset.mId.mName);
    for (const auto& [kind, records] : inController.GetWarnings().mResults)
        for (const PresetToValidate& record : records)
            found.emplace(kind, 'W', record.mPreset.mId.mName);
    return found;
}

const PresetToValidate* FindRecord(const ValidationResults& inGroup, int32_t inKind)
{
    const auto kind = inGroup.mResults.find(inKind);
    return kind == inGroup.mResults.end() || kind->second.empty() ? nullptr : &kind->second.front();
}

PresetToValidate RecordOfKind(const SoundDesignController& inController, int32_t inKind)
{
    const ValidationResults errors = inController.GetErrors();
    const ValidationResults warnings = inController.GetWarnings();
    if (const PresetToValidate* record = FindRecord(errors, inKind))
        return *record;
    if (const PresetToValidate* record = FindRecord(warnings, inKind))
        return *record;
    ADD_FAILURE() << "no finding of kind " << inKind;
    return {};
}

bool HasKindFor(const SoundDesignController& inController, int32_t inKind, const std::string& inName)
{
    for (const Found& found : FoundIn(inController))
        if (std::get<0>(found) == inKind && std::get<2>(found) == inName)
            return true;
    return false;
}

int CountFilesNamed(const std::string& inFolder, const std::string& inName)
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(inFolder))
        if (entry.is_regular_file() && entry.path().filename() == inName)
            ++count;
    return count;
}

} // namespace

// The test pack's deliberate findings, each in its group, and the verdict.
TEST(SoundDesignValidation, ThePackGivesItsFindings)
{
    PackFixture f;
    ASSERT_TRUE(f.Validate());
    const std::multiset<Found> expected = {
        {15, 'E', "Drone Keys"},   {8, 'E', "Felt Upright"}, {12, 'W', "Felt Upright"}, {1, 'W', "Felt Upright"},
        {0, 'W', "Felt Upright"},  {7, 'E', "Mine"},         {2, 'E', "Pad ( Dark )"}, {3, 'E', "Pad ( Dark )"},
        {4, 'E', "soft_keys"},     {5, 'E', "soft_keys"},    {9, 'W', "Stage FM"}, // its "Warm" is the product's
        {10, 'W', "Wide Band"},
    };
    EXPECT_EQ(FoundIn(*f.mController), expected);
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(kPack + " is not valid", 2));
    EXPECT_EQ(f.mController->GetProgress(), 1.0);
    EXPECT_EQ(f.mController->GetTaskState(), SoundDesignController::kIdle);
    const PresetToValidate guideline = RecordOfKind(*f.mController, 10);
    EXPECT_EQ(guideline.mText, "[Brisquel] Wide Band - Bad Equalizer Band 2 Q default value -> set to 0.1f.");
    EXPECT_EQ(guideline.mFilePath, f.PresetPath("Factory", kPack, "Wide Band"));
    EXPECT_EQ(guideline.mPresetIndex, 7);
}

// An unreadable file stops the run at its preset with its kind; a newer format goes on; an
// empty pack is valid.
TEST(SoundDesignValidation, UnreadableNewerAndEmpty)
{
    PackFixture f;
    PresetTests::WriteBytes(f.PresetPath("Factory", kPack, "Felt Upright"), "not a preset");
    ASSERT_TRUE(f.Validate());
    const std::multiset<Found> expected = {{15, 'E', "Drone Keys"}, {29, 'E', "Felt Upright"}};
    EXPECT_EQ(FoundIn(*f.mController), expected);
    EXPECT_EQ(f.mController->GetStatus(),
              std::make_pair(std::string("Can't read Brisquel 2/Factory/Demo Checks/Felt Upright"), 0));

    PackFixture g;
    const std::string path = g.PresetPath("Factory", kPack, "Clean Grand");
    std::string bytes = PresetTests::ReadBytes(path);
    bytes[31] = '8';
    PresetTests::WriteBytes(path, bytes);
    ASSERT_TRUE(g.Validate());
    EXPECT_TRUE(HasKindFor(*g.mController, 23, "Clean Grand"));
    EXPECT_TRUE(HasKindFor(*g.mController, 10, "Wide Band")); // the run went on

    g.SelectPack("No Such Pack");
    ASSERT_TRUE(g.Validate());
    EXPECT_TRUE(FoundIn(*g.mController).empty());
    EXPECT_EQ(g.mController->GetStatus(), std::make_pair(std::string("No Such Pack is valid !"), 1));
}

// A second job while one runs gets the busy message and leaves the first alone; a finished job
// not yet acknowledged starts nothing; CANCEL stops the run between presets and keeps what it found.
TEST(SoundDesignValidation, BusyFinishedAndCancelled)
{
    PackFixture f;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(f.mController->RunTask([released] { released.wait(); }));
    EXPECT_FALSE(f.mController->StartValidation());
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string(SoundDesignController::kBusyMessage), 2));
    release.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (f.mController->GetTaskState() != SoundDesignController::kFinished && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(f.mController->StartValidation()); // finished, not acknowledged
    EXPECT_TRUE(f.mController->AcknowledgeFinishedTask());

    // CANCEL pressed while the job runs: the validation stops at its next cancel test.
    std::promise<void> started;
    const SoundDesignController::PackInput input = f.mController->CopyPackInput();
    SoundDesignController* controller = f.mController.get();
    ASSERT_TRUE(controller->RunTask([controller, input, &started] {
        started.set_value();
        while (!controller->IsCancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        controller->ValidatePack(input);
    }));
    started.get_future().wait();
    f.mController->RequestCancel();
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Validation cancelled"), 2));
    EXPECT_EQ(f.mController->GetProgress(), 1.0);
}

// Destroying the controller during a validation (the window closing) cancels the run between two
// presets: the findings stop short of the pack's end.
TEST(SoundDesignValidation, ClosingCancelsBetweenPresets)
{
    PackFixture f;
    // A pack long enough that the run cannot be over when the controller goes.
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Felt Upright"), preset, false, false));
    for (int i = 0; i < 400; ++i)
    {
        preset.mId.mName = "Long " + std::to_string(1000 + i);
        const std::string path = f.PresetPath("Factory", kPack, preset.mId.mName);
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        f.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    }
    std::atomic<int> examined{0};
    auto input = f.mController->CopyPackInput();
    ASSERT_EQ(input.mPaths.size(), 408u);
    SoundDesignController* controller = f.mController.get();
    ASSERT_TRUE(controller->RunTask([controller, input, &examined] {
        controller->ValidatePack(input);
        examined = static_cast<int>(controller->GetWarnings().mResults[12].size());
    }));
    f.mController.reset();
    EXPECT_LT(examined.load(), 401);
}

// ---- Fixes ----

namespace {

struct FixCase
{
    int32_t mKind;
    std::string mBank;
    std::string mPack;
    std::string mOldName;
    std::string mNewBank;
    std::string mNewPack;
    std::string mNewName;
};

} // namespace

// Each fixable kind: the fix saves the preset, re-validating shows the finding gone, and the
// preset's file exists once, at its new place.
TEST(SoundDesignFixes, EachKindIsFixedAndSavedOnce)
{
    const std::vector<FixCase> cases = {
        {0, "Factory", kPack, "Felt Upright", "Factory", kPack, "Felt Upright"},
        {1, "Factory", kPack, "Felt Upright", "Factory", kPack, "Felt Upright"},
        {2, "Factory", kPack, "Pad ( Dark )", "Factory", kPack, "Pad (Dark )"},
        {3, "Factory", kPack, "Pad ( Dark )", "Factory", kPack, "Pad ( Dark)"},
        {4, "Factory", kPack, "soft_keys", "Factory", kPack, "soft keys"},
        {5, "Factory", kPack, "soft_keys", "Factory", kPack, "Soft_keys"},
        {6, "Factory", "Extra_Checks", "Lone Piano", "Factory", "Extra Checks", "Lone Piano"},
        {7, "User", kPack, "Mine", "Factory", kPack, "Mine"},
        {8, "Factory", kPack, "Felt Upright", "Factory", kPack, "Felt Upright"},
        {9, "Factory", kPack, "Stage FM", "Factory", kPack, "Stage FM"},
    };
    for (const FixCase& c : cases)
    {
        PackFixture f;
        if (c.mPack != kPack)
        {
            PresetData preset;
            ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Clean Grand"), preset, false, false));
            preset.mId.mName = c.mOldName;
            preset.mId.mPackName = c.mPack;
            const std::string path = f.PresetPath(c.mBank, c.mPack, c.mOldName);
            ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
            f.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
            f.SelectPack(c.mPack);
        }
        ASSERT_TRUE(f.Validate()) << c.mKind;
        PresetToValidate record = RecordOfKind(*f.mController, c.mKind);
        EXPECT_EQ(record.mPreset.mId.mName, c.mOldName) << c.mKind;
        EXPECT_TRUE(f.mController->FixPreset(record, true)) << c.mKind;
        EXPECT_EQ(f.mController->GetStatus(), std::make_pair("Fixed " + c.mNewName, 1)) << c.mKind;
        // The finding went at once, before any new validation.
        EXPECT_FALSE(HasKindFor(*f.mController, c.mKind, c.mOldName)) << c.mKind;

        const std::string newPath = f.PresetPath(c.mNewBank, c.mNewPack, c.mNewName);
        EXPECT_TRUE(fs::exists(newPath)) << c.mKind;
        EXPECT_EQ(CountFilesNamed(f.mPresets, c.mNewName), 1) << c.mKind;
        if (c.mNewName != c.mOldName)
            EXPECT_EQ(CountFilesNamed(f.mPresets, c.mOldName), 0) << c.mKind;
        if (c.mNewPack != c.mPack)
            EXPECT_FALSE(fs::exists(fs::path(f.PresetPath(c.mBank, c.mPack, "x")).parent_path())) << c.mKind;

        f.SelectPack(c.mNewPack);
        ASSERT_TRUE(f.Validate()) << c.mKind;
        EXPECT_FALSE(HasKindFor(*f.mController, c.mKind, c.mNewName)) << c.mKind;
    }
}

// A fix that cannot make the preset right, and a save that fails, keep the file's bytes and the
// finding.
TEST(SoundDesignFixes, FailuresKeepTheFileAndTheFinding)
{
    PackFixture f;
    ASSERT_TRUE(f.Validate());
    const std::string felt = f.PresetPath("Factory", kPack, "Felt Upright");

    // The place of the renamed preset is taken by a folder: the save fails, nothing moves.
    const std::string softKeys = f.PresetPath("Factory", kPack, "soft_keys");
    const std::string softBytes = PresetTests::ReadBytes(softKeys);
    const std::string blocked = f.PresetPath("Factory", kPack, "soft keys");
    PresetTests::WriteBytes(blocked + "/inside", "x");
    PresetToValidate underscore = RecordOfKind(*f.mController, 4);
    EXPECT_FALSE(f.mController->FixPreset(underscore, true));
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Error when trying to fix soft keys"), 0));
    EXPECT_EQ(PresetTests::ReadBytes(softKeys), softBytes);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_TRUE(HasKindFor(*f.mController, 4, "soft_keys"));
    fs::remove_all(blocked);

    // A folder that cannot be written keeps the original too.
    const std::string folder = fs::path(felt).parent_path().string();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const bool writable = ::access(folder.c_str(), W_OK) == 0; // root writes anyway
    PresetToValidate again = RecordOfKind(*f.mController, 4);
    const bool fixed = f.mController->FixPreset(again, true);
    ::chmod(folder.c_str(), 0755);
    if (writable)
        GTEST_SKIP() << "the folder stays writable for this user";
    EXPECT_FALSE(fixed);
    EXPECT_EQ(PresetTests::ReadBytes(softKeys), softBytes);
    EXPECT_FALSE(fs::exists(blocked));
    EXPECT_TRUE(HasKindFor(*f.mController, 4, "soft_keys"));
}

// A fix never writes over another preset: a rename onto a name another preset of the pack holds, or a
// user preset made a factory one where a factory preset of its name is, is refused; both files keep
// their bytes and the finding stays.
// A copy made in the file manager keeps the name stored in its file: its findings name the file it
// is, and a fix of them writes that file, never the preset whose name the copy still carries.
TEST(SoundDesignFixes, AFixOfACopyWhoseFileSaysAnotherNameLeavesThatPresetAlone)
{
    PackFixture f;
    const std::string original = f.PresetPath("Factory", kPack, "soft_keys");
    const std::string copy = f.PresetPath("Factory", kPack, "soft_keys 2");
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(original, preset, false, false));
    fs::copy_file(original, copy);
    PresetDataId listed = preset.mId;
    listed.mName = "soft_keys 2";
    f.mBrowser->AddOrUpdatePreset(listed, copy, 1000, true);
    ASSERT_TRUE(f.Validate());
    const std::string originalBytes = PresetTests::ReadBytes(original);

    // The copy's finding of the name rule: the last of that kind, as the copy is listed last.
    PresetToValidate record;
    for (const ValidationResults& group : {f.mController->GetErrors(), f.mController->GetWarnings()})
        if (const auto kind = group.mResults.find(4); kind != group.mResults.end())
            for (const PresetToValidate& found : kind->second)
                if (found.mPreset.mId.mName.rfind("soft_keys", 0) == 0 && found.mPresetIndex > record.mPresetIndex)
                    record = found;
    ASSERT_FALSE(record.mPreset.mId.mName.empty());
    EXPECT_EQ(record.mPreset.mId.mName, "soft_keys 2");
    f.mController->FixPreset(record, true);
    ASSERT_TRUE(fs::exists(original)) << "the preset the copy names was deleted";
    EXPECT_EQ(PresetTests::ReadBytes(original), originalBytes);
}

// A factory preset marked favourite in the browser keeps the mark beside its file: the fix of the
// finding takes it off there too, so that the next validation and the delivered pack have none.
TEST(SoundDesignFixes, TheFavouriteFixOfAFactoryPresetLasts)
{
    PackFixture f;
    const std::string path = f.PresetPath("Factory", kPack, "Clean Grand");
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
    preset.mId.mIsFavorite = true;
    ASSERT_TRUE(WriteFactoryPresetInfoFile(path, preset.mId));
    ASSERT_TRUE(f.Validate());
    PresetToValidate record;
    for (const ValidationResults& group : {f.mController->GetErrors(), f.mController->GetWarnings()})
        if (const auto kind = group.mResults.find(ResultKind::kFavorite); kind != group.mResults.end())
            for (const PresetToValidate& found : kind->second)
                if (found.mPreset.mId.mName == "Clean Grand")
                    record = found;
    ASSERT_EQ(record.mPreset.mId.mName, "Clean Grand");
    EXPECT_TRUE(f.mController->FixPreset(record, true));

    ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
    EXPECT_FALSE(preset.mId.mIsFavorite);
    ASSERT_TRUE(f.Validate());
    EXPECT_FALSE(HasKindFor(*f.mController, ResultKind::kFavorite, "Clean Grand"));
}

TEST(SoundDesignFixes, AFixNeverWritesOverAnotherPreset)
{
    const struct
    {
        int32_t mKind;
        const char* mOldBank;
        const char* mOldName;
        const char* mTakenName; // in the factory bank
    } cases[] = {
        {4, "Factory", "soft_keys", "soft keys"},
        {5, "Factory", "soft_keys", "Soft_keys"},
        {7, "User", "Mine", "Mine"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mOldName + std::string(" -> ") + c.mTakenName);
        PackFixture f;
        PresetData other;
        ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Clean Grand"), other, false, false));
        other.mId.mName = c.mTakenName;
        const std::string takenPath = f.PresetPath("Factory", kPack, c.mTakenName);
        ASSERT_TRUE(PresetData::WritePresetFile(takenPath, other));
        f.mBrowser->AddOrUpdatePreset(other.mId, takenPath, 1000, true);
        ASSERT_TRUE(f.Validate());
        const std::string oldPath = f.PresetPath(c.mOldBank, kPack, c.mOldName);
        const std::string oldBytes = PresetTests::ReadBytes(oldPath);
        const std::string takenBytes = PresetTests::ReadBytes(takenPath);

        PresetToValidate record;
        for (const ValidationResults& group : {f.mController->GetErrors(), f.mController->GetWarnings()})
            if (const auto kind = group.mResults.find(c.mKind); kind != group.mResults.end())
                for (const PresetToValidate& found : kind->second)
                    if (found.mPreset.mId.mName == c.mOldName)
                        record = found;
        ASSERT_EQ(record.mPreset.mId.mName, c.mOldName);
        EXPECT_FALSE(f.mController->FixPreset(record, true));
        EXPECT_EQ(f.mController->GetStatus(), std::make_pair("Error when trying to fix " + std::string(c.mTakenName), 0));
        EXPECT_EQ(PresetTests::ReadBytes(oldPath), oldBytes);
        EXPECT_EQ(PresetTests::ReadBytes(takenPath), takenBytes);
        EXPECT_TRUE(HasKindFor(*f.mController, c.mKind, c.mOldName));
    }
}

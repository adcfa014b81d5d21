// The file navigator: stepping through a folder in both modes, the selector's text and the signals,
// what the file dialog's answer stores in the bound data parameter, and the creator's attributes.
#include "ControlTestSupport.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/FileNavigator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Norvane::JuceNorvaneLib::Button;
using Norvane::JuceNorvaneLib::FileDialogRequest;
using Norvane::JuceNorvaneLib::FileNavigator;
using Norvane::JuceNorvaneLib::FromWidePath;
using Norvane::JuceNorvaneLib::ToWidePath;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

// A folder of its own per test, gone with the test, and the files and folders made in it.
struct TemporaryFolder
{
    // Creates missing parent folders as well, so a name may contain subfolders; the test of path
    // lengths depends on this.
    fs::path File(const std::string& inName) const
    {
        const fs::path path = mPath / inName;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    fs::path Folder(const std::string& inName) const
    {
        const fs::path path = mPath / inName;
        fs::create_directories(path);
        return path;
    }
    // Must stay above mPath, which is initialised from it.
    PresetTests::TemporaryFolder mFolder;
    const fs::path mPath{mFolder.Path()};
};

// Runs the navigator against a recording parameter, a recording signal listener and a dialog that
// answers at once. Tests set mAnswer, act on the navigator, then compare the stored bytes, the
// journal of writes and the events.
class FileNavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parameter starts as a data block of zeros, which Stored reads as an empty path.
        mParameter.mData = true;
        mParameter.mBytes.assign(FileNavigator::kPathBlockSize, 0);
    }

    // A navigator made from the element, with a selector and the two step buttons as children; its
    // dialog answers with mAnswer and records what it was asked.
    std::unique_ptr<FileNavigator> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<FileNavigator> navigator(FileNavigator::Create(xml.Node(), "nav", mContext));
        // The children go in before UpdateAfterChildrenLoading, under the names by which the tests
        // and the navigator refer to them.
        auto* selector = new SmartComponent("file_selector");
        selector->setSize(100, 20); // a release inside it is a click
        navigator->RegisterChild(selector);
        navigator->RegisterChild(new Button("next_file", false));
        navigator->RegisterChild(new Button("previous_file", false));
        navigator->UpdateAfterChildrenLoading();
        // The answer is delivered inside the launch call, so by the time OpenFileBrowser returns
        // the choice has been handled and can be checked. The default, empty mAnswer stands for a
        // cancelled dialog.
        navigator->SetDialogLauncher([this](const FileDialogRequest& inRequest, auto inDone) {
            mRequests.push_back(inRequest);
            inDone(mAnswer);
        });
        // Listening starts after loading, so the events hold only what the test itself causes.
        mSignals.Listen(*navigator, {"FileChanged", "FileChangedVoid"});
        return navigator;
    }

    static std::string Shown(FileNavigator& inNavigator) { return inNavigator.GetSelector()->GetText(); }
    static fs::path Current(FileNavigator& inNavigator) { return fs::u8path(FromWidePath(inNavigator.GetCurrentPath())); }
    static bool Select(FileNavigator& inNavigator, const fs::path& inPath)
    {
        // The false keeps the selection silent: the files-mode test counts two events for each
        // step and none for its initial Select. Tests pass true where they want the signals.
        return inNavigator.SelectFile(ToWidePath(inPath.u8string()), false);
    }
    // The parameter's block as a navigator leaves it.
    void StorePath(const fs::path& inPath)
    {
        const std::string text = inPath.u8string();
        // The whole block is cleared first, so a shorter path leaves no tail of a longer one. The
        // text has to be shorter than the block for a zero to remain after it.
        mParameter.mBytes.assign(FileNavigator::kPathBlockSize, 0);
        std::copy(text.begin(), text.end(), mParameter.mBytes.begin());
    }
    std::string Stored() const
    {
        const std::vector<uint8_t>& bytes = mParameter.mBytes;
        // Reads up to the first zero, or the whole block if there is none.
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    }

    // The order of the members matters from here on: the parameter reference and the context both
    // refer to the generator, which has to be constructed before them.
    TemporaryFolder mFolder;
    controltest::Generator mGenerator;
    controltest::Parameter& mParameter = mGenerator.mParameter;
    UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
    // The names are grouped by signature: signals without an argument in the first list, those
    // with a string in the third.
    uitest::SignalRecorder mSignals{{"FileChangedVoid"}, {}, {"FileChanged"}};
    std::vector<FileDialogRequest> mRequests;
    fs::path mAnswer;
};

TEST_F(FileNavigatorTest, FilesModeStepsInTheFolderOrderThroughWhatTheWildcardNames)
{
    for (const char* name : {"a.wav", "b.wav", "c.txt", "d", "e.aif", "f.flac"})
        mFolder.File(name);
    // A folder whose name matches the wildcard, which files mode has to skip.
    mFolder.Folder("g.wav");
    // The platform's own order of the folder, without what the wildcard leaves out.
    std::vector<fs::path> expected;
    // directory_iterator promises no particular order, so the expected sequence is read from the
    // folder rather than written down. "d" belongs to it: a name without an extension gets past
    // "*.wav;*.aif", while "c.txt" and "f.flac" do not.
    for (const fs::directory_entry& entry : fs::directory_iterator(mFolder.mPath))
    {
        const std::string name = entry.path().filename().string();
        if (name == "a.wav" || name == "b.wav" || name == "d" || name == "e.aif")
            expected.push_back(entry.path());
    }
    ASSERT_EQ(expected.size(), 4u);
    auto navigator = Make(R"(<file_navigator param="p1" mode="0" wildcard="*.wav;*.aif" />)");
    ASSERT_TRUE(Select(*navigator, expected[0]));

    for (std::size_t step = 1; step <= expected.size(); ++step)
    {
        ASSERT_TRUE(navigator->SelectNextFile(1)) << step;
        // With four entries, steps 1 to 3 reach indexes 1 to 3, and step 4 wraps to index 0.
        EXPECT_EQ(Current(*navigator), expected[step % expected.size()]) << step;
    }
    // The loop ended on the first entry, so one step back has to wrap to the last. That makes five
    // steps and, at two signals each, ten events.
    ASSERT_TRUE(navigator->SelectNextFile(-1));
    EXPECT_EQ(Current(*navigator), expected.back());
    // Stepping announces each entry, and never writes the parameter.
    EXPECT_EQ(mSignals.mEvents.size(), 2 * (expected.size() + 1));
    EXPECT_TRUE(mParameter.mJournal.empty());
}

TEST_F(FileNavigatorTest, FoldersModeStepsInSortedOrderAndWrapsAtBothEnds)
{
    // Created out of order, so that only sorting gives a, b, c. The file added below would sort
    // before them all if files counted.
    for (const char* name : {"b", "c", "a"})
        mFolder.Folder(name);
    mFolder.File("0.wav");
    auto navigator = Make(R"(<file_navigator param="p1" mode="1" />)");
    ASSERT_TRUE(Select(*navigator, mFolder.mPath / "b"));

    // Starting at "b": forward to "c", wrap to "a", back over the start to "c", then "b", "a" and
    // over the start again to "c".
    const struct
    {
        int mStep;
        const char* mExpected;
    } steps[] = {{1, "c"}, {1, "a"}, {-1, "c"}, {-1, "b"}, {-1, "a"}, {-1, "c"}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(navigator->SelectNextFile(step.mStep));
        EXPECT_EQ(Current(*navigator), mFolder.mPath / step.mExpected) << step.mStep << " to " << step.mExpected;
        EXPECT_EQ(Shown(*navigator), step.mExpected);
    }
}

TEST_F(FileNavigatorTest, WhenTheCurrentEntryIsGoneNextTakesTheFirstAndPreviousTheOneBeforeTheLast)
{
    // The results are those of a missing entry standing at index -1: one forward is 0, "a"; one
    // back is -2, which plus 3 entries is 1, "b".
    const struct
    {
        int mStep;
        const char* mExpected;
    } cases[] = {{1, "a"}, {-1, "b"}}; // of a, b, d: first, and (3 - 2) mod 3
    for (const auto& c : cases)
    {
        // Run for each case because the previous one removed "c"; making a folder that already
        // exists does no harm.
        for (const char* name : {"a", "b", "c", "d"})
            mFolder.Folder(name);
        auto navigator = Make(R"(<file_navigator mode="1" />)");
        ASSERT_TRUE(Select(*navigator, mFolder.mPath / "c"));
        // Removed only after it was selected, as SelectFile refuses a path that does not exist.
        fs::remove(mFolder.mPath / "c");
        ASSERT_TRUE(navigator->SelectNextFile(c.mStep));
        EXPECT_EQ(Current(*navigator), mFolder.mPath / c.mExpected) << c.mStep;
    }
}

TEST_F(FileNavigatorTest, SelectingAnnouncesThePathAndShowsTheNameWithoutExtension)
{
    const fs::path file = mFolder.File("Warm Body.wav");
    auto navigator = Make(R"(<file_navigator mode="0" />)");
    ASSERT_TRUE(navigator->SelectFile(ToWidePath(file.u8string()), true));
    EXPECT_EQ(Shown(*navigator), "Warm Body");
    EXPECT_EQ(mSignals.mEvents, (std::vector<std::string>{"FileChanged(" + file.u8string() + ")", "FileChangedVoid"}));

    // An empty path clears the selection without a signal; a missing one is refused.
    mSignals.mEvents.clear();
    // A refusal keeps the earlier selection, whereas the empty path below also returns false but
    // does clear it. The return value alone does not tell the two apart.
    EXPECT_FALSE(navigator->SelectFile(ToWidePath((mFolder.mPath / "gone.wav").u8string()), true));
    EXPECT_EQ(Current(*navigator), file);
    EXPECT_FALSE(navigator->SelectFile(u"", true));
    EXPECT_TRUE(navigator->GetCurrentPath().empty());
    EXPECT_EQ(Shown(*navigator), "Click to choose a file");
    EXPECT_TRUE(mSignals.mEvents.empty());
    // With nothing selected there is no folder to step through, so the step fails.
    EXPECT_FALSE(navigator->SelectNextFile(1));
}

TEST_F(FileNavigatorTest, AChosenFileIsStoredInOneGestureThenSelected)
{
    mAnswer = mFolder.File("body.wav");
    auto navigator = Make(R"(<file_navigator param="p1" mode="0" wildcard="*.wav" />)");
    // Goes through the selector's click rather than calling OpenFileBrowser, which covers the
    // route from the child to the dialog as well.
    navigator->GetSelector()->mouseUp(controltest::EventWith(*navigator->GetSelector(), {}));

    ASSERT_EQ(mRequests.size(), 1u);
    EXPECT_EQ(Stored(), mAnswer.u8string());
    EXPECT_EQ(mParameter.mBytes.size(), FileNavigator::kPathBlockSize);
    // One begin and one end around a single write of the full block, whatever the length of the
    // path.
    EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", "data 256 bytes", "end"}));
    EXPECT_EQ(Shown(*navigator), "body");
    EXPECT_EQ(mSignals.mEvents,
              (std::vector<std::string>{"FileChanged(" + mAnswer.u8string() + ")", "FileChangedVoid"}));

    // The same path again writes nothing.
    navigator->OpenFileBrowser(true);
    // Still the three entries of the first choice: a path equal to the stored one opens no
    // gesture.
    EXPECT_EQ(mParameter.mJournal.size(), 3u);
}

TEST_F(FileNavigatorTest, ARefusedPathLeavesTheParameterAndTheSelectionAsTheyWere)
{
    const fs::path kept = mFolder.File("kept.wav");
    // Nested folders make a path of an exact length in bytes (UTF-8, "é" is two).
    auto pathOfLength = [&](std::size_t inBytes) {
        // Example with a folder of 40 bytes and a target of 256: two levels of 61 bytes each,
        // separator included, give 162, where the loop stops as 162 + 100 is not below 256. That
        // leaves 93 bytes after the separator, filled by 2 for "é", 87 "n" and 4 for ".wav". The
        // steps keep every single name well under the usual limit of 255 bytes.
        fs::path folder = mFolder.mPath;
        while (folder.u8string().size() + 100 < inBytes)
            folder /= std::string(60, 'x');
        const std::size_t room = inBytes - folder.u8string().size() - 1;
        std::string name = "\xC3\xA9" + std::string(room - 6, 'n') + ".wav";
        // The file is really created, so the path of 256 bytes is refused for its length and not
        // for being missing.
        return mFolder.File(fs::relative(folder / fs::u8path(name), mFolder.mPath).u8string());
    };
    const struct
    {
        const char* mCase;
        // 0 accepts files and 1 folders; the first two rows offer each mode the other kind.
        int mMode;
        fs::path mAnswer;
        bool mAccepted;
    } cases[] = {
        {"a folder in files mode", 0, mFolder.Folder("folder"), false},
        {"a file in folders mode", 1, mFolder.File("file.wav"), false},
        {"a missing file", 0, mFolder.mPath / "missing.wav", false},
        {"a path of 256 bytes, which leaves no room for the end", 0, pathOfLength(256), false},
        {"a path of 255 bytes", 0, pathOfLength(255), true},
        {"cancelled", 0, fs::path(), false},
    };
    for (const auto& c : cases)
    {
        auto navigator = Make("<file_navigator param=\"p1\" mode=\"" + std::to_string(c.mMode) + "\" />");
        // The starting selection has to suit the mode, or Select would refuse it: a file for mode
        // 0, a folder for mode 1.
        const fs::path before = c.mMode == 0 ? kept : mFolder.mPath;
        StorePath(before);
        ASSERT_TRUE(Select(*navigator, before));
        // Setup must leave no trace, because a refusal is recognised by an empty journal and no
        // events.
        mParameter.mJournal.clear();
        mSignals.mEvents.clear();

        mAnswer = c.mAnswer;
        navigator->OpenFileBrowser(true);
        if (c.mAccepted)
        {
            // 255 bytes is the longest path accepted, as it leaves one byte of the 256 for the
            // closing zero.
            EXPECT_EQ(Stored(), c.mAnswer.u8string()) << c.mCase;
            EXPECT_EQ(Current(*navigator), c.mAnswer) << c.mCase;
            continue;
        }
        EXPECT_EQ(Stored(), before.u8string()) << c.mCase;
        EXPECT_TRUE(mParameter.mJournal.empty()) << c.mCase;
        EXPECT_EQ(Current(*navigator), before) << c.mCase;
        EXPECT_TRUE(mSignals.mEvents.empty()) << c.mCase;
    }
}

TEST_F(FileNavigatorTest, WithoutParamNoParameterIsWritten)
{
    mAnswer = mFolder.File("body.wav");
    auto navigator = Make(R"(<file_navigator mode="0" />)");
    // -1 means that no parameter is bound. The choice is still selected and announced with both
    // signals; only the write falls away.
    EXPECT_EQ(navigator->GetParamIdFromIdx(0), -1);
    navigator->OpenFileBrowser(true);
    EXPECT_TRUE(mParameter.mJournal.empty());
    EXPECT_EQ(Current(*navigator), mAnswer);
    EXPECT_EQ(mSignals.mEvents.size(), 2u);
}

TEST_F(FileNavigatorTest, OtherModesMakeTheSelectorTheButtonsAndTheSlotDoNothing)
{
    mAnswer = mFolder.File("body.wav");
    // Gives a step somewhere to go. With a single file in the folder, stepping would wrap to the
    // same file and look like doing nothing.
    mFolder.File("other.wav");
    auto navigator = Make(R"(<file_navigator param="p1" mode="2" />)");
    // Selecting directly still works in mode 2; only the user's ways to browse and step are inert.
    ASSERT_TRUE(Select(*navigator, mAnswer));
    mSignals.mEvents.clear();

    SmartComponent* selector = navigator->GetSelector();
    selector->mouseUp(controltest::EventWith(*selector, {}));
    // The click handler is called directly, and the component passed to it tells which button it
    // was. The event itself merely has to be a valid one.
    for (const char* button : {"next_file", "previous_file"})
        navigator->onSmartComponentClicked(navigator->GetChildComponent(button),
                                           controltest::EventWith(*selector, {}));
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry slot;
    ASSERT_TRUE(navigator->GetSlot("OpenFileBrowser", slot));
    // any_cast needs the exact function type the slot was registered with and throws on another,
    // so this also pins the slot's signature.
    boost::any_cast<std::function<void()>>(slot.mValue)();

    EXPECT_TRUE(mRequests.empty());
    EXPECT_EQ(Current(*navigator), mAnswer);
    EXPECT_TRUE(mSignals.mEvents.empty());
    EXPECT_TRUE(mParameter.mJournal.empty());
}

TEST_F(FileNavigatorTest, TheDialogStartsAtTheStoredOrTheDefaultPathWithTheWildcard)
{
    const fs::path stored = mFolder.Folder("stored");
    const fs::path byDefault = mFolder.Folder("default");
    // "M" and "W" are placeholders, replaced below together with their quotes so that the same
    // letters in a folder's path are not hit.
    const std::string xml = "<file_navigator param=\"p1\" mode=\"M\" wildcard=\"W\" default-path=\"" +
                            byDefault.u8string() + "\" navigator-title=\"Pick one\" />";
    // Row by row: a stored path is where the dialog starts; UseDefaultPath set to 1 overrides it;
    // without a stored path the default serves even when the slot is given 0. A blank or empty
    // wildcard turns into "*".
    const struct
    {
        const char* mMode;
        const char* mWildcard;
        bool mStoredPath;
        int mUseDefault;
        fs::path mStart;
        const char* mPatterns;
    } cases[] = {
        {"0", "*.wav;*.aif", true, 0, stored, "*.wav;*.aif"},
        {"1", "  ", true, 1, byDefault, "*"},
        {"0", "", false, 0, byDefault, "*"},
    };
    for (const auto& c : cases)
    {
        std::string text = xml;
        text.replace(text.find("\"M\""), 3, std::string("\"") + c.mMode + "\"");
        text.replace(text.find("\"W\""), 3, std::string("\"") + c.mWildcard + "\"");
        // Filled before Make, so the navigator finds the block in this state from the beginning.
        // An empty path leaves it all zeros.
        StorePath(c.mStoredPath ? stored : fs::path());
        auto navigator = Make(text);
        Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry slot;
        ASSERT_TRUE(navigator->GetSlot("UseDefaultPath", slot));
        boost::any_cast<std::function<void(int)>>(slot.mValue)(c.mUseDefault);
        mRequests.clear();
        // mAnswer is empty here, so the dialog is cancelled and the call still returns true: the
        // result does not say that a file was chosen.
        ASSERT_TRUE(navigator->OpenFileBrowser(true));
        ASSERT_EQ(mRequests.size(), 1u);
        EXPECT_EQ(mRequests[0].mTitle, "Pick one");
        EXPECT_EQ(mRequests[0].mStart, c.mStart) << c.mMode;
        EXPECT_EQ(mRequests[0].mPatterns, c.mPatterns) << c.mMode;
        EXPECT_EQ(mRequests[0].mFolders, std::string(c.mMode) == "1");
    }
}

TEST_F(FileNavigatorTest, TheFirstExistingDefaultPathIsTheDefault)
{
    const fs::path first = mFolder.Folder("first");
    const fs::path second = mFolder.Folder("second");
    const std::string missing = (mFolder.mPath / "missing").u8string();
    // Has to be set before Make, during which __PROGRAM_DATA__ in a path is replaced by this
    // folder.
    const ScopedEnv programData("NORVANE_PROGRAM_DATA", mFolder.mPath.c_str());
    // The attribute may be repeated, and the candidates are tried in document order: a missing one
    // is passed over, the first existing one wins even if a later one exists too, and with none
    // left the default is empty.
    const struct
    {
        std::string mPaths;
        fs::path mExpected;
    } cases[] = {
        {"default-path=\"" + missing + "\" default-path=\"" + second.u8string() + "\"", second},
        {"default-path=\"" + first.u8string() + "\" default-path=\"" + second.u8string() + "\"", first},
        {"default-path=\"" + missing + "\"", fs::path()},
        {"default-path=\"__PROGRAM_DATA__/second\"", mFolder.mPath / "second"},
    };
    for (const auto& c : cases)
    {
        auto navigator = Make("<file_navigator " + c.mPaths + " />");
        EXPECT_EQ(navigator->GetDefaultPath(), c.mExpected) << c.mPaths;
    }
    // The expansion also leaves its value in the context's constants, under the placeholder's own
    // name.
    EXPECT_EQ(mContext.mStringConstants["__PROGRAM_DATA__"], mFolder.mPath.u8string());
}

TEST_F(FileNavigatorTest, TheModeIsTheLeadingNumberOfItsText)
{
    // Parsing follows std::stoi: leading blanks and a sign are accepted and reading stops at the
    // first character that is not a digit, so " -1x" is -1. Text without a leading number and
    // values beyond int are refused.
    const struct
    {
        const char* mText;
        std::string mResult;
    } cases[] = {
        {" -1x", "-1"},
        {"+1", "1"},
        // A refusal names the attribute and its text.
        {"files", "attribute mode=\"files\": invalid stoi argument"},
        {"99999999999", "attribute mode=\"99999999999\": stoi argument out of range"},
    };
    for (const auto& c : cases)
    {
        std::string result;
        try
        {
            // The mode or the error text ends up in the same string, so one table covers both
            // outcomes.
            result = std::to_string(Make(std::string("<file_navigator mode=\"") + c.mText + "\" />")->GetMode());
        }
        catch (const std::exception& e)
        {
            result = e.what();
        }
        // Only the beginning is compared, which lets an error message carry further text after the
        // expected part.
        EXPECT_EQ(result.substr(0, c.mResult.size()), c.mResult) << c.mText << " gave " << result;
    }
}

} // namespace

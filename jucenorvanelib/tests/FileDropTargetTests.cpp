// The file drop target: which drags it accepts, its patterns, the look it shows while a drag
// hovers and gives back afterwards, and the order of its signals.
#include "ControlTestSupport.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"
#include "widgets/FileDropTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Norvane::JuceNorvaneLib::FileDropTarget;
using Norvane::JuceNorvaneLib::DeclarativeUI::SignalConnector;
using Norvane::JuceNorvaneLib::DeclarativeUI::Slots;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

// Gives each test a temporary folder with one entry of every kind the cases need, and makes
// targets straight from XML, without a builder.
class FileDropTargetTest : public ::testing::Test
{
protected:
    FileDropTargetTest()
    {
        // "b.WAV" differs from the "*.wav" pattern only in case. The pipe made below exists but is
        // neither a regular file nor a folder, which sets it apart from "missing".
        for (const char* name : {"a.wav", "b.WAV", "c.aif", "d.txt"})
            std::ofstream(mFolder / name) << "x";
        fs::create_directories(mFolder / "dir");
        ::mkfifo((mFolder / "pipe").c_str(), 0600);
    }
    // Attribute errors are thrown from here, which the pattern test relies on.
    // UpdateAfterChildrenLoading is left to the tests, because the one about the look has to set
    // text and colour before it.
    std::unique_ptr<FileDropTarget> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        auto target = std::make_unique<FileDropTarget>(
            "drop", FileDropTarget::GetFileDropTargetAttribute(xml.Node(), mContext));
        target->setBounds(0, 0, 100, 40);
        return target;
    }
    // The paths of names in the folder ("missing" names nothing there).
    juce::StringArray Paths(std::initializer_list<const char*> inNames) const
    {
        juce::StringArray paths;
        for (const char* name : inNames)
            paths.add(juce::String::fromUTF8((mFolder / name).u8string().c_str()));
        return paths;
    }

    // Must stay above mFolder, which is initialised from its path; the constructor body then fills
    // the folder.
    PresetTests::TemporaryFolder mTemporary;
    const fs::path mFolder{mTemporary.Path()};
    UIBuilderContext mContext = controltest::MakeContext(nullptr);
};

TEST_F(FileDropTargetTest, WhatADragMayHold)
{
    // Each row is one drag against one set of attributes. Two rows are easy to misread: with
    // folders accepted, "missing" passes although it does not match the wildcard, since the
    // pattern is not applied to it, while the pipe is refused even then.
    const struct
    {
        const char* mAttributes;
        // The backing array of each list lives as long as the table, because the rows are
        // initialised in place. A list assigned to a row later would dangle.
        std::initializer_list<const char*> mNames;
        bool mAccepted;
    } cases[] = {
        // Files only (the default): one regular file.
        {"", {"a.wav"}, true},
        {"", {"dir"}, false},
        {"", {"missing"}, false},
        {"", {"pipe"}, false},
        {"", {"a.wav", "c.aif"}, false},
        {R"(accept-multiple="1")", {"a.wav", "c.aif"}, true},
        {R"(accept-file="0")", {"a.wav"}, false},
        // Patterns are case-sensitive, ";" separates alternatives, and they never apply to folders.
        {R"(wildcard="*.wav")", {"a.wav"}, true},
        {R"(wildcard="*.wav")", {"b.WAV"}, false},
        {R"(wildcard="*.wav;*.aif")", {"c.aif"}, true},
        {R"(wildcard="*.wav;*.aif")", {"d.txt"}, false},
        {R"(regex=".*/[ab]\.wav")", {"a.wav"}, true},
        {R"(regex=".*/[ab]\.wav")", {"c.aif"}, false},
        // Folders.
        {R"(accept-file="0" accept-folder="1")", {"a.wav"}, false},
        {R"(accept-file="0" accept-folder="1")", {"dir"}, true},
        {R"(accept-file="0" accept-folder="1" wildcard="*.wav")", {"dir"}, true},
        {R"(accept-folder="1")", {"dir", "a.wav"}, false},
        {R"(accept-folder="1" accept-multiple="1")", {"dir", "a.wav"}, true},
        {R"(accept-folder="1" wildcard="*.wav")", {"missing"}, true},
        {R"(accept-folder="1")", {"pipe"}, false},
    };
    for (const auto& c : cases)
    {
        auto target = Make(std::string("<filedroptarget ") + c.mAttributes + " />");
        EXPECT_EQ(target->isInterestedInFileDrag(Paths(c.mNames)), c.mAccepted)
            << c.mAttributes << " with " << Paths(c.mNames).joinIntoString(";");
    }
}

TEST_F(FileDropTargetTest, PatternsAndTheirErrors)
{
    // "*" becomes ".*", "?" becomes ".", ";" becomes "|", and a literal dot is escaped.
    EXPECT_EQ(FileDropTarget::WildcardToRegex("*.wav;?x"), ".*\\.wav|.x");
    // A backslash in the wildcard is doubled, so "\d" matches those two characters and not a
    // digit. Braces are not among the escaped characters, which is why "a{2,1}" below reaches the
    // regex as a repeat with its bounds reversed and is rejected.
    EXPECT_EQ(FileDropTarget::WildcardToRegex("a(b)[c]^$+/\\d"), "a\\(b\\)\\[c\\]\\^\\$\\+\\/\\\\d");

    const struct
    {
        const char* mAttributes;
        const char* mError;
    } cases[] = {
        {R"(wildcard="*.wav" regex=".*")", "filedroptarget: pattern and regex are mutually exclusive."},
        {R"(regex="(")", "Bad regex in filedroptarget: \"(\" : "},
        {R"(wildcard="a{2,1}")", "Bad wildcard in filedroptarget: \"a{2,1}\" : "},
    };
    for (const auto& c : cases)
    {
        const std::string error = controltest::ErrorOf([&] { Make(std::string("<filedroptarget ") + c.mAttributes + " />"); });
        // rfind from position 0 is a prefix test. What follows " : " is the text of the regex
        // library, which differs between platforms.
        EXPECT_EQ(error.rfind(c.mError, 0), 0u) << c.mAttributes << ": " << error;
    }
}

TEST_F(FileDropTargetTest, TheLookShownBeforeTheDragComesBack)
{
    // Four runs: either colour may be the one replaced, and the drag may end by leaving or by
    // dropping. Both endings have to restore the look.
    for (const char* useBackground : {"0", "1"})
        for (const bool drop : {false, true})
        {
            auto target = Make(std::string("<filedroptarget fg-color-drag=\"ff00ff00\" drag-text=\"DROP IT\" "
                                           "use-bg-color=\"") +
                               useBackground + "\" />");
            // A reference, so the later checks read whichever colour this variant replaces: the
            // background with use-bg-color="1", otherwise the foreground.
            juce::Colour& replaced = useBackground[0] == '1' ? target->mBgColour : target->mForegroundColour;
            target->SetDisplayedText("DROP A FILE HERE");
            // This value and the text above are in place when loading ends, and both change
            // afterwards. A target that kept the look from loading time would come back with
            // 0xff202020 and "DROP A FILE HERE" and fail below.
            replaced = juce::Colour(0xff202020u);
            target->UpdateAfterChildrenLoading();
            // What shows changes after the build: a loaded file's name, another colour.
            target->SetDisplayedText("body.wav");
            replaced = juce::Colour(0xff404040u);

            target->fileDragEnter(Paths({"a.wav"}), 1, 1);
            EXPECT_EQ(target->GetText(), "DROP IT");
            EXPECT_EQ(replaced, juce::Colour(0xff00ff00u));
            if (drop)
                target->filesDropped(Paths({"a.wav"}), 1, 1);
            else
                target->fileDragExit(Paths({"a.wav"}));
            EXPECT_EQ(target->GetText(), "body.wav") << useBackground << drop;
            EXPECT_EQ(replaced, juce::Colour(0xff404040u)) << useBackground << drop;
        }
}

TEST_F(FileDropTargetTest, ADropSignalsEachPathThenTheWholeDrop)
{
    // Logs each signal with its arguments into one list, so that the order across different
    // signals can be compared. It is declared before the target and therefore outlives it.
    struct Recorder : Slots
    {
        Recorder()
        {
            // Only the file name is logged, as the folder is a temporary one. MultipleFilesDropped
            // logs its argument whole, so its expected text is built from the full paths.
            RegisterSlot("FileDropped", std::function<void(const std::string&)>([this](const std::string& inPath) {
                             mEvents.push_back("FileDropped " + fs::path(inPath).filename().string());
                         }));
            RegisterSlot("FileDroppedCoords",
                         std::function<void(const std::string&, int, int)>([this](const std::string& inPath, int x, int y) {
                             mEvents.push_back("FileDroppedCoords " + fs::path(inPath).filename().string() + " " +
                                               std::to_string(x) + "," + std::to_string(y));
                         }));
            RegisterSlot("FileDroppedVoid", std::function<void()>([this] { mEvents.push_back("FileDroppedVoid"); }));
            RegisterSlot("MultipleFilesDropped", std::function<void(const std::string&)>([this](const std::string& inAll) {
                             mEvents.push_back("MultipleFilesDropped " + inAll);
                         }));
        }
        std::vector<std::string> mEvents;
    } recorder;
    auto target = Make(R"(<filedroptarget accept-multiple="1" />)");
    // Each signal is connected to the slot of the same name; a failed connection stops the test
    // here rather than showing up as a missing event.
    for (const char* name : {"FileDropped", "FileDroppedCoords", "FileDroppedVoid", "MultipleFilesDropped"})
        ASSERT_TRUE(SignalConnector(target.get(), &recorder).Connect(name, name)) << name;

    const juce::StringArray paths = Paths({"a.wav", "c.aif"});
    target->filesDropped(paths, 5, 7);
    // For two files at 5,7 there are six events: path and coordinates for the first file, the same
    // pair for the second, then one event without arguments and one with both paths joined by ";".
    // Every path of the drop carries the same coordinates.
    EXPECT_EQ(recorder.mEvents,
              (std::vector<std::string>{"FileDropped a.wav", "FileDroppedCoords a.wav 5,7", "FileDropped c.aif",
                                        "FileDroppedCoords c.aif 5,7", "FileDroppedVoid",
                                        "MultipleFilesDropped " + paths.joinIntoString(";").toStdString()}));
}

} // namespace

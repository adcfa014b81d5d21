// The missing-samples popup: its creator and mandatory children, rows following the samples
// managers' reports (opening with the first, closing with the last), the layout scaled with the
// width, and locating a file (the dialog posted out of the click, the path handed on unchanged or
// copied into the expected folder, never outside it).
#include "FactoryTestSupport.h"
#include "PresetTestSupport.h"
#include "SamplesManagerTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "dialogs/SampleMissingPopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;
using samplestest::FakeSamplesManager;

namespace {

constexpr int kWidth = 600;
constexpr int kTop = 60;
constexpr int kBottom = 90;

SampleMissingPopupAttributes Attributes()
{
    SampleMissingPopupAttributes attributes;
    attributes.pathTextColour = juce::Colours::white;
    attributes.pathBackgroundColour = juce::Colours::black;
    attributes.pathFont = juce::Font(12.0f);
    attributes.buttonTextColour = juce::Colours::white;
    attributes.buttonBackgroundColour = juce::Colours::black;
    attributes.buttonHoverColour = juce::Colours::grey;
    attributes.buttonFont = juce::Font(16.0f);
    return attributes;
}

void WriteFile(const fs::path& inPath, const std::string& inText)
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath, std::ios::binary) << inText;
}

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An editor of 1200 x 900 with the popup laid out as the product's: a top, rows, a bottom with Ok;
// one samples manager with samples 1 and 2, and a file dialog that records its requests.
class SampleMissingPopupTest : public ::testing::Test
{
protected:
    SampleMissingPopupTest() : mEditor((uitest::EnsureJuceGui(), "editor"))
    {
        mEditor.setBounds(0, 0, 1200, 900);
        mPopup = new SampleMissingPopup(SampleMissingPopup::kSampleMissingPopupName, Attributes());
        mPopup->setBounds(300, 100, kWidth, kTop + kBottom);
        mTop = Add(new DUI::SmartComponent("SampleMissingPopup Top"), 0, 0, kWidth, kTop);
        mBottom = Add(new DUI::SmartComponent("SampleMissingPopup Bottom"), 0, kTop, kWidth, kBottom);
        mOk = new Button("SampleMissingPopup Ok Button", false);
        mOk->setBounds(400, 20, 120, 40);
        mBottom->RegisterChild(mOk);
        mEditor.RegisterChild(mPopup);
        mPopup->setVisible(false);
        mPopup->UpdateAfterChildrenLoading();
        mManager.mIds = {1, 2};
        mManager.mExtensions = {".wav", ".aif"};
        mPopup->AddSamplesManager(&mManager);
        mPopup->SetDialogLauncher([this](const FileDialogRequest& inRequest, std::function<void(const fs::path&)> inDone) {
            mRequests.push_back(inRequest);
            mDone = std::move(inDone);
        });
    }
    ~SampleMissingPopupTest() override { mEditor.UnregisterChild(mPopup->getName().toStdString()); delete mPopup; }

    DUI::SmartComponent* Add(DUI::SmartComponent* inChild, int inX, int inY, int inW, int inH)
    {
        inChild->setBounds(inX, inY, inW, inH);
        mPopup->RegisterChild(inChild);
        return inChild;
    }
    void Click(DUI::SmartComponent& inComponent)
    {
        mPopup->onSmartComponentClicked(&inComponent, uitest::EventAt(inComponent, 1.0f, 1.0f));
    }
    // Clicks a row's button and delivers the posted message (the dialog never opens in the click).
    void ClickLocate(std::size_t inRow)
    {
        Click(*mPopup->GetRowButton(inRow));
        EXPECT_TRUE(mRequests.empty()) << "the dialog ran inside the click";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mRequests.empty() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        ASSERT_EQ(mRequests.size(), 1u);
    }

    DUI::SmartComponent mEditor;
    SampleMissingPopup* mPopup = nullptr;
    DUI::SmartComponent* mTop = nullptr;
    DUI::SmartComponent* mBottom = nullptr;
    Button* mOk = nullptr;
    FakeSamplesManager mManager;
    std::vector<FileDialogRequest> mRequests;
    std::function<void(const fs::path&)> mDone;
    PresetTests::TemporaryFolder mFolder;
};

} // namespace

TEST(SampleMissingPopupCreator, TheTitleIsTheOneNameAndCopyNoRelocateIsRead)
{
    factorytest::Factory factory;
    DUI::UIBuilderContext& context = factory.mBuilder.GetContext();
    for (const char* colour : {"BROWSER_GLOB_COLOR_1", "BROWSER_INFOS_CONTAINER_BG_COLOR", "BROWSER_INFOS_CONTAINER_BG_2"})
        context.mColorConstants[colour] = juce::Colour(0xff112233u);
    context.mColorConstants["BROWSER_INFOS_CONTAINER_BG_2"] = juce::Colour(0x80445566u);
    context.mStringConstants["BROWSER_FONT"] = "DejaVu Sans";
    context.mNumericConstants["BROWSER_INFO_FONTSIZE_TEXT"] = 12.0;
    context.mNumericConstants["BROWSER_FONTSIZE_TITLE_2"] = 14.0;
    bool children = true;
    try
    {
        factory.Make("<sample-missing-popup/>", children, "Missing");
        ADD_FAILURE() << "a popup of another name was made";
    }
    catch (const Norvane::CException& inError)
    {
        EXPECT_NE(std::string(inError.what()).find("sample-missing-popup must have title=\"SampleMissingPopup\"."),
                  std::string::npos);
    }
    for (const auto& [xml, copies] : {std::pair<const char*, bool>{"<sample-missing-popup/>", false},
                                      {"<sample-missing-popup copy-no-relocate=\"1\"/>", true}})
    {
        const auto made = factory.Make(xml, children, "SampleMissingPopup");
        auto* popup = dynamic_cast<SampleMissingPopup*>(made.get());
        ASSERT_NE(popup, nullptr) << xml;
        EXPECT_EQ(popup->GetCopyNoRelocate(), copies) << xml;
        EXPECT_EQ(popup->GetPopupAttributes().buttonHoverColour, juce::Colour(0x80445566u));
        EXPECT_FLOAT_EQ(popup->GetPopupAttributes().pathFont.getHeight(), 12.0f);
        EXPECT_FLOAT_EQ(popup->GetPopupAttributes().buttonFont.getHeight(), 14.0f);
        EXPECT_FALSE(popup->ClosesOnClick());
        EXPECT_TRUE(popup->ClosesOnEscape()) << "Escape closes it as Ok does";
    }
    factory.mBuilder.mSampleMissingPopup = nullptr;
}

TEST(SampleMissingPopupCreator, TheTopTheBottomAndTheOkButtonAreMandatory)
{
    struct Case
    {
        std::vector<std::pair<const char*, bool>> mChildren; // name, is a button
        const char* mError;
    };
    const Case cases[] = {
        {{{"SampleMissingPopup Bottom", false}, {"SampleMissingPopup Ok Button", true}},
         "Missing mandatory Top and/or Bottom part in SampleMissingPopup"},
        {{{"SampleMissingPopup Top", false}, {"SampleMissingPopup Ok Button", true}},
         "Missing mandatory Top and/or Bottom part in SampleMissingPopup"},
        {{{"SampleMissingPopup Top", false}, {"SampleMissingPopup Bottom", false}},
         "Missing mandatory Ok Button in SampleMissingPopup"},
        {{{"SampleMissingPopup Top", false}, {"SampleMissingPopup Bottom", false}, {"SampleMissingPopup Ok Button", false}},
         "Missing mandatory Ok Button in SampleMissingPopup"},
    };
    for (const Case& c : cases)
    {
        DUI::SmartComponent editor((uitest::EnsureJuceGui(), "editor"));
        editor.setBounds(0, 0, 800, 600);
        auto* popup = new SampleMissingPopup("SampleMissingPopup", Attributes());
        popup->setBounds(0, 0, 400, 200);
        for (const auto& [name, button] : c.mChildren)
        {
            DUI::SmartComponent* child = button ? new Button(name, false) : new DUI::SmartComponent(name);
            child->setBounds(0, 0, 100, 50);
            popup->RegisterChild(child);
        }
        editor.RegisterChild(popup);
        try
        {
            popup->UpdateAfterChildrenLoading();
            ADD_FAILURE() << c.mError;
        }
        catch (const Norvane::CException& inError)
        {
            EXPECT_EQ(std::string(inError.what()).find(c.mError) != std::string::npos, true) << inError.what();
        }
    }
}

// A popup loaded at no width takes no ratio from it: the ratios stay finite and a row added later
// lays out at whole, finite sizes.
TEST(SampleMissingPopupLayout, APopupLoadedAtNoWidthTakesNoRatioFromIt)
{
    DUI::SmartComponent editor((uitest::EnsureJuceGui(), "editor"));
    editor.setBounds(0, 0, 800, 600);
    auto* popup = new SampleMissingPopup(SampleMissingPopup::kSampleMissingPopupName, Attributes());
    popup->setBounds(0, 0, 0, 0);
    for (const char* name : {"SampleMissingPopup Top", "SampleMissingPopup Bottom"})
        popup->RegisterChild(new DUI::SmartComponent(name));
    popup->RegisterChild(new Button("SampleMissingPopup Ok Button", false));
    editor.RegisterChild(popup);
    popup->UpdateAfterChildrenLoading();
    EXPECT_TRUE(std::isfinite(popup->GetRowHeightRatio()));
    popup->setSize(600, 200);
    popup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/s/A.wav");
    EXPECT_GE(popup->getHeight(), 0);
    EXPECT_GE(popup->GetRowButton(0)->getWidth(), 0);
    EXPECT_TRUE(std::isfinite(popup->GetRowPathBox(0)->getBounds().toFloat().getWidth()));
}

TEST_F(SampleMissingPopupTest, RowsFollowTheReportsAndThePopupOpensWithTheFirstAndClosesWithTheLast)
{
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/s/Old.wav");
    EXPECT_TRUE(mPopup->isVisible());
    // The same sample again: one row, with the second path.
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoRootFolder, "/s/New.wav");
    ASSERT_EQ(mPopup->GetEntries().size(), 1u);
    EXPECT_EQ(mPopup->GetEntries()[0].path, "/s/New.wav");
    EXPECT_EQ(mPopup->GetRowPathBox(0)->GetText(), "/s/New.wav");
    EXPECT_EQ(mPopup->GetRowButton(0)->GetText(), "Locate");
    mPopup->SampleStatusChanged(2, ISamplesManager::kSampleNotAccepted, "/s/Two.txt");
    ASSERT_EQ(mPopup->GetEntries().size(), 2u);

    // Ok closes it and leaves the rows; the next report opens it again.
    Click(*mOk);
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_EQ(mPopup->GetEntries().size(), 2u);
    mPopup->SampleStatusChanged(2, ISamplesManager::kSampleNoFile, "/s/Two.wav");
    EXPECT_TRUE(mPopup->isVisible());

    // Usable (0) and empty (9) both remove a row; the last one closes the popup.
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleOk, "/s/New.wav");
    EXPECT_TRUE(mPopup->isVisible());
    ASSERT_EQ(mPopup->GetEntries().size(), 1u);
    EXPECT_EQ(mPopup->GetEntries()[0].sampleId, 2u);
    mPopup->SampleStatusChanged(2, ISamplesManager::kSampleEmptyPath, "");
    EXPECT_TRUE(mPopup->GetEntries().empty());
    EXPECT_FALSE(mPopup->isVisible());

    // Removing the last row of a hidden popup leaves it hidden.
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/s/A.wav");
    Click(*mOk);
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleOk, "/s/A.wav");
    EXPECT_FALSE(mPopup->isVisible());
}

TEST_F(SampleMissingPopupTest, TheManagersReportsReachThePopupUntilTheManagerIsRemoved)
{
    mPopup->AddSamplesManager(&mManager);
    EXPECT_EQ(mPopup->GetManagers().size(), 1u);
    EXPECT_EQ(mManager.mListeners.count(mPopup), 1u);
    mManager.mTellListeners = true;
    mManager.mLoadCode = ISamplesManager::kSampleNoFile;
    mManager.SetSampleFromPath("/s/Gone.wav", 2, true);
    ASSERT_EQ(mPopup->GetEntries().size(), 1u);
    EXPECT_TRUE(mPopup->isVisible());
    // A second missing sample of the manager: two rows, each with its path and button.
    mManager.SetSampleFromPath("/s/Lost.wav", 1, true);
    ASSERT_EQ(mPopup->GetEntries().size(), 2u);
    EXPECT_EQ(mPopup->GetRowPathBox(1)->GetText(), "/s/Lost.wav");
    EXPECT_NE(mPopup->GetRowButton(1), nullptr);
    EXPECT_EQ(mPopup->getHeight(), kTop + 2 * 100 + kBottom);

    mPopup->RemoveSamplesManager(&mManager);
    EXPECT_TRUE(mPopup->GetEntries().empty());
    EXPECT_TRUE(mPopup->GetManagers().empty());
    EXPECT_EQ(mManager.mListeners.count(mPopup), 0u);
}

TEST_F(SampleMissingPopupTest, TheRowsAndFontsScaleWithTheWidth)
{
    EXPECT_FLOAT_EQ(mPopup->GetRowHeightRatio(), 1.0f / 6.0f);
    EXPECT_EQ(mPopup->getHeight(), kTop + kBottom);
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/s/A.wav");
    EXPECT_EQ(mPopup->getHeight(), kTop + 100 + kBottom);

    mPopup->setSize(900, mPopup->getHeight());
    mPopup->UpdateSizeFromParent();
    // A row of 150, margin 15, content 120; the path box 600 wide at x = 30 (a gap of 900 / 30).
    EXPECT_EQ(mPopup->getHeight(), 90 + 150 + 135);
    const TextBox& box = *mPopup->GetRowPathBox(0);
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(30, 90 + 15, 600, 120));
    EXPECT_EQ(mPopup->GetRowButton(0)->getBounds(), juce::Rectangle<int>(660, 105, 900 - 630 - 60, 120));
    EXPECT_EQ(mTop->getBounds(), juce::Rectangle<int>(0, 0, 900, 90));
    EXPECT_EQ(mBottom->getY(), mPopup->getHeight() - 135);
    EXPECT_NEAR(mPopup->GetPopupAttributes().pathFont.getHeightInPoints(),
                juce::Font(12.0f).getHeightInPoints() * 1.5f, 0.01f);
    EXPECT_NEAR(mPopup->GetPopupAttributes().buttonFont.getHeightInPoints(),
                juce::Font(16.0f).getHeightInPoints() * 1.5f, 0.01f);
}

TEST_F(SampleMissingPopupTest, LocateHandsTheChosenPathToTheManagerOrKeepsTheRowWhenItIsRefused)
{
    mPopup->SampleStatusChanged(2, ISamplesManager::kSampleNoFile, "/s/Body/Spruce.wav");
    ClickLocate(0);
    EXPECT_EQ(mRequests[0].mTitle, "Locate Sample Spruce.wav");
    EXPECT_EQ(mRequests[0].mPatterns, "*.wav;*.aif");
    EXPECT_EQ(mRequests[0].mStart, fs::path("/s/Body/Spruce.wav"));

    // Cancelled: nothing.
    mDone(fs::path());
    EXPECT_TRUE(mManager.mLoads.empty());

    // Refused by the manager, which tells nobody: the row shows the path tried.
    mManager.mLoadCode = ISamplesManager::kSampleNotAccepted;
    mDone(fs::path("/elsewhere/Spruce.aif"));
    ASSERT_EQ(mManager.mLoads, std::vector<std::string>{"/elsewhere/Spruce.aif -> 2 checked"});
    ASSERT_EQ(mPopup->GetEntries().size(), 1u);
    EXPECT_EQ(mPopup->GetEntries()[0].path, "/elsewhere/Spruce.aif");

    // Taken: the row goes and the popup closes.
    mManager.mLoadCode = ISamplesManager::kSampleOk;
    mDone(fs::path("/elsewhere/Spruce.wav"));
    EXPECT_EQ(mManager.mLoads.back(), "/elsewhere/Spruce.wav -> 2 checked");
    EXPECT_TRUE(mPopup->GetEntries().empty());
    EXPECT_FALSE(mPopup->isVisible());
}

TEST_F(SampleMissingPopupTest, ReimportCopiesTheFileIntoTheExpectedFolderMadeForIt)
{
    mPopup->SetCopyNoRelocate(true);
    const fs::path root = mFolder.Path();
    const fs::path chosen = root / "Downloads" / "Spruce Take 2.wav";
    WriteFile(chosen, "RIFF-new");
    const fs::path expected = root / "Samples" / "Body" / "Spruce.wav";
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, expected.string());
    EXPECT_EQ(mPopup->GetRowButton(0)->GetText(), "Reimport");
    ClickLocate(0);
    mDone(chosen);

    const fs::path target = root / "Samples" / "Body" / "Spruce Take 2.wav";
    EXPECT_EQ(ReadFile(target), "RIFF-new");
    EXPECT_EQ(ReadFile(chosen), "RIFF-new");
    EXPECT_EQ(mManager.mLoads, std::vector<std::string>{target.string() + " -> 1 checked"});
}

// The copy is named after the chosen file (a backslash is part of a name here) and replaces the
// file at its place only once complete: a copy that fails (the chosen entry is a folder; the
// expected folder is read-only) keeps the file that was there, and the chosen path is used.
TEST_F(SampleMissingPopupTest, ReimportNamesTheCopyAfterTheChosenFileAndAFailedCopyKeepsTheOldOne)
{
    mPopup->SetCopyNoRelocate(true);
    const fs::path root = mFolder.Path();
    const fs::path folder = root / "Samples" / "Body";
    const fs::path chosen = root / "Downloads" / "Take\\2.wav";
    WriteFile(chosen, "RIFF-new");
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, (folder / "Spruce.wav").string());
    ClickLocate(0);
    mDone(chosen);
    EXPECT_EQ(ReadFile(folder / "Take\\2.wav"), "RIFF-new");
    EXPECT_FALSE(fs::exists(folder / "2.wav"));
    EXPECT_EQ(mManager.mLoads, std::vector<std::string>{(folder / "Take\\2.wav").string() + " -> 1 checked"});

    struct Case
    {
        const char* mWhat;
        bool mChosenIsFolder;
        bool mReadOnlyFolder;
    };
    for (const Case& c : {Case{"a folder chosen", true, false}, Case{"a read-only folder", false, true}})
    {
        SCOPED_TRACE(c.mWhat);
        if (c.mReadOnlyFolder && ::geteuid() == 0)
            continue; // file permissions do not bind the super-user
        const fs::path old = folder / "Old.wav";
        WriteFile(old, "RIFF-old");
        const fs::path source = root / (c.mChosenIsFolder ? "Picked" : "Other") / "Old.wav";
        if (c.mChosenIsFolder)
            fs::create_directories(source);
        else
            WriteFile(source, "RIFF-other");
        if (c.mReadOnlyFolder)
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        mManager.mLoads.clear();
        mRequests.clear();
        mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, old.string());
        ClickLocate(0);
        mDone(source);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(ReadFile(old), "RIFF-old");
        EXPECT_EQ(mManager.mLoads, std::vector<std::string>{source.string() + " -> 1 checked"});
        // No temporary file is left beside it.
        EXPECT_EQ(PresetTests::FolderEntries(folder.string()).size(), 2u);
    }
}

// Paths that differ in case name different files on this system: such a file is copied like any other
// and the manager gets a path that exists; only the very file at the target is used as it is.
TEST_F(SampleMissingPopupTest, ReimportComparesPathsExactlyAndHandsOverAPathThatExists)
{
    mPopup->SetCopyNoRelocate(true);
    const fs::path root = mFolder.Path();
    const fs::path chosen = root / "Body" / "spruce.wav";
    WriteFile(chosen, "RIFF");
    const fs::path expected = root / "BODY" / "Spruce.wav";
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, expected.string());
    ClickLocate(0);
    mDone(chosen);
    const fs::path target = root / "BODY" / "spruce.wav";
    EXPECT_EQ(ReadFile(target), "RIFF");
    EXPECT_EQ(ReadFile(chosen), "RIFF");
    EXPECT_EQ(mManager.mLoads, std::vector<std::string>{target.string() + " -> 1 checked"});

    // The chosen file is the target itself (named through a dot folder): nothing is copied.
    const fs::path folder = root / "Strings";
    WriteFile(folder / "Harp.wav", "RIFF-harp");
    mManager.mLoads.clear();
    mRequests.clear();
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, (folder / "harp.wav").string());
    ClickLocate(0);
    mDone(folder / "." / "Harp.wav");
    EXPECT_EQ(ReadFile(folder / "Harp.wav"), "RIFF-harp");
    EXPECT_EQ(PresetTests::FolderEntries(folder.string()).size(), 1u);
    EXPECT_EQ(mManager.mLoads, std::vector<std::string>{(folder / "Harp.wav").string() + " -> 1 checked"});

    // A chosen file that is not there creates no folder.
    mManager.mLoads.clear();
    mRequests.clear();
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, (root / "Winds" / "Flute.wav").string());
    ClickLocate(0);
    mDone(root / "Gone" / "Flute.wav");
    EXPECT_FALSE(fs::exists(root / "Winds"));
}

TEST_F(SampleMissingPopupTest, ACopyThatWouldLeaveTheExpectedFolderIsRefusedAndTheChosenPathIsUsed)
{
    mPopup->SetCopyNoRelocate(true);
    const fs::path root = mFolder.Path();
    const fs::path source = root / "Downloads" / "Spruce.wav";
    WriteFile(source, "RIFF");
    struct Case
    {
        std::string mExpected;
        std::string mChosen;
    };
    // A name that climbs out of the folder, an expected path with no folder or a relative one.
    const Case cases[] = {
        {(root / "Samples" / "Body" / "Spruce.wav").string(), (root / "Downloads" / "..").string()},
        {(root / "Samples" / "Body" / "Spruce.wav").string(), (root / "Downloads" / ".").string()},
        {"Spruce.wav", source.string()},
        {"Samples/Spruce.wav", source.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mExpected + " <- " + c.mChosen);
        mManager.mLoads.clear();
        mRequests.clear();
        mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, c.mExpected);
        ClickLocate(0);
        mDone(fs::path(c.mChosen));
        EXPECT_EQ(mManager.mLoads, std::vector<std::string>{c.mChosen + " -> 1 checked"});
        EXPECT_TRUE(mPopup->GetEntries().empty());
    }
    // Nothing was written but the source.
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            written.push_back(entry.path());
    EXPECT_EQ(written, std::vector<fs::path>{source});
    EXPECT_FALSE(fs::exists(root / "Samples"));
}

TEST_F(SampleMissingPopupTest, ADialogAnsweredAfterThePopupWentDoesNothing)
{
    mPopup->SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/s/A.wav");
    ClickLocate(0);
    auto done = mDone;
    mEditor.UnregisterChild(mPopup->getName().toStdString());
    delete mPopup;
    mPopup = new SampleMissingPopup("SampleMissingPopup", Attributes());
    done(fs::path("/s/B.wav"));
    EXPECT_TRUE(mManager.mLoads.empty());
}

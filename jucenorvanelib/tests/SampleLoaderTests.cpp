#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "MessagePopupTestSupport.h"
#include "PresetTestSupport.h"
#include "SamplesManagerTestSupport.h"
#include "SampleFileTestSupport.h"

#include "dialogs/MessagePopup.h"
#include "actions/SamplesManagerLife.h"
#include "widgets/SampleLoader.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using PresetTests::TemporaryFolder;
using samplestest::FakeSamplesManager;

// The slot of a loader, called as a connected signal would call it.
void CallSlot(SampleLoader& ioLoader, const std::string& inName, const std::string& inPath)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioLoader.GetSlot(inName, entry)) << inName;
    if (entry.mType == DUI::e_void_void)
        boost::any_cast<std::function<void()>>(entry.mValue)();
    else
        boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)(inPath);
}

class SampleLoaderTest : public ::testing::Test
{
protected:
    SampleLoaderTest() : mRoot("root"), mBuilder(&mRoot, 0)
    {
        mRoot.setBounds(0, 0, 800, 500);
        // The short-name parameter holds 12 bytes.
        mParameter.mData = true;
        mParameter.mBytes.assign(12, 'x');
    }

    void AddPopup()
    {
        mPopup = popuptest::AddMessagePopup(mRoot);
        mPopup->setVisible(false);
    }

    // A loader bound to parameter 1 (and 2 for the short name with inShortName), built as the GUI
    // builder builds it.
    SampleLoader& Make(const std::string& inAttributes, bool inShortName = false)
    {
        uitest::XmlFragment xml("<sampleloader param=\"p1\" text=\"LOAD\" " + inAttributes + ">" +
                                (inShortName ? "<multiple_params param=\"p2\" title=\"sample-short-name\"/>" : "") +
                                "</sampleloader>");
        mLoader = SampleLoader::Create(xml.Node(), "loader", &mGenerator, mManager.get(), mContext);
        mLoader->setBounds(10, 10, 80, 30);
        mRoot.RegisterChild(mLoader);
        mLoader->UpdateAfterChildrenLoading();
        mLoader->InitAfterAllGUILoaded(&mBuilder);
        ConnectSignals();
        return *mLoader;
    }

    void ConnectSignals()
    {
        DUI::SignalSlotEntry entry;
        for (const char* name : {"SampleNameLoaded", "SampleNameLoadedNoExt"})
        {
            ASSERT_TRUE(mLoader->GetSignal(name, entry));
            boost::any_cast<DUI::SignalString*>(entry.mValue)->connect(
                [this, name](const std::string& inText) { mSignals.push_back(std::string(name) + " " + inText); });
        }
        ASSERT_TRUE(mLoader->GetSignal("SampleLoaded", entry));
        boost::any_cast<DUI::SignalVoid*>(entry.mValue)->connect([this] { mSignals.push_back("SampleLoaded"); });
    }

    // A mono WAV of that many milliseconds at 1 kHz.
    std::string Wav(const std::string& inName, int64_t inMilliseconds)
    {
        const std::string path = mFolder.Path() + "/" + inName;
        SampleFileTests::WriteSilentWav(path, 1, 1000, inMilliseconds);
        return path;
    }

    std::string PopupText() const
    {
        return mPopup && mPopup->isVisible() ? mPopup->GetTitle()->GetText() + ": " + mPopup->GetMessage()->GetText()
                                             : std::string("hidden");
    }

    // Dropped as the GUI drops a widget.
    void Drop() { std::unique_ptr<DUI::SmartComponent>(mRoot.UnregisterChild("loader")); }

    // What the widgets use outlives the tree.
    TemporaryFolder mFolder;
    std::unique_ptr<FakeSamplesManager> mManager = std::make_unique<FakeSamplesManager>();
    controltest::Generator mGenerator;
    controltest::Parameter& mParameter = mGenerator.mParameter;
    DUI::UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
    DUI::SmartComponent mRoot;
    factorytest::TestBuilder mBuilder;
    MessagePopup* mPopup = nullptr;
    SampleLoader* mLoader = nullptr;
    std::vector<std::string> mSignals;
};

// A tested load refuses a file outside the limits with the popup's exact text, and loads one inside.
TEST_F(SampleLoaderTest, DurationLimitsRefuseWithTheirMessage)
{
    struct Case
    {
        const char* mAttributes;
        int64_t mMilliseconds;
        const char* mPopup; // null: the file loads
    };
    const Case cases[] = {
        {"min-duration=\"1500\"", 1000, "Error: Sample is shorter than 1.5 seconds "},
        {"min-duration=\"1000\"", 500, "Error: Sample is shorter than 1 seconds "},
        {"min-duration=\"250\" max-duration=\"2000\"", 249, "Error: Sample is shorter than 0.25 seconds "},
        {"max-duration=\"2500\"", 3000, "Error: Sample is longer than 2 seconds "},
        {"min-duration=\"1000\" max-duration=\"2000\"", 2001, "Error: Sample is longer than 2 seconds "},
        {"min-duration=\"1500\" max-duration=\"2500\"", 1500, nullptr},
        {"min-duration=\"1500\" max-duration=\"2500\"", 2500, nullptr},
        {"max-duration=\"many\"", 1, "Error: Sample is longer than 0 seconds "}, // not a number: 0
        {"", 60000, nullptr},
    };
    AddPopup();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mAttributes) + " / " + std::to_string(c.mMilliseconds) + " ms");
        mManager->mLoads.clear();
        mPopup->setVisible(false);
        SampleLoader& loader = Make(c.mAttributes);
        const std::string path = Wav("s" + std::to_string(c.mMilliseconds) + ".wav", c.mMilliseconds);
        EXPECT_EQ(loader.TryLoadSample(path), c.mPopup == nullptr);
        if (c.mPopup)
        {
            EXPECT_EQ(PopupText(), c.mPopup);
            EXPECT_TRUE(mManager->mLoads.empty());
        }
        else
        {
            EXPECT_EQ(PopupText(), "hidden");
            EXPECT_EQ(mManager->mLoads, std::vector<std::string>{path + " -> 1 checked"});
        }
        Drop();
    }
}

// A file that does not open, is empty or has no rate shows the open error and loads nothing; so does
// an empty path, even right after a file that passed.
TEST_F(SampleLoaderTest, WhatDoesNotOpenShowsTheOpenErrorAndLoadsNothing)
{
    AddPopup();
    SampleLoader& loader = Make("min-duration=\"10\"");
    const std::string text = mFolder.Path() + "/notes.wav";
    std::ofstream(text) << "not a sound file";
    const std::string rateZero = mFolder.Path() + "/rate0.wav";
    SampleFileTests::WriteRawWav(rateZero, 1, 0, 200, 200);
    const std::string good = Wav("good.wav", 100);

    for (const std::string& path : {text, rateZero, Wav("empty.wav", 0), mFolder.Path() + "/missing.wav",
                                    std::string()})
    {
        SCOPED_TRACE(path);
        // The file tested before passed, so its stream information is a valid one.
        ASSERT_TRUE(loader.TryLoadSample(good));
        mManager->mLoads.clear();
        mPopup->setVisible(false);

        CallSlot(loader, "FileSelectedChecked", path);
        EXPECT_EQ(PopupText().rfind("Error: An error happened while opening the sample. ", 0), 0u) << PopupText();
        EXPECT_TRUE(mManager->mLoads.empty());
    }
}

// With the popup off, a refused file is only logged: no popup is needed, nothing loads.
TEST_F(SampleLoaderTest, WithThePopupOffARefusalNeedsNoPopup)
{
    SampleLoader& loader = Make("show-message-popup=\"0\" min-duration=\"1000\"");
    EXPECT_EQ(loader.GetPopup(), nullptr);
    for (const std::string& path : {Wav("short.wav", 10), mFolder.Path() + "/missing.wav", std::string()})
    {
        EXPECT_FALSE(loader.TryLoadSample(path)) << path;
        CallSlot(loader, "FileSelectedChecked", path);
    }
    EXPECT_TRUE(mManager->mLoads.empty());
}

// The build refuses a loader without the slot's samples manager, and one that wants the popup
// when the GUI has none.
TEST_F(SampleLoaderTest, BuildNeedsTheManagerAndThePopupItUses)
{
    // The context of a build for a slot without one.
    uitest::XmlFragment xml("<sampleloader param=\"p1\"/>");
    EXPECT_EQ(controltest::ErrorOf([&] { delete SampleLoader::Create(xml.Node(), "loader", &mGenerator, mContext); }),
              "[SAMPLE LOADER] Unable to find samples manager");
    EXPECT_EQ(controltest::ErrorOf([&] { Make(""); }), "Mandatory component MessagePopup not found");
}

// "FileSelected" loads without a test, "FileDeleted" loads an empty path; every load reports the
// names and ends with "SampleLoaded".
TEST_F(SampleLoaderTest, SlotsLoadWithoutTestAndSignalTheNames)
{
    AddPopup();
    SampleLoader& loader = Make("min-duration=\"5000\"");
    CallSlot(loader, "FileSelected", "C:\\Samples\\Kick 01.wav");
    CallSlot(loader, "FileDeleted", "");
    EXPECT_EQ(mManager->mLoads, (std::vector<std::string>{"C:\\Samples\\Kick 01.wav -> 1 checked", " -> 1 checked"}));
    EXPECT_EQ(mSignals, (std::vector<std::string>{"SampleNameLoaded Kick 01.wav", "SampleNameLoadedNoExt Kick 01",
                                                  "SampleLoaded", "SampleNameLoaded ", "SampleNameLoadedNoExt ",
                                                  "SampleLoaded"}));
    EXPECT_EQ(loader.GetErrorText(), "");
    EXPECT_EQ(PopupText(), "hidden");
}

// A failed load still signals, leaves the short name alone and shows "Error"; a good one writes the
// short name into the whole data parameter, zero padded, without notification.
TEST_F(SampleLoaderTest, LoadResultsAndTheShortName)
{
    AddPopup();
    SampleLoader& loader = Make("", true);
    ASSERT_EQ(loader.GetRoleParamId(SampleLoader::kRoleSampleShortName), 2);

    mManager->mLoadCode = ISamplesManager::kSampleNoFile;
    EXPECT_FALSE(loader.TryLoadSample(Wav("Kick 01.wav", 100)));
    EXPECT_EQ(mSignals, (std::vector<std::string>{"SampleNameLoaded Kick 01.wav", "SampleNameLoadedNoExt Kick 01",
                                                  "SampleLoaded"}));
    EXPECT_TRUE(mParameter.mJournal.empty());
    EXPECT_EQ(loader.GetErrorText(), "Error");

    mManager->mLoadCode = ISamplesManager::kSampleOk;
    EXPECT_TRUE(loader.TryLoadSample(Wav("Snare.Long.wav", 100)));
    EXPECT_EQ(loader.GetErrorText(), "");
    EXPECT_EQ(mParameter.mJournal, std::vector<std::string>{"data 12 bytes"});
    EXPECT_EQ(std::string(mParameter.mBytes.begin(), mParameter.mBytes.end()), std::string("Snare.Long\0\0", 12));

    // A name longer than the parameter is cut.
    CallSlot(loader, "FileSelected", "/x/A rather long sample name.wav");
    EXPECT_EQ(std::string(mParameter.mBytes.begin(), mParameter.mBytes.end()), "A rather lon");
}

// The manager's report on the sample parameter sets the state and the short name whatever the
// code; reports on other parameters are not the loader's.
TEST_F(SampleLoaderTest, TheManagersReportsOnTheSampleParameter)
{
    AddPopup();
    SampleLoader& loader = Make("", true);
    ASSERT_EQ(mManager->mListeners.count(&loader), 1u);

    loader.SampleStatusChanged(7, ISamplesManager::kSampleNoFile, "/a/Other.wav");
    EXPECT_EQ(loader.GetErrorText(), "");
    EXPECT_TRUE(mParameter.mJournal.empty());

    loader.SampleStatusChanged(1, ISamplesManager::kSampleNoFile, "/a/Gone.wav");
    EXPECT_EQ(loader.GetErrorText(), "Error");
    EXPECT_EQ(std::string(mParameter.mBytes.begin(), mParameter.mBytes.begin() + 5), std::string("Gone\0", 5));
    loader.SampleStatusChanged(1, ISamplesManager::kSampleEmptyPath, "");
    EXPECT_EQ(loader.GetErrorText(), "");
}

// After its children are built, the loader shows the state of the sample the manager holds.
TEST_F(SampleLoaderTest, ShowsTheStateOfTheCurrentSample)
{
    AddPopup();
    mManager->mCurrent.SetPath("/samples/Missing.wav");
    mManager->mResolveCode = ISamplesManager::kSampleNoFile;
    EXPECT_EQ(Make("").GetErrorText(), "Error");
    Drop();
    mManager->mCurrent.SetPath("");
    EXPECT_EQ(Make("").GetErrorText(), "");
    Drop();
    // A sample the file system refuses to look at shows as missing; the editor is built.
    mManager->mCurrent.SetPath("/home/other/Missing.wav");
    mManager->mResolveThrows = true;
    EXPECT_EQ(Make("").GetErrorText(), "Error");
}

// The loader leaves the manager's listeners when it goes, and does not touch a manager gone first.
TEST_F(SampleLoaderTest, LeavesTheManagerItJoined)
{
    AddPopup();
    Make("");
    Drop();
    EXPECT_TRUE(mManager->mListeners.empty());
    Make("");
    mManager.reset();
    Drop();
}

TEST(SampleLoaderNames, ShortNamesAndResultTexts)
{
    const std::pair<const char*, const char*> names[] = {
        {"C:/Samples/Kick 01.wav", "Kick 01"}, {"C:\\Samples\\", "Samples"},  {"/a/b.dir/Snare", "Snare"},
        {"/a/b/Take.2.aiff", "Take.2"},        {"Hat.wav//", "Hat"},          {"", ""},
        {"C:\\a.b\\noext", "noext"},
    };
    for (const auto& [path, name] : names)
        EXPECT_EQ(GetSampleShortName(path), name) << path;
    EXPECT_STREQ(GetSampleResultText(0), "Success");
    EXPECT_STREQ(GetSampleResultText(6), "File not found on filesystem");
    EXPECT_STREQ(GetSampleResultText(10), "Path to sample file is too long");
    EXPECT_STREQ(GetSampleResultText(11), "");
    EXPECT_STREQ(GetSampleResultText(-1), "");
}

} // namespace

// The velocity-profile panel in a slot GUI of the first-generation instrument: its children are
// required at build; the profile files (save then load, refused names, overwriting asks, a failed
// write keeps the old file, short and long profiles refused at load); the menu (items, current
// profile, Save As, the delete mark deleting only that user file).
#include "FactoryTestSupport.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/legacy/BrowsableVelocityEditor.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace ui = Norvane::JuceNorvaneLib;
using ui::BrowsableVelocityEditor;
using ui::VelocityProfiles;

// Makes a curve editor element in which every parameter row is bound to "p1", so all the curve's
// writes end in one parameter. inPairs sets how many points the curve can take: with 4, a profile
// of five points is refused at load.
std::string CurveXml(const std::string& inName, int inPairs)
{
    std::string text = "<velocitycurveeditor title=\"" + inName + "\" x=\"0\" y=\"20\" w=\"240\" h=\"140\">";
    // For 4 pairs this gives 129 + 8 = 137 rows.
    for (int i = 0; i < 129 + 2 * inPairs; ++i)
        text += "<multiple_params param=\"p1\"/>";
    return text + "</velocitycurveeditor>";
}

// The children go in as raw XML, so a test can leave one out, rename it or give it another class.
std::string PanelGui(const std::string& inChildren)
{
    return "<rootnode><components><browsablevelocityeditor title=\"Velocity\" x=\"0\" y=\"0\" w=\"240\" h=\"160\" "
           "browser-text-color=\"0xff204060\" browser-hover-color=\"0x80608090\">" +
           inChildren + "</browsablevelocityeditor></components></rootnode>";
}

const std::string kButton = R"(<button title="Velocity List Button" x="0" y="0" w="100" h="20"/>)";

// Points read back from pixel corners: within a pixel of the 200 x 100 area.
void ExpectPoints(const std::vector<std::pair<float, float>>& inActual,
                  const std::vector<std::pair<float, float>>& inExpected)
{
    // Stops before the loop could index past the shorter list. It leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(inActual.size(), inExpected.size());
    for (size_t i = 0; i < inActual.size(); ++i)
    {
        // The tolerance is just over 1/100, one pixel of the height. Across the width a pixel is
        // 1/200, so two of them pass.
        EXPECT_NEAR(inActual[i].first, inExpected[i].first, 0.011) << i;
        EXPECT_NEAR(inActual[i].second, inExpected[i].second, 0.011) << i;
    }
}

// Reads the bytes unchanged so that two versions of a file can be compared exactly. A file that
// can't be opened gives an empty string, not a failure.
std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, because the panel's constructor creates only the factory folder.
// The stream is a temporary that is closed at the end of its statement, so the text is on disk
// before the panel scans.
void WriteFile(const fs::path& inPath, const std::string& inText)
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath, std::ios::binary) << inText;
}

// Coordinates are passed as text, so a case can put in words such as "zero" or "nan" that no float
// argument could carry.
std::string Profile(const std::vector<std::pair<const char*, const char*>>& inPoints)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootnode>";
    for (const auto& [x, y] : inPoints)
        text += std::string("<velocity-curve-point x=\"") + x + "\" y=\"" + y + "\"/>";
    return text + "</rootnode>";
}

// A panel built by the slot builder of the first-generation instrument, its profiles in a
// temporary factory folder and user folder; the menu, the name prompt and the question recorded.
struct Panel
{
    // Builds the whole panel, or returns early with the profiles and callbacks unset when the
    // build fails. A test therefore has to check mBuilt before it uses the other members.
    explicit Panel(const std::string& inGui = PanelGui(CurveXml("Velocity Editor", 4) + kButton))
    {
        uitest::EnsureJuceGui();
        std::string pattern = (fs::temp_directory_path() / "velprofiles-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a writable string, and the path
        // is taken from it only afterwards.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        mFactory = mFolder / "bundle" / "resources" / "vel_profiles" / "Factory";
        mUser = mFolder / "user" / "resources" / "vel_profiles" / "User";
        // The user folder is deliberately not made here: the first save into it has to work
        // without one.
        fs::create_directories(mFactory);
        const std::string path = (mFolder / "Brisquel_gui.xml").string();
        std::ofstream(path) << inGui;
        mRoot.setBounds(0, 0, 400, 400);
        mBuilder = std::make_unique<factorytest::TestBuilder>(&mRoot, 1);
        mBuilt = mBuilder->BuildUI(path, "Brisquel", false);
        mPanel = dynamic_cast<BrowsableVelocityEditor*>(mBuilder->FindComponent("Velocity"));
        if (!mBuilt || mPanel == nullptr)
            return;
        mPanel->SetProfiles(VelocityProfiles(mFactory.string(), mUser.string()));
        // Records the menu instead of showing it. The result function is kept until the test calls
        // Choose, so the test decides when and how the menu closes. The callbacks capture this
        // object's address, so a Panel must not be copied or moved.
        mPanel->SetMenuLauncher([this](const juce::PopupMenu&, const juce::PopupMenu::Options& inOptions,
                                       std::function<void(int)> inDone) {
            ++mMenusShown;
            mTarget = inOptions.getTargetComponent();
            mDone = std::move(inDone);
        });
        mPanel->SetNamePrompt([this](const std::string& inInitial, std::function<void(const std::string&)> inAnswer) {
            mPromptInitial = inInitial;
            mAnswerName = std::move(inAnswer);
        });
        mPanel->SetConfirmation([this](const std::string& inQuestion, std::function<void(bool)> inAnswer) {
            mQuestion = inQuestion;
            mAnswerQuestion = std::move(inAnswer);
        });
    }
    ~Panel()
    {
        // The built components go before the files they were using. The removal takes an error
        // code because an exception leaving a destructor would end the process.
        mBuilder.reset();
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    ui::DeprecatedVelocityCurveEditor& Curve() const { return *mPanel->GetCurveEditor(); }
    void ClickList() { mPanel->onSmartComponentClicked(mPanel->GetListButton(), uitest::EventAt(*mPanel, 1, 1)); }
    // The item of that id: its name, user flag and current flag.
    std::string Items() const
    {
        std::string text;
        // Writes the items in menu order, each followed by a space: "Soft Soft(u)* " is a factory
        // profile and then a user profile of the same name, which is the current one. A menu must
        // have been opened before.
        for (const auto& item : mPanel->GetOpenMenu()->GetItems())
            text += item->getName().toStdString() + (item->IsUser() ? "(u)" : "") + (item->IsCurrent() ? "*" : "") + " ";
        return text;
    }
    // Ends the open menu with the id of an item, or with 0 for a menu closed without a choice.
    void Choose(int inId)
    {
        // The function is taken out and the member cleared before the call, because deleting a
        // profile opens the menu again during it. Clearing afterwards would throw away the new
        // menu's function.
        auto done = std::move(mDone);
        mDone = nullptr;
        ASSERT_TRUE(done);
        done(inId);
    }
    // A press on the delete mark of item inId, then the menu's result.
    void PressDeleteMark(int inId)
    {
        ui::VelocityCurvePopupItem* item = mPanel->GetOpenMenu()->GetItem(inId);
        ASSERT_NE(item, nullptr);
        // The menu is never shown, so nothing has laid the item out. At a width of 200 the press
        // at x = 195 falls on the mark near the right edge, while one at 150 misses it.
        item->setSize(200, 52);
        item->mouseDown(uitest::EventAt(*item, 195.0f, 20.0f, juce::ModifierKeys::leftButtonModifier));
        // The press alone deletes nothing; the panel acts when the menu's result arrives, as it
        // would when the button is released.
        Choose(inId);
    }

    fs::path mFolder, mFactory, mUser;
    // Declared before the builder, which is given its address, so that it is destroyed after it.
    ui::DeclarativeUI::SmartComponent mRoot{"root"};
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    bool mBuilt = false;
    // Stays null when the title isn't found or belongs to a component of another class.
    BrowsableVelocityEditor* mPanel = nullptr;
    int mMenusShown = 0;
    juce::Component* mTarget = nullptr;
    std::function<void(int)> mDone;
    std::string mPromptInitial;
    std::function<void(const std::string&)> mAnswerName;
    // Never cleared, so an empty text proves that no question has been asked since the panel was
    // made.
    std::string mQuestion;
    std::function<void(bool)> mAnswerQuestion;
};

TEST(BrowsableVelocity, TheSlotBuildNeedsTheCurveEditorAndTheListButton)
{
    struct Case
    {
        std::string mChildren;
        const char* mError; // null: built
    };
    // A child counts only if both its title and its class are right: some cases leave it out, one
    // misspells the title, and others give the right title to a smart component or a label. The
    // error has to quote the title that was wanted.
    const Case cases[] = {
        {CurveXml("Velocity Editor", 4) + kButton, nullptr},
        {kButton, "\"Velocity Editor\""},
        {CurveXml("Velocity Curve", 4) + kButton, "\"Velocity Editor\""},
        {R"(<smartcomponent title="Velocity Editor" x="0" y="0" w="10" h="10"/>)" + kButton, "\"Velocity Editor\""},
        {CurveXml("Velocity Editor", 4), "\"Velocity List Button\""},
        {CurveXml("Velocity Editor", 4) + R"(<label title="Velocity List Button" x="0" y="0" w="9" h="9"/>)",
         "\"Velocity List Button\""},
    };
    for (const Case& c : cases)
    {
        Panel panel(PanelGui(c.mChildren));
        if (c.mError == nullptr)
        {
            ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
            ASSERT_NE(panel.mPanel, nullptr);
            EXPECT_NE(panel.mPanel->GetCurveEditor(), nullptr);
            EXPECT_EQ(panel.mPanel->GetCurrentProfileIndex(), -1);
            // With no current profile the name is the single byte 0xFF, which no valid UTF-8 name
            // can contain.
            EXPECT_EQ(panel.mPanel->GetCurrentProfileName(), std::string(1, '\xFF'));
            EXPECT_EQ(panel.mPanel->GetHighlightedTextColour().getARGB(), 0xff204060u);
            EXPECT_EQ(panel.mPanel->GetBrowserHoverColour().getARGB(), 0x80608090u);
            continue;
        }
        EXPECT_FALSE(panel.mBuilt) << c.mChildren;
        EXPECT_NE(panel.mBuilder->GetLastError().find(c.mError), std::string::npos) << panel.mBuilder->GetLastError();
    }
}

TEST(VelocityProfiles, SavedPointsLoadBackIdenticalAndBadNamesWriteNothing)
{
    Panel panel;
    ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
    ui::DeprecatedVelocityCurveEditor& curve = panel.Curve();
    // These fractions are exact both in binary and in six decimals, so they pass through the
    // file's text without rounding and can be compared for equality later.
    curve.AddPoint(0.25f, 0.5f);
    curve.AddPoint(0.75f, 0.125f);
    curve.UpdateCurve();
    const auto saved = curve.GetPoints();
    ASSERT_TRUE(panel.mPanel->SaveVelocityCurveFile("Mine"));
    EXPECT_NE(ReadFile(panel.mUser / "Mine.vel").find("<velocity-curve-point x=\"0.250000\" y=\"0.500000\"/>"),
              std::string::npos);
    // Empties the curve of the saved points, so the comparison below can't succeed unless the load
    // really restores them.
    curve.ResetPoints();
    panel.mPanel->RescanProfiles();
    ASSERT_EQ(panel.mPanel->GetProfileList().size(), 1u);
    ASSERT_TRUE(panel.mPanel->LoadProfile(0));
    EXPECT_EQ(curve.GetPoints(), saved);
    // The load reaches the parameters (here all one stub, whose last write is the top point's y).
    EXPECT_FLOAT_EQ(curve.GetParameterController(1)->GetValue(), saved.back().second);
    EXPECT_FALSE(curve.IsModified());
    EXPECT_EQ(panel.mPanel->GetCurrentProfileName(), "Mine");

    for (const std::string& name :
         std::vector<std::string>{"../../evil", "", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)})
    {
        EXPECT_FALSE(panel.mPanel->SaveVelocityCurveFile(name)) << name;
        // SaveAs gives no result to check here, so the refusal shows in two ways: no question is
        // asked, and no extra file turns up in the search below.
        panel.mPanel->SaveAs(name);
        EXPECT_TRUE(panel.mQuestion.empty());
    }
    // The search covers the whole temporary tree, not just the user folder. "../../evil" would
    // land two levels above that folder, which is still inside the tree.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(panel.mFolder))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Brisquel_gui.xml", "Mine.vel"}));
}

TEST(VelocityProfiles, OverwritingAsksAndAFailedWriteKeepsTheOldFile)
{
    Panel panel;
    ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
    ASSERT_TRUE(panel.mPanel->SaveVelocityCurveFile("Mine"));
    const std::string old = ReadFile(panel.mUser / "Mine.vel");
    // Changes the curve so that a replaced file differs from the old one.
    panel.Curve().AddPoint(0.5f, 0.5f);

    // Saving onto an existing profile asks; "no" keeps it, "yes" replaces it.
    panel.mPanel->SaveAs("Mine");
    EXPECT_NE(panel.mQuestion.find("Mine"), std::string::npos);
    ASSERT_TRUE(panel.mAnswerQuestion);
    panel.mAnswerQuestion(false);
    EXPECT_EQ(ReadFile(panel.mUser / "Mine.vel"), old);
    // The same answer function is called a second time, now with yes, instead of going through
    // another SaveAs.
    panel.mAnswerQuestion(true);
    const std::string replaced = ReadFile(panel.mUser / "Mine.vel");
    EXPECT_NE(replaced, old);

    // A write that fails part way (the file-size limit binds every user) leaves the file as it was.
    panel.Curve().AddPoint(0.25f, 0.75f);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and that is the case under test.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights. 64
    // bytes is less than even a short profile needs.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process: a
    // failed assertion here could leave it in force and cut short the test's own output.
    const bool written = panel.mPanel->SaveVelocityCurveFile("Mine");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    // The file is identical to the earlier version, so the save can't have written over it
    // directly.
    EXPECT_EQ(ReadFile(panel.mUser / "Mine.vel"), replaced);
    for (const auto& entry : fs::directory_iterator(panel.mUser))
        EXPECT_EQ(entry.path().filename(), "Mine.vel") << "a temporary file was left";
}

TEST(VelocityProfiles, ProfilesThatCannotMakeACurveAreRefusedAtLoad)
{
    struct Case
    {
        std::string mText;
        bool mLogged;   // logged and the current profile cleared
    };
    // All but one of these are logged and clear the current profile. The point without a y
    // attribute is refused silently and leaves the current profile as it was.
    const Case cases[] = {
        {Profile({{"0.5", "0.5"}}), true},
        {Profile({}), true},
        {Profile({{"0", "0"}, {"0.2", "0.2"}, {"0.4", "0.4"}, {"0.6", "0.6"}, {"1", "1"}}), true}, // 5 > 4 points
        {Profile({{"zero", "0"}, {"1", "1"}}), true},
        {Profile({{"nan", "0"}, {"1", "1"}}), true},
        {Profile({{"0", "0"}, {"1", "NAN"}}), true},
        {Profile({{"0", "-inf"}, {"1", "1"}}), true},
        {Profile({{"0", "0"}, {"infinity", "1"}}), true},
        {"<rootnode><velocity-curve-point x=\"0\"/><velocity-curve-point x=\"1\" y=\"1\"/></rootnode>", false},
        {"<other/>", true},
    };
    for (const Case& c : cases)
    {
        Panel panel;
        ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
        WriteFile(panel.mFactory / "Good.vel", Profile({{"0", "0.25"}, {"2", "-1"}}));
        // "Bad" sorts before "Good", so the broken profile has index 0 and the good one index 1.
        WriteFile(panel.mFactory / "Bad.vel", c.mText);
        panel.mPanel->RescanProfiles();
        ASSERT_EQ(panel.mPanel->GetProfileList().size(), 2u);
        ASSERT_EQ(panel.mPanel->GetProfileList()[1].mName, "Good");
        // Values outside 0..1 are clamped: y = 0.25 is a quarter of the way up.
        ASSERT_TRUE(panel.mPanel->LoadProfile(1));
        // The good curve is loaded first so that the refused load has something to spoil; the
        // points must be the same afterwards.
        const auto good = panel.Curve().GetPoints();
        EXPECT_EQ(good, (std::vector<std::pair<float, float>>{{0.0f, 0.25f}, {1.0f, 0.0f}}));
        // Capturing starts after the good load, so a message found here comes from the refused
        // one.
        LogCapture log("description 0\n");
        EXPECT_FALSE(panel.mPanel->LoadProfile(0)) << c.mText;
        EXPECT_EQ(panel.Curve().GetPoints(), good) << c.mText;
        EXPECT_EQ(HasMessage(log, "[XML] Error on parse midi config file"), c.mLogged) << c.mText;
        EXPECT_EQ(panel.mPanel->GetCurrentProfileIndex(), c.mLogged ? -1 : 1) << c.mText;
    }
}

TEST(BrowsableVelocity, TheMenuListsFactoryThenUserProfilesAndMarksTheCurrentOneUntilAPointIsAdded)
{
    Panel panel;
    ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
    WriteFile(panel.mFactory / "Soft.vel", Profile({{"0", "0"}, {"1", "0.5"}}));
    WriteFile(panel.mFactory / "Hard.vel", Profile({{"0", "0.5"}, {"1", "1"}}));
    // Files without the .vel extension must not appear in the menu.
    WriteFile(panel.mFactory / "Notes.txt", "not a profile");
    // Shares its name with a factory profile but holds other points, so the curve shows which of
    // the two was loaded.
    WriteFile(panel.mUser / "Soft.vel", Profile({{"0", "0.1"}, {"1", "0.9"}}));

    panel.ClickList();
    ASSERT_EQ(panel.mMenusShown, 1);
    EXPECT_EQ(panel.mTarget, panel.mPanel->GetListButton());
    // Names are sorted within each group: "Hard" comes first although it was written after "Soft".
    EXPECT_EQ(panel.Items(), "Hard Soft Soft(u) ");
    // Item ids start at 1, so three profiles take 1 to 3 and "Save As" gets the next one.
    EXPECT_EQ(panel.mPanel->GetOpenMenu()->GetSaveAsId(), 4);
    panel.Choose(3);
    ExpectPoints(panel.Curve().GetPoints(), {{0.0f, 0.1f}, {1.0f, 0.9f}});
    // Menu id 3 is index 2 in the profile list.
    EXPECT_EQ(panel.mPanel->GetCurrentProfileIndex(), 2);

    panel.ClickList();
    EXPECT_EQ(panel.Items(), "Hard Soft Soft(u)* ");
    panel.Choose(0); // dismissed
    // A press in the middle of the 240 x 140 editor adds a point. The curve then no longer matches
    // the profile, so the menu that opens next has no current mark.
    panel.Curve().mouseDown(uitest::EventAt(panel.Curve(), 120.0f, 70.0f, juce::ModifierKeys::leftButtonModifier));
    panel.ClickList();
    EXPECT_EQ(panel.Items(), "Hard Soft Soft(u) ");

    // "Save As" asks for a name, starting from the profile last loaded.
    panel.Choose(4);
    EXPECT_EQ(panel.mPromptInitial, "Soft");
    ASSERT_TRUE(panel.mAnswerName);
    panel.mAnswerName("Hard");
    // The save goes to the user folder even when the name belongs to a factory profile, so both
    // can exist side by side.
    EXPECT_TRUE(fs::exists(panel.mUser / "Hard.vel"));
    EXPECT_TRUE(panel.mQuestion.empty()); // a factory profile of that name is not replaced: no question
}

TEST(BrowsableVelocity, TheDeleteMarkDeletesOnlyThatUserFileAndReopensTheMenu)
{
    Panel panel;
    ASSERT_TRUE(panel.mBuilt) << panel.mBuilder->GetLastError();
    // All the profiles hold the same points, so this test tells them apart by file and by name,
    // not by the curve.
    const std::string curve = Profile({{"0", "0"}, {"1", "1"}});
    WriteFile(panel.mFactory / "Soft.vel", curve);
    WriteFile(panel.mUser / "Soft.vel", curve);
    WriteFile(panel.mUser / "Warm.vel", curve);
    // A file of the same name that the resources search could find elsewhere.
    WriteFile(panel.mFolder / "elsewhere" / "resources" / "vel_profiles" / "User" / "Soft.vel", curve);
    Norvane::Resources::GetInstance()->AddNewResourcesPath((panel.mFolder / "elsewhere").string() + "/");

    panel.ClickList();
    EXPECT_EQ(panel.Items(), "Soft Soft(u) Warm(u) ");
    // The mark of a factory item chooses it; nothing is deleted.
    panel.PressDeleteMark(1);
    // The count stays at 1: choosing a factory item through its mark doesn't open the menu again.
    EXPECT_EQ(panel.mMenusShown, 1);
    EXPECT_EQ(panel.mPanel->GetCurrentProfileIndex(), 0);

    panel.ClickList();
    panel.PressDeleteMark(2);
    // One menu for each of the two clicks, and a third opened by the deletion.
    EXPECT_EQ(panel.mMenusShown, 3) << "the menu opens again";
    EXPECT_EQ(panel.Items(), "Soft* Warm(u) "); // the factory profile loaded above stays current
    // The ids are given out anew for the two profiles that remain, so "Save As" moves from 4 to 3.
    EXPECT_EQ(panel.mPanel->GetOpenMenu()->GetSaveAsId(), 3);
    EXPECT_FALSE(fs::exists(panel.mUser / "Soft.vel"));
    EXPECT_TRUE(fs::exists(panel.mUser / "Warm.vel"));
    EXPECT_TRUE(fs::exists(panel.mFactory / "Soft.vel"));
    EXPECT_TRUE(fs::exists(panel.mFolder / "elsewhere" / "resources" / "vel_profiles" / "User" / "Soft.vel"));
    // A press left of the mark chooses the user profile.
    ui::VelocityCurvePopupItem* warm = panel.mPanel->GetOpenMenu()->GetItem(2);
    warm->setSize(200, 52);
    warm->mouseDown(uitest::EventAt(*warm, 150.0f, 20.0f, juce::ModifierKeys::leftButtonModifier));
    panel.Choose(2);
    EXPECT_TRUE(fs::exists(panel.mUser / "Warm.vel"));
    EXPECT_EQ(panel.mPanel->GetCurrentProfileName(), "Warm");
    // Still 3, since an ordinary choice doesn't open the menu again.
    EXPECT_EQ(panel.mMenusShown, 3);

    // A press on one profile's mark released on another deletes neither: the other one loads.
    WriteFile(panel.mUser / "Zest.vel", curve);
    panel.ClickList();
    ASSERT_EQ(panel.Items(), "Soft Warm(u)* Zest(u) ");
    ui::VelocityCurvePopupItem* pressed = panel.mPanel->GetOpenMenu()->GetItem(2);
    pressed->setSize(200, 52);
    pressed->mouseDown(uitest::EventAt(*pressed, 195.0f, 20.0f, juce::ModifierKeys::leftButtonModifier));
    // The mark was pressed on item 2 but the menu returns 3. A deletion needs both to name the
    // same item, so this counts as a plain choice of "Zest".
    panel.Choose(3);
    EXPECT_TRUE(fs::exists(panel.mUser / "Warm.vel"));
    EXPECT_TRUE(fs::exists(panel.mUser / "Zest.vel"));
    EXPECT_EQ(panel.mPanel->GetCurrentProfileName(), "Zest");
}

} // namespace

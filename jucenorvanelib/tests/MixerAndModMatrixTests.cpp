// The mixer channel's consistency writes, spread over a timer, and the modulation matrix grid
// mapped onto the engine's amounts.
#include "BindingTestSupport.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/wiring/MixerChannel.h"
#include "GUIActions/wiring/ModMatrixManager.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class Params;

// A controller over one parameter: every write must sit inside an edit gesture on that parameter.
class Controller : public bindingtest::StubController
{
public:
    Controller(int32_t inId, Params& ioParams, DUI::IViewControlled* inOwner);
    ~Controller() override;
    float GetValue() override;
    float GetDefaultValue() override;
    int32_t GetNbDiscreteValues() override;
    int32_t GetDiscreteIndex() override;
    bool BeginEdit() override;
    bool EndEdit() override;
    void SetValue(float inValue, bool inNotify) override;

    Params& mParams;
    DUI::IViewControlled* mOwner;
    int mOpen = 0;
};

struct Param
{
    float mValue = 0.0f;
    float mDefault = 0.0f;
    int32_t mItems = 0;
};

// The parameters as the edit controller keeps them: a write reaches every other binding of the
// parameter, and the writer's own only when notified. The log holds "begin 3", "set 3 0.5",
// "end 3".
class Params : public DUI::IParameterControllerGenerator
{
public:
    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<Controller>(inId, *this, inOwner);
        mControllers.push_back(controller.get());
        return controller;
    }
    void SetControllerParamId(ui::IParameterController* inController, int32_t inId) override
    {
        static_cast<Controller*>(inController)->Retarget(inId);
    }
    // A change from the host, a preset or a widget of its own.
    void Change(int32_t inId, float inValue)
    {
        mValues[inId].mValue = inValue;
        Tell(inId, nullptr);
    }
    void Tell(int32_t inId, Controller* inWriter)
    {
        const std::vector<Controller*> controllers = mControllers;
        for (Controller* controller : controllers)
            if (controller != inWriter && controller->GetParamId() == inId && controller->mOwner)
                controller->mOwner->UpdateViewFromModel(inId);
    }
    // The "set" lines taken from the log, after checking that each sits alone in its own gesture.
    std::vector<std::string> TakeWrites()
    {
        std::vector<std::string> writes;
        for (std::size_t i = 0; i < mLog.size(); i += 3)
        {
            const std::string id = mLog[i].substr(mLog[i].find(' ') + 1);
            EXPECT_EQ(mLog[i], "begin " + id);
            EXPECT_TRUE(i + 2 < mLog.size() && mLog[i + 1].rfind("set " + id + " ", 0) == 0 &&
                        mLog[i + 2] == "end " + id)
                << "unbalanced gesture at " << mLog[i];
            if (i + 1 < mLog.size())
                writes.push_back(mLog[i + 1].substr(4));
        }
        mLog.clear();
        return writes;
    }
    float Value(int32_t inId) { return mValues[inId].mValue; }

    std::map<int32_t, Param> mValues;
    std::vector<Controller*> mControllers;
    std::vector<std::string> mLog;
};

Controller::Controller(int32_t inId, Params& ioParams, DUI::IViewControlled* inOwner)
    : StubController(inId), mParams(ioParams), mOwner(inOwner)
{
}
Controller::~Controller()
{
    EXPECT_EQ(mOpen, 0) << "gesture left open on " << mParamId;
    mParams.mControllers.erase(std::remove(mParams.mControllers.begin(), mParams.mControllers.end(), this),
                               mParams.mControllers.end());
}
float Controller::GetValue() { return mParams.mValues[mParamId].mValue; }
float Controller::GetDefaultValue() { return mParams.mValues[mParamId].mDefault; }
int32_t Controller::GetNbDiscreteValues() { return mParams.mValues[mParamId].mItems; }
int32_t Controller::GetDiscreteIndex()
{
    const Param& param = mParams.mValues[mParamId];
    if (param.mItems < 2)
        return 0;
    return std::clamp(static_cast<int32_t>(param.mValue * static_cast<float>(param.mItems - 1) + 0.5f), 0,
                      param.mItems - 1);
}
bool Controller::BeginEdit()
{
    ++mOpen;
    mParams.mLog.push_back("begin " + std::to_string(mParamId));
    return true;
}
bool Controller::EndEdit()
{
    --mOpen;
    mParams.mLog.push_back("end " + std::to_string(mParamId));
    return true;
}
void Controller::SetValue(float inValue, bool inNotify)
{
    EXPECT_GT(mOpen, 0) << "write of " << mParamId << " outside a gesture";
    char text[48];
    std::snprintf(text, sizeof(text), "set %d %g", mParamId, static_cast<double>(inValue));
    mParams.mLog.push_back(text);
    mParams.mValues[mParamId].mValue = inValue;
    mParams.Tell(mParamId, this);
    if (inNotify && mOwner)
        mOwner->UpdateViewFromModel(mParamId);
}

// ---- Mixer channel ---------------------------------------------------------------------------

// IsInit 0, ShowStereo 1; channel c: Show 10 + c, Level 20 + c (default 0.7), Pan 30 + c,
// Mute 40 + c, Solo 50 + c.
struct Mixer
{
    explicit Mixer(int inChannels = 4, int inPans = 4)
    {
        uitest::EnsureJuceGui();
        std::vector<int32_t> ids{0, 1};
        std::vector<std::string> titles{"IsInit", "ShowStereo"};
        const char* roles[] = {"Show", "Level", "Pan", "Mute", "Solo"};
        for (int role = 0; role < 5; ++role)
            for (int c = 0; c < (role == 2 ? inPans : inChannels); ++c)
            {
                ids.push_back(10 * (role + 1) + c);
                titles.emplace_back(roles[role]);
                mParams.mValues[10 * (role + 1) + c].mDefault = role == 1 ? 0.7f : 0.0f;
            }
        mMixer = std::make_unique<ui::MixerChannel>("mixer", &mParams, ids, titles);
    }
    // Every waiting write, one timer step at a time.
    void Drain()
    {
        for (int guard = 0; guard < 100 && mMixer->GetWaitingWrites() > 0; ++guard)
            mMixer->WriteNext();
    }

    Params mParams;
    std::unique_ptr<ui::MixerChannel> mMixer;
};

using Writes = std::vector<std::string>;

} // namespace

TEST(MixerChannel, ShowingAChannelResetsItAndMutesTheHiddenOnesOneWriteAtATime)
{
    Mixer m;
    m.mParams.Change(12, 1.0f);
    EXPECT_TRUE(m.mParams.mLog.empty()) << "inert before IsInit";
    m.mParams.Change(0, 1.0f);
    ASSERT_TRUE(m.mMixer->IsInitialised());

    m.mParams.Change(12, 1.0f); // show channel 2
    // The update returns after its first write: the rest waits for the timer.
    EXPECT_EQ(m.mParams.TakeWrites(), Writes{"1 0"});
    EXPECT_EQ(m.mMixer->GetWaitingWrites(), 7u);
    m.Drain();
    EXPECT_EQ(m.mParams.TakeWrites(), (Writes{"42 1", "52 0", "22 0.7", "32 0.5", "40 1", "41 1", "43 1"}));

    // Hiding it mutes every hidden channel while the stereo view is off.
    m.mParams.Change(12, 0.0f);
    m.Drain();
    EXPECT_EQ(m.mParams.TakeWrites(), (Writes{"40 1", "41 1", "42 1", "43 1"}));
    m.mParams.Change(1, 1.0f); // (stereo on: its own writes, taken below)
    m.Drain();
    m.mParams.TakeWrites();
    m.mParams.Change(12, 0.0f);
    m.Drain();
    EXPECT_TRUE(m.mParams.TakeWrites().empty()) << "hidden channels stay as they are in the stereo view";

    // IsInit back to 0: inert again.
    m.mParams.Change(0, 0.0f);
    m.mParams.Change(11, 1.0f);
    m.Drain();
    EXPECT_TRUE(m.mParams.TakeWrites().empty());
}

TEST(MixerChannel, TheStereoViewHidesEveryChannelAndPansThePairApart)
{
    Mixer m(3);
    m.mParams.Change(0, 1.0f);
    m.mParams.Change(1, 1.0f);
    m.Drain();
    EXPECT_EQ(m.mParams.TakeWrites(), (Writes{"10 0", "11 0", "12 0", "40 1", "41 1", "42 1", "50 0", "51 0", "52 0",
                                              "20 0.7", "21 0.7", "22 0.7", "30 0", "31 1"}));
    m.mParams.Change(1, 0.0f);
    m.Drain();
    EXPECT_EQ(m.mParams.TakeWrites(), (Writes{"40 1", "41 1", "42 1"}));
}

TEST(MixerChannel, AChannelMissingFromAListIsSkipped)
{
    // Three channels but one Pan: neither the stereo pair nor channel 2's pan exist.
    Mixer m(3, 1);
    m.mParams.Change(0, 1.0f);
    m.mParams.Change(1, 1.0f);
    m.Drain();
    const Writes stereo = m.mParams.TakeWrites();
    EXPECT_EQ(stereo.size(), 13u);
    EXPECT_EQ(stereo.back(), "30 0");
    m.mParams.Change(12, 1.0f);
    m.Drain();
    EXPECT_EQ(m.mParams.TakeWrites(), (Writes{"1 0", "42 1", "52 0", "22 0.7", "40 1", "41 1"}));
}

TEST(MixerChannel, AnOutsideChangeWinsOverAWaitingWrite)
{
    Mixer m;
    m.mParams.Change(0, 1.0f);
    m.mParams.Change(12, 1.0f);
    m.mParams.TakeWrites();
    // A preset sets the level while the update still waits to write it.
    m.mParams.Change(22, 0.2f);
    m.Drain();
    const Writes writes = m.mParams.TakeWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "22 0.7"), 0);
    EXPECT_FLOAT_EQ(m.mParams.Value(22), 0.2f);
    EXPECT_EQ(writes.size(), 6u);

    // IsInit reported 0 drops what still waits.
    m.mParams.Change(1, 1.0f);
    m.mParams.TakeWrites();
    ASSERT_GT(m.mMixer->GetWaitingWrites(), 0u);
    m.mParams.Change(0, 0.0f);
    EXPECT_EQ(m.mMixer->GetWaitingWrites(), 0u);
    m.mMixer->WriteNext();
    EXPECT_TRUE(m.mParams.TakeWrites().empty());
}

TEST(MixerChannel, CreationNeedsTitlesAndEveryChannelList)
{
    uitest::EnsureJuceGui();
    Params params;
    const std::vector<int32_t> ids{0, 10, 20, 30, 40};
    EXPECT_EQ(wiringtest::ErrorOf([&] {
                  ui::MixerChannel("mixer", &params, ids, {"IsInit", "Show", "Level", "Pan", "Mute"});
              }),
              "Missing parameters for mixer channel");
    EXPECT_EQ(wiringtest::ErrorOf([&] {
                  ui::MixerChannel("mixer", &params, ids, {"Show", "Level", "Pan"});
              }).substr(0, 50),
              "MixerChannel mixer : every parameter needs a title");
    // Through the factory's reading: an untitled child leaves the lists one title short.
    DUI::UIBuilderContext context = boundtest::MakeContext();
    context.mStrict = true;
    context.mGenerator = &params;
    uitest::XmlFragment xml("<mixer_channel><multiple_params param='p1' title='Show'/><multiple_params param='p2'/>"
                            "</mixer_channel>");
    const DUI::ParametersAttributes bound(xml.Node(), "mixer", context, "param");
    EXPECT_NE(wiringtest::ErrorOf([&] { ui::MixerChannel("mixer", &params, bound.mIds, bound.mNames); })
                  .find("every parameter needs a title"),
              std::string::npos);
    EXPECT_TRUE(params.mControllers.empty());
}

// ---- Modulation matrix -------------------------------------------------------------------------

namespace {

// Parameters named "p" and their number. A grid of 2 rows and 3 columns: first amount 100, row
// source selectors 10 and 11 (6 items: none and 5 sources), column destination selectors 20 to 22
// (4 items: none and 3 destinations), cells 30 to 35; amount(s, d) = 100 + s + 5 d.
struct Matrix
{
    static std::string Element(const std::string& inAttributes, const std::string& inParams)
    {
        return "<modmatrixmanager " + inAttributes + ">" + inParams + "</modmatrixmanager>";
    }
    static std::string Roles()
    {
        return "<multiple_params param='p100' title='mm-first-amount'/><multiple_params param='p10' "
               "title='mm-first-gui-src'/><multiple_params param='p20' title='mm-first-gui-dest'/>"
               "<multiple_params param='p30' title='mm-first-gui-amount'/>";
    }
    Matrix()
    {
        uitest::EnsureJuceGui();
        mContext.mStrict = true;
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        for (int32_t id : {10, 11})
            mParams.mValues[id].mItems = 6;
        for (int32_t id : {20, 21, 22})
            mParams.mValues[id].mItems = 4;
    }
    ui::ModMatrixManager& Build(const std::string& inXml = Element("nb-rows='2' nb-cols='3'", Roles()))
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        mManager.reset(ui::ModMatrixManager::Create(mXml->Node(), "matrix", mContext, &mParams));
        return *mManager;
    }
    // Selector item k: source or destination k - 1, 0 for none.
    void Select(int32_t inSelector, int inItem)
    {
        mParams.Change(inSelector, static_cast<float>(inItem) / static_cast<float>(mParams.mValues[inSelector].mItems - 1));
    }
    // Sets a selector or cell before the manager is made.
    void Preset(int32_t inId, float inValue) { mParams.mValues[inId].mValue = inValue; }
    float Item(int32_t inSelector, int inItem) const
    {
        return static_cast<float>(inItem) / static_cast<float>(mParams.mValues.at(inSelector).mItems - 1);
    }

    Params mParams;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ModMatrixManager> mManager;
};

} // namespace

TEST(ModMatrixManager, TheBindingListsAmountSelectorsAndCellsAndStartsFromTheSelectors)
{
    Matrix f;
    f.Preset(11, f.Item(11, 3));
    f.Preset(21, f.Item(21, 1));
    const ui::ModMatrixManager& manager = f.Build();
    std::vector<int32_t> ids;
    for (const auto& entry : manager.GetEntries())
        ids.push_back(entry.mParamId);
    EXPECT_EQ(ids, (std::vector<int32_t>{100, 10, 11, 20, 21, 22, 30, 31, 32, 33, 34, 35}));
    EXPECT_EQ(manager.GetRowSources(), (std::vector<int32_t>{-1, 2}));
    EXPECT_EQ(manager.GetColumnDestinations(), (std::vector<int32_t>{-1, 0, -1}));
    EXPECT_EQ(manager.GetSourceCount(), 5);
    EXPECT_EQ(manager.GetDestinationCount(), 3);
}

TEST(ModMatrixManager, CellsOnOneSourceAndDestinationAddUp)
{
    Matrix f;
    f.Preset(30, 0.5f); // both cells of column 0 at the bipolar centre
    f.Preset(33, 0.5f);
    f.Build();
    f.Select(20, 1); // column 0: destination 0
    f.Select(10, 2); // row 0: source 1
    f.Select(11, 2); // row 1: source 1
    f.mParams.TakeWrites();
    f.mParams.Change(30, 0.75f);
    EXPECT_EQ(f.mParams.TakeWrites(), Writes{"101 0.75"}) << "one cell alone is copied";
    f.mParams.Change(33, 0.75f);
    EXPECT_EQ(f.mParams.TakeWrites(), Writes{"101 1"});
    f.mParams.Change(33, 0.25f);
    EXPECT_EQ(f.mParams.TakeWrites(), Writes{"101 0.5"});
    // A cell of a column on no destination writes nothing.
    f.mParams.Change(31, 0.9f);
    EXPECT_TRUE(f.mParams.TakeWrites().empty());
}

TEST(ModMatrixManager, ASourceOrDestinationLeftByItsLastUserGoesBackToNeutral)
{
    Matrix f;
    f.Preset(10, f.Item(10, 4)); // row 0 on source 3
    f.Preset(20, f.Item(20, 1)); // column 0 on destination 0
    f.Preset(21, f.Item(21, 3)); // column 1 on destination 2
    f.Preset(30, 0.8f);
    f.Preset(31, 0.3f);
    f.Build();
    f.Select(10, 5); // the only row on source 3 moves to source 4
    EXPECT_EQ(f.mParams.TakeWrites(), (Writes{"103 0.5", "104 0.8", "113 0.5", "114 0.3"}));

    // Column 1 leaves destination 2 for destination 1.
    f.Select(21, 2);
    EXPECT_EQ(f.mParams.TakeWrites(), (Writes{"114 0.5", "109 0.3"}));
    // Row 0 to none: its amounts go back to neutral, nothing new is written.
    f.Select(10, 0);
    EXPECT_EQ(f.mParams.TakeWrites(), (Writes{"104 0.5", "109 0.5"}));
}

TEST(ModMatrixManager, AnIndexOutsideTheMatrixWritesNothing)
{
    Matrix f;
    f.mParams.mValues[11].mItems = 9; // a second row offering more sources than the first
    f.Preset(20, f.Item(20, 1));
    f.Build();
    f.Select(11, 8); // source 7 of 5
    f.mParams.Change(33, 1.0f);
    EXPECT_TRUE(f.mParams.TakeWrites().empty());
    EXPECT_EQ(f.mManager->GetAmountId(7, 0), -1);
    EXPECT_EQ(f.mManager->GetAmountId(0, 3), -1);
    EXPECT_EQ(f.mManager->GetAmountId(4, 2), 114);
}

TEST(ModMatrixManager, CreationErrors)
{
    const struct
    {
        std::string mXml;
        const char* mError;
    } cases[] = {
        {Matrix::Element("nb-cols='3'", Matrix::Roles()), "ModMatrixManager must have nb-rows attribute"},
        {Matrix::Element("nb-rows='2'", Matrix::Roles()), "ModMatrixManager must have nb-cols attribute"},
        {Matrix::Element("nb-rows='2' nb-cols='3'",
                         "<multiple_params param='p100' title='mm-first-amount'/><multiple_params param='p10' "
                         "title='mm-first-gui-src'/><multiple_params param='p20' title='mm-first-gui-dest'/>"),
         "ModMatrixManager must have first-amount, first-gui-src, first-gui-dest and first-gui-amount parameters"},
        {Matrix::Element("nb-rows='0' nb-cols='3'", Matrix::Roles()),
         "ModMatrixManager must have at least 1 row and 1 col"},
        {Matrix::Element("nb-rows='2' nb-cols='-1'", Matrix::Roles()),
         "ModMatrixManager must have at least 1 row and 1 col"},
        // A grid too large to bind.
        {Matrix::Element("nb-rows='100000' nb-cols='100000'", Matrix::Roles()), "more than 4096"},
    };
    for (const auto& c : cases)
    {
        Matrix f;
        const std::string error = wiringtest::ErrorOf([&] { f.Build(c.mXml); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
        EXPECT_TRUE(f.mParams.mControllers.empty());
    }
    // The grid's size may come from the predefined style.
    Matrix styled;
    uitest::XmlFragment style("<style nb-rows='1' nb-cols='2'/>");
    styled.mContext.mPredefinedStyles["grid"] = style.Node();
    EXPECT_EQ(styled.Build(Matrix::Element("predefined-style='grid'", Matrix::Roles())).GetEntries().size(), 6u);
}

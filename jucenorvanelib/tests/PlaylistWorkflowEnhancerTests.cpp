// The playlist workflow enhancer: a drag of result-list rows opens the playlist panel and closes it
// again once the drag ended (when it was closed before), the drag is passed on to the playlist view
// while the pointer is over it, and the GUI must name its open button and playlist view.
#include "BrowserTestSupport.h"
#include "ControlTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;

namespace {

// A playlist view that records what the enhancer passes on to it.
class RecordingPlaylistView : public PlaylistComponent
{
public:
    RecordingPlaylistView() : PlaylistComponent(PlaylistWorkflowEnhancer::kPlaylistViewName, nullptr) {}
    bool isInterestedInDragSource(const SourceDetails& inDetails) override
    {
        return inDetails.description.toString() == "DRAG_PRESETS";
    }
    void itemDragMove(const SourceDetails& inDetails) override { mCalls.push_back("move " + Text(inDetails)); }
    void itemDragExit(const SourceDetails& inDetails) override { mCalls.push_back("exit " + Text(inDetails)); }
    void itemDropped(const SourceDetails& inDetails) override { mCalls.push_back("drop " + Text(inDetails)); }
    static std::string Text(const SourceDetails& inDetails)
    {
        return std::to_string(inDetails.localPosition.x) + "," + std::to_string(inDetails.localPosition.y);
    }
    std::vector<std::string> mCalls;
};

bool TakesClicks(const juce::Component& inComponent)
{
    bool self = false;
    bool children = false;
    inComponent.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(children);
    return self;
}

template <typename Signature, typename... Args>
void Call(DeclarativeUI::Slots& inSlots, const std::string& inName, Args... inArgs)
{
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(inSlots.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgs...);
}

// The enhancer (400 x 300) holds the open button and a panel at (200, 0) of 200 x 300, in which the
// playlist view sits at (10, 20).
class PlaylistWorkflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mEnhancer = std::make_unique<PlaylistWorkflowEnhancer>("Enhancer", "Open Playlists");
        mEnhancer->setBounds(0, 0, 400, 300);
        auto* button = new Button("Open Playlists", true);
        button->setBounds(0, 0, 40, 20);
        mEnhancer->RegisterChild(button);
        auto* panel = new DeclarativeUI::SmartComponent("Panel");
        panel->setBounds(200, 0, 200, 300);
        mEnhancer->RegisterChild(panel);
        mView = new RecordingPlaylistView();
        mView->setBounds(10, 20, 180, 200);
        panel->RegisterChild(mView);
        mEnhancer->UpdateAfterChildrenLoading();
        mButton = button;
        mList = std::make_unique<PresetBrowserResultList>("PRL", PresetTests::PlainListAttributes(), nullptr);
    }
    juce::DragAndDropTarget::SourceDetails Rows(juce::Point<int> inAt, juce::Component* inSource = nullptr)
    {
        return {juce::var("ROW_PRESET_DRAG"), inSource ? inSource : mList.get(), inAt};
    }
    void Pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    std::unique_ptr<PlaylistWorkflowEnhancer> mEnhancer;
    std::unique_ptr<PresetBrowserResultList> mList;
    Button* mButton = nullptr;
    RecordingPlaylistView* mView = nullptr;
};

} // namespace

// A row drag opens a closed panel and closes it when the posted message arrives, not while the end
// slot runs; a panel that was open stays open. Outside a drag the enhancer lets clicks through.
TEST_F(PlaylistWorkflow, ARowDragOpensThePanelAndClosesItAfterwards)
{
    for (const bool wasOpen : {false, true})
    {
        mButton->SetToggleState(wasOpen);
        EXPECT_FALSE(TakesClicks(*mEnhancer));
        Call<void(int)>(*mEnhancer, "DragStartedFromRL", 0);
        EXPECT_TRUE(TakesClicks(*mEnhancer));
        EXPECT_EQ(mEnhancer->WasButtonOn(), wasOpen);
        mEnhancer->itemDragEnter(Rows({20, 100}));
        EXPECT_TRUE(mButton->GetToggleState());
        mEnhancer->itemDragMove(Rows({30, 100}));
        EXPECT_TRUE(mButton->GetToggleState());
        Call<void()>(*mEnhancer, "DragEndedFromRL");
        EXPECT_FALSE(TakesClicks(*mEnhancer));
        EXPECT_TRUE(mButton->GetToggleState()) << "closed only once the message arrives";
        Pump();
        EXPECT_EQ(mButton->GetToggleState(), wasOpen);
    }
}

// Moves over the playlist view reach it in its own coordinates; leaving it (still over the enhancer)
// sends one exit, coming back moves again; a drop reaches it only over its parent's area.
TEST_F(PlaylistWorkflow, MovesAndDropsOverThePlaylistViewArePassedOn)
{
    Call<void(int)>(*mEnhancer, "DragStartedFromRL", 0);
    mEnhancer->itemDragEnter(Rows({250, 100}));
    mEnhancer->itemDragMove(Rows({250, 100}));
    mEnhancer->itemDragMove(Rows({100, 100}));
    mEnhancer->itemDragMove(Rows({90, 100}));
    mEnhancer->itemDragMove(Rows({260, 50}));
    mEnhancer->itemDropped(Rows({100, 100}));
    mEnhancer->itemDropped(Rows({260, 50}));
    mEnhancer->itemDragExit(Rows({399, 50}));
    EXPECT_EQ(mView->mCalls,
              (std::vector<std::string>{"move 40,80", "exit -110,80", "move 50,30", "drop 50,30", "exit 189,30"}));
}

// Rows count only from the browser's result list; other drags are the playlist view's to judge.
TEST_F(PlaylistWorkflow, OnlyResultListRowsOrWhatTheViewTakesAreWanted)
{
    juce::Component stranger;
    EXPECT_TRUE(mEnhancer->isInterestedInDragSource(Rows({5, 5})));
    EXPECT_FALSE(mEnhancer->isInterestedInDragSource(Rows({5, 5}, &stranger)));
    EXPECT_TRUE(mEnhancer->isInterestedInDragSource({juce::var("DRAG_PRESETS"), &stranger, {5, 5}}));
    EXPECT_FALSE(mEnhancer->isInterestedInDragSource({juce::var("DRAG_PLAYLIST"), &stranger, {5, 5}}));
}

// Without its open button or its playlist view the GUI does not build; a deleted button is let go.
TEST_F(PlaylistWorkflow, TheOpenButtonAndThePlaylistViewAreRequired)
{
    PlaylistWorkflowEnhancer noButton("E1", "Missing");
    try
    {
        noButton.UpdateAfterChildrenLoading();
        FAIL();
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_EQ(std::string(e.what()), "[PlaylistWorkflowEnhancer] cannot find open button Missing"
                                         "(Norvane::JuceNorvaneLib::PlaylistWorkflowEnhancer::"
                                         "UpdateAfterChildrenLoading::Line 46)");
    }
    PlaylistWorkflowEnhancer noView("E2", "B");
    noView.RegisterChild(new Button("B", true));
    EXPECT_THROW(noView.UpdateAfterChildrenLoading(), Norvane::CException);

    DeclarativeUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    uitest::XmlFragment xml("<playlist-workflow-enhancer />");
    EXPECT_ANY_THROW(delete PlaylistWorkflowEnhancer::Create(xml.Node(), "E3", context));

    delete mEnhancer->UnregisterChild("Open Playlists");
    EXPECT_EQ(mEnhancer->GetOpenButton(), nullptr);
    Call<void(int)>(*mEnhancer, "DragStartedFromRL", 0);
    mEnhancer->itemDragEnter(Rows({250, 100}));
    Call<void()>(*mEnhancer, "DragEndedFromRL");
    Pump();
}

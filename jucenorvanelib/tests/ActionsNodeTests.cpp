// The actions node: actions from the action factory registered under their titles, and the wiring
// of named signals to named slots between components and actions.
#include "CException.h"
#include "DeclarativeUI/ElementHash.h"
#include "FactoryTestSupport.h"
#include "GUIActions/LayoutActions.h"
#include "GUIActions/WiringActions.h"
#include "LogCapture.h"
#include "MessagePopupTestSupport.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "dialogs/MessagePopup.h"
#include "widgets/AboutPanel.h"
#include "widgets/TextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

using factorytest::Factory;
namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A component with the int signal "Fire" and the int slot "Take", which records what it takes.
class Wire : public DUI::SmartComponent
{
public:
    // The registered names are what the signal and slot attributes of the XML refer to, so a test
    // can wire any two of these by component name alone.
    explicit Wire(const std::string& inName) : SmartComponent(inName)
    {
        // The signal is registered by its address and the slot's lambda captures this, so a Wire
        // has to stay at one address for its whole life.
        RegisterSignal("Fire", &mFire);
        RegisterSlot("Take", std::function<void(int)>([this](int inValue) { mTaken.push_back(inValue); }));
    }
    DUI::SignalInt mFire;
    std::vector<int> mTaken;
};

// A builder whose context knows the wires "A", "B" and "Knob1", "Knob2".
struct Actions : Factory
{
    // The tests pass 0 for the main editor's builder and 1 for a slot's builder, which treats some
    // sources differently.
    explicit Actions(int32_t inSlot = 0) : Factory(inSlot)
    {
        // Only the wires: the root has no slot "Take" for the wildcard connections.
        mBuilder.GetContext().mComponents.clear();
        // The order of the names fixes the indices that the tests use: W(0) is "A", W(1) is "B",
        // W(2) is "Knob1" and W(3) is "Knob2".
        for (const char* name : {"A", "B", "Knob1", "Knob2"})
        {
            // Holding the wires by unique_ptr keeps their addresses when the vector grows, which
            // the registered signals, the captured this and the pointers in the context depend on.
            mWires.push_back(std::make_unique<Wire>(name));
            mBuilder.GetContext().mComponents[name] = mWires.back().get();
        }
    }
    Wire& W(size_t inIndex) { return *mWires[inIndex]; }

    // Wraps the children in an actions element and hands it to the builder's pass. Errors leave it
    // as exceptions; the returned bool is the builder's own.
    bool Run(const std::string& inChildren)
    {
        // The fragment is a member and not a local, so its nodes stay alive after the pass, until
        // the next Run replaces them.
        mXml = std::make_unique<uitest::XmlFragment>("<actions>" + inChildren + "</actions>");
        return mBuilder.BuildActionsNode(mXml->Node());
    }
    // The message of the error that the pass throws.
    std::string Error(const std::string& inChildren)
    {
        // Runs the pass and turns its exception into text that a table can compare.
        try
        {
            Run(inChildren);
        }
        catch (const Norvane::CException& inError)
        {
            const std::string text = inError.what();
            // Cuts the source position off the end, so that a message can be compared without its
            // line number. Without that marker rfind gives npos, and substr then keeps the whole
            // text.
            return text.substr(0, text.rfind("(jucenorvanelib/src/DeclarativeUI/UIBuilder::Line"));
        }
        // Matches none of the expected messages, so a case that fails to throw shows up as a
        // readable mismatch.
        return "no error";
    }
    void FireAll(int inValue)
    {
        for (auto& wire : mWires)
            wire->mFire(inValue);
    }

    // The message popup that the tutorial action needs.
    void AddMessagePopup()
    {
        // Call this after the constructor, which empties the component map, and before the Run
        // that builds a tuto_action.
        mBuilder.GetContext().mComponents["MessagePopup"] = popuptest::AddMessagePopup(mRoot);
    }

    std::vector<std::unique_ptr<Wire>> mWires;
    std::unique_ptr<uitest::XmlFragment> mXml;
};

} // namespace

TEST(ActionsNode, AConnectElementWiresASignalToASlotAndReservesItsTitle)
{
    Actions actions;
    EXPECT_TRUE(actions.Run("<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>"));
    // The value goes from "A" to "B" and nowhere else: the source's own slot stays empty although
    // it has the same name.
    actions.W(0).mFire(7);
    EXPECT_EQ(actions.W(1).mTaken, std::vector<int>{7});
    EXPECT_TRUE(actions.W(0).mTaken.empty());
    const auto& registered = actions.mBuilder.GetContext().mActions;
    ASSERT_EQ(registered.count("c"), 1u);
    // A connect makes no action object. Its title is still entered with a null pointer, which is
    // how a second use of the title can be noticed. Code that walks this map has to expect null
    // entries.
    EXPECT_EQ(registered.at("c"), nullptr);

    // An empty actions element registers nothing.
    Actions empty;
    EXPECT_TRUE(empty.Run(""));
    EXPECT_TRUE(empty.mBuilder.GetContext().mActions.empty());
}

TEST(ActionsNode, AWildcardOrASubnameConnectsEveryMatchingComponent)
{
    // The wildcard takes in the source too: index 0 is "A", and it receives its own 3 like the
    // other wires.
    Actions all;
    EXPECT_TRUE(all.Run("<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"*\"/>"));
    all.W(0).mFire(3);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(all.W(i).mTaken, std::vector<int>{3}) << i;

    Actions knobs;
    // With a subname of "1", the dest "Knob" matches by part of the name. Both "Knob1" and "Knob2"
    // take the value, so the "1" is not a suffix that picks out "Knob1".
    EXPECT_TRUE(knobs.Run("<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"Knob\" subname=\"1\"/>"));
    knobs.W(0).mFire(4);
    EXPECT_TRUE(knobs.W(0).mTaken.empty());
    EXPECT_TRUE(knobs.W(1).mTaken.empty());
    EXPECT_EQ(knobs.W(2).mTaken, std::vector<int>{4});
    EXPECT_EQ(knobs.W(3).mTaken, std::vector<int>{4});
}

TEST(ActionsNode, MultiConnectWiresEverySourceToEveryDestination)
{
    Actions actions;
    // With self_connection at 0, the pairs A to A and B to B are left out of the four
    // combinations. "A" therefore holds just the 2 that "B" fired, and "B" just the 1 from "A".
    EXPECT_TRUE(actions.Run("<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\" self_connection=\"0\">"
                            "<src name=\"A\"/><src name=\"B\"/><dest name=\"A\"/><dest name=\"B\"/></multi_connect>"));
    actions.W(0).mFire(1);
    actions.W(1).mFire(2);
    EXPECT_EQ(actions.W(0).mTaken, std::vector<int>{2});
    EXPECT_EQ(actions.W(1).mTaken, std::vector<int>{1});

    Actions self;
    // Without the attribute a component that is both source and destination is wired to itself, so
    // "A" takes its own 5 as well as "B".
    EXPECT_TRUE(self.Run("<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\"><src name=\"A\"/>"
                         "<dest name=\"A\"/><dest name=\"B\"/></multi_connect>"));
    self.W(0).mFire(5);
    EXPECT_EQ(self.W(0).mTaken, std::vector<int>{5});
    EXPECT_EQ(self.W(1).mTaken, std::vector<int>{5});
}

// Compares the full message of each refusal, so rewording one in the builder means changing this
// table too.
TEST(ActionsNode, ErrorsOfThePass)
{
    struct Case
    {
        // The inner XML of the actions element, as Run takes it.
        const char* mChildren;
        const char* mMessage;
    };
    // Titles share one set of names with the components, so a connect titled "B" is refused. A
    // converter with half a pair, a signal without a src or a dest without a slot, is refused too.
    // Tags are case-sensitive: "Signal_Dispatcher" is unknown here, while "signal_dispatcher"
    // builds in the factory test below.
    const Case cases[] = {
        {"<connect src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>", "Attribute (title) required not defined"},
        {"<connect title=\"c\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>", "Attribute (src) required not defined"},
        {"<connect title=\"c\" src=\"A\" slot=\"Take\" dest=\"B\"/>", "Attribute (signal) required not defined"},
        {"<connect title=\"c\" src=\"Z\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>",
         "Connector src (Z) not found on component or listener"},
        {"<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"Z\"/>",
         "Component dest (Z) not found on component or listener"},
        {"<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Nothing\" dest=\"B\"/>",
         "Cannot connect signal Fire from component  (A) to slot Nothing for component (B)"},
        {"<connect title=\"B\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>",
         "Name already used for component B."},
        {"<connect title=\"c\" src=\"A\" signal=\"Fire\" slot=\"Take\" dest=\"B\"/>"
         "<connect title=\"c\" src=\"B\" signal=\"Fire\" slot=\"Take\" dest=\"A\"/>",
         "ComponentListener c already found."},
        {"<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\"><src name=\"A\"/><to name=\"B\"/></multi_connect>",
         "[multi_connect] Unknown node to, or missing name attribute"},
        {"<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\"><src/><dest name=\"B\"/></multi_connect>",
         "[multi_connect] Unknown node src, or missing name attribute"},
        {"<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\"><src name=\"A\"/></multi_connect>",
         "[multi_connect] Missing sources or destinations"},
        {"<multi_connect title=\"m\" signal=\"Fire\" slot=\"Take\"><src name=\"Z\"/><dest name=\"B\"/></multi_connect>",
         "[multi_connect] Connector src (Z) not found on component or listener"},
        {"<discrete_signal_converter title=\"d\" type=\"string\" signal=\"Fire\"/>",
         "[discrete converter] can't have attribute src without attribute signal."},
        {"<discrete_signal_converter title=\"d\" type=\"string\" dest=\"B\"/>",
         "[discrete converter] can't have attribute dest without attribute slot."},
        {"<discrete_signal_converter title=\"d\" type=\"string\" src=\"A\" signal=\"Nothing\"/>",
         "this signal is not registered: Nothing"},
        {"<no_such_action title=\"t\"/>", "Actions - Node not existing no_such_action title = t"},
        {"<Signal_Dispatcher title=\"t\"/>", "Actions - Node not existing Signal_Dispatcher title = t"},
    };
    for (const Case& c : cases)
    {
        // A fresh builder for each case, since many reuse the title "c" or "m". With a shared one,
        // a title left by an earlier case could give the "already found" error in place of the
        // expected one.
        Actions actions;
        EXPECT_EQ(actions.Error(c.mChildren), c.mMessage) << c.mChildren;
    }
}

TEST(ActionsNode, SlotBuildersSkipWiringFromTheMainEditorsOwnComponents)
{
    const std::string connect = "<connect title=\"c\" src=\"Toolbar_Preset_Lib\" signal=\"Fire\" slot=\"Take\" "
                                "dest=\"B\"/>";
    // This builder has no component "Toolbar_Preset_Lib", yet the pass succeeds and reserves the
    // title. An unknown source such as "Z" on the main builder throws instead.
    Actions slot(1);
    EXPECT_TRUE(slot.Run(connect));
    EXPECT_EQ(slot.mBuilder.GetContext().mActions.count("c"), 1u);

    Actions main(0);
    auto toolbar = std::make_unique<Wire>("Toolbar_Preset_Lib");
    // In the main editor the same element is really wired, so the source has to be in the context
    // before Run.
    main.mBuilder.GetContext().mComponents["Toolbar_Preset_Lib"] = toolbar.get();
    EXPECT_TRUE(main.Run(connect));
    toolbar->mFire(9);
    EXPECT_EQ(main.W(1).mTaken, std::vector<int>{9});
}

TEST(ActionsNode, TheActionFactoryMakesTheClassOfEachTagUnderItsTitle)
{
    struct Case
    {
        const char* mXml;
        std::type_index mType;
    };
    // A default child with a param turns the tabbed and resizable groups into their controlled
    // classes. The sliding group is the controlled class even without one.
    const Case cases[] = {
        {"<signal_dispatcher title=\"t\" slot_transfered=\"SignalAllVoid\"/>", typeid(ui::SignalDispatcher)},
        {"<layout title=\"t\"/>", typeid(ui::Layout)},
        {"<tabbed_group title=\"t\"/>", typeid(ui::TabbedGroup)},
        {"<tabbed_group title=\"t\"><default param=\"p1\"/></tabbed_group>", typeid(ui::TabbedGroupControlled)},
        {"<resizable_tabbed_group title=\"t\"/>", typeid(ui::ResizableTabbedGroup)},
        {"<resizable_tabbed_group title=\"t\"><default param=\"p1\"/></resizable_tabbed_group>",
         typeid(ui::ResizableTabbedGroupControlled)},
        {"<sliding_tabbed_group title=\"t\"/>", typeid(ui::SlidingTabbedGroupControlled)},
        {"<view_linked_group title=\"t\" mode=\"copy\"><multiple_params param=\"p1\"/></view_linked_group>",
         typeid(ui::ViewLinkedGroup)},
        {"<discrete_signal_converter title=\"t\" type=\"int\"/>", typeid(ui::DiscreteSignalConverter)},
        {"<tuto_action title=\"t\"/>", typeid(ui::TutorialAction)},
    };
    for (const Case& c : cases)
    {
        Actions actions;
        // Just the tutorial case gets a popup, so the other rows also show that their actions
        // build without it.
        if (std::string(c.mXml).find("tuto_action") != std::string::npos)
            actions.AddMessagePopup();
        ASSERT_TRUE(actions.Run(c.mXml)) << c.mXml;
        const auto& registered = actions.mBuilder.GetContext().mActions;
        ASSERT_EQ(registered.count("t"), 1u) << c.mXml;
        // These have to be assertions that stop the test: the next line dereferences the pointer,
        // and typeid on a dereferenced null pointer throws.
        ASSERT_NE(registered.at("t"), nullptr) << c.mXml;
        // Compares the dynamic type exactly. A dynamic_cast would also accept a derived class, and
        // so could not tell a plain group from a controlled one derived from it.
        EXPECT_EQ(std::type_index(typeid(*registered.at("t"))), c.mType) << c.mXml;
        EXPECT_EQ(registered.at("t")->GetListenerName(), "t");
    }

    // The first generation's slot views know no sliding group: a plain one stands in.
    Actions firstGeneration(1);
    // Set before Run, because the class is chosen during the pass. The same tag gave a
    // SlidingTabbedGroupControlled in the table above, on builder 0 with no slot name set here.
    firstGeneration.mBuilder.SetSlotName("Brisquel");
    ASSERT_TRUE(firstGeneration.Run("<sliding_tabbed_group title=\"t\"/>"));
    EXPECT_EQ(std::type_index(typeid(*firstGeneration.mBuilder.GetContext().mActions.at("t"))),
              std::type_index(typeid(ui::TabbedGroup)));

    // The group's members are its bound parameters, in order, in no group yet; "copy" copies. (The
    // offset mode reads the members' values when made: the gallery and the demo editor build it.)
    Actions linked;
    ASSERT_TRUE(linked.Run("<view_linked_group title=\"t\" mode=\"copy\"><multiple_params param=\"p1\"/>"
                           "<multiple_params param=\"p2\"/></view_linked_group>"));
    auto& group = dynamic_cast<ui::ViewLinkedGroup&>(*linked.mBuilder.GetContext().mActions.at("t"));
    // The mode "copy" is stored as 0.
    EXPECT_EQ(group.GetLinkMode(), 0);
    // Two multiple_params give two members. The size is asserted first so that the index below is
    // valid.
    ASSERT_EQ(group.GetMembers().size(), 2u);
    EXPECT_EQ(group.GetMembers()[0].mGroup, 0u);
}

// What the GUI files may write and the pass builds: a colour row that takes its colour from its
// predefined style, a positioner rule without a reference, a linked dispatcher of no parameters.
TEST(ActionsNode, AStyledColourRowARuleWithoutReferenceAndAnEmptyFamilyBuild)
{
    Actions actions;
    // The context is given a node of this fragment, so the fragment has to be alive while Run
    // resolves predefined-style.
    uitest::XmlFragment style("<style color=\"80aabbcc\"/>");
    actions.mBuilder.GetContext().mPredefinedStyles["gold"] = style.Node();
    ASSERT_TRUE(actions.Run("<discrete_signal_converter title=\"c\" type=\"color\"><child predefined-style=\"gold\"/>"
                            "</discrete_signal_converter>"
                            "<relative-positionner title=\"r\" comp=\"A\"/>"
                            "<linkedcompparamdispatcher title=\"l\" param_prefix=\"p\" params_count=\"0\"/>"));
    const auto& registered = actions.mBuilder.GetContext().mActions;
    auto* converter = dynamic_cast<ui::DiscreteSignalConverter*>(registered.at("c").get());
    ASSERT_NE(converter, nullptr);
    ASSERT_EQ(converter->GetTable().size(), 1u);
    // The row has no colour attribute of its own and takes "80aabbcc" from the style. The table
    // holds the text in upper case.
    EXPECT_EQ(converter->GetTable()[0].mColourText, "80AABBCC");
    auto* positioner = dynamic_cast<ui::RelativePositionner*>(registered.at("r").get());
    ASSERT_NE(positioner, nullptr);
    // The component is placed before the init call, so that an unwanted move would show. With no
    // reference in its rule, the positioner leaves it at (5, 6).
    actions.W(0).setBounds(5, 6, 10, 10);
    positioner->InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(actions.W(0).getPosition(), juce::Point<int>(5, 6));
    auto* dispatcher = dynamic_cast<ui::LinkedComponentParamDispatcher*>(registered.at("l").get());
    ASSERT_NE(dispatcher, nullptr);
    // A params_count of 0 is no error: the dispatcher is made and has no entries.
    EXPECT_TRUE(dispatcher->GetEntries().empty());
}

TEST(ActionsNode, TheBuilderKeepsTheLastTutorialAction)
{
    Actions actions;
    actions.AddMessagePopup();
    // With no tutorial action built yet, the list of names is simply empty.
    EXPECT_TRUE(actions.mBuilder.GetTutorialNames().empty());
    ASSERT_TRUE(actions.Run("<tuto_action title=\"one\"/><tuto_action title=\"two\"/>"));
    // Both actions are registered under their titles, but the builder's own pointer follows the
    // one read last, "two". The object itself is held by the context's map.
    EXPECT_EQ(actions.mBuilder.mTutorialAction, actions.mBuilder.GetContext().mActions.at("two").get());
}

TEST(ActionsNode, ADiscreteConverterIsWiredBetweenItsSourceAndItsDestination)
{
    Actions actions;
    ASSERT_TRUE(actions.Run("<discrete_signal_converter title=\"d\" type=\"int\" src=\"A\" signal=\"Fire\" "
                            "dest=\"B\" slot=\"Take\"/>"));
    // A cast to a reference throws std::bad_cast for another class, so a wrong type ends the test
    // here.
    auto& converter = dynamic_cast<ui::DiscreteSignalConverter&>(*actions.mBuilder.GetContext().mActions.at("d"));
    EXPECT_EQ(converter.GetType(), 2);
    // The path has two links, one from the signal of "A" to the converter and one from the
    // converter to "B". Each is counted on its sending side; nothing is fired here.
    EXPECT_EQ(actions.W(0).GetConnections().size(), 1u);
    EXPECT_EQ(converter.GetConnections().size(), 1u);

    Actions unknownType;
    // The expected text is 42 characters long, so the comparison stops there and ignores what the
    // message says after it.
    EXPECT_EQ(unknownType.Error("<discrete_signal_converter title=\"d\" type=\"7\" dest=\"B\" slot=\"Take\"/>").substr(0, 42),
              "[discrete_signal_converter] Unknown type 7");
}

TEST(BuilderCommands, TheAboutBoxAndTheSearchBarAreFoundByTheirNames)
{
    Actions actions;
    auto& components = actions.mBuilder.GetContext().mComponents;
    // Installed before the first command, since the messages are counted and indexed in order at
    // the end.
    LogCapture log("gui error\n");

    // Absent, or a component of another class (a slot builder's placeholder): a message, nothing shown.
    actions.mBuilder.OpenAboutBox();
    DUI::SmartComponent placeholder("AboutPanel");
    // The name now exists but the class is wrong. The builder logs the same message as for a
    // missing panel.
    components["AboutPanel"] = &placeholder;
    actions.mBuilder.OpenAboutBox();
    DUI::SmartComponent editor("editor");
    editor.setBounds(0, 0, 400, 300);
    auto* panel = new ui::AboutPanel("AboutPanel");
    panel->setBounds(0, 0, 100, 60);
    editor.RegisterChild(panel);
    // Comes after the panel has joined the editor, the order in which a GUI is loaded; opening
    // then centres the panel in that parent.
    panel->UpdateAfterChildrenLoading();
    components["AboutPanel"] = panel;
    actions.mBuilder.OpenAboutBox();
    EXPECT_TRUE(panel->isVisible());
    // In the 400 x 300 editor a panel of 100 x 60 lands at ((400 - 100) / 2, (300 - 60) / 2),
    // which is (150, 120).
    EXPECT_EQ(juce::Point<int>(150, 120), panel->getPosition()) << "centred over the editor";

    // No component is called "searchbar" yet, so this call gives the third and last message.
    actions.mBuilder.FocusSearchBar();
    // A plain search bar is not the preset browser's: nothing happens, nothing is logged.
    ui::SmartSearchBar plain("searchbar", ui::TextBoxAttributes());
    components["searchbar"] = &plain;
    actions.mBuilder.FocusSearchBar();
    EXPECT_FALSE(plain.IsFocused());
    ui::SmartSearchBarPresetBrowser bar("searchbar", ui::TextBoxAttributes(), nullptr, nullptr);
    components["searchbar"] = &bar;
    actions.mBuilder.FocusSearchBar();
    EXPECT_TRUE(bar.IsFocused());

    // Two messages come from the about box, for the absent panel and for the placeholder, and one
    // from the missing search bar. The successful calls and the plain search bar add none.
    ASSERT_EQ(log.mMessages.size(), 3u);
    EXPECT_NE(log.mMessages[0].find("No component called AboutPanel"), std::string::npos);
    EXPECT_NE(log.mMessages[0].find("::OpenAboutBox ] "), std::string::npos) << log.mMessages[0];
    EXPECT_NE(log.mMessages[1].find("No component called AboutPanel"), std::string::npos);
    EXPECT_NE(log.mMessages[2].find("No component called searchbar"), std::string::npos);
    // The map points to objects local to this test, and they are destroyed before the builder,
    // which was declared first. Emptying it leaves the builder no dangling pointers.
    components.clear();
}

// The multi-component listener (first visible of a list) and the mouse dispatcher (a mask's
// mouse events handed on by button).
#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using Records = std::vector<std::string>;

// Records the mouse handlers called on it as "<name>.<handler>", and whether it was on top of its
// siblings when dragged.
class Recorder : public DUI::SmartComponent
{
public:
    // The name goes to SmartComponent and is read back by Add, so it becomes the prefix of each
    // record. The vector is held by reference and shared by several recorders, which is what makes
    // the order of their calls visible; it has to outlive them.
    Recorder(const std::string& inName, Records& ioRecords) : SmartComponent(inName), mRecords(ioRecords) {}
    void mouseDown(const juce::MouseEvent&) override { Add("down"); }
    void mouseUp(const juce::MouseEvent&) override { Add("up"); }
    void mouseDrag(const juce::MouseEvent&) override
    {
        // The last child index is the front of the z-order in JUCE. It is sampled while the
        // handler runs, because the mask is expected back in front once the drag has been handed
        // on.
        auto* parent = getParentComponent();
        Add(parent && parent->getIndexOfChildComponent(this) == parent->getNumChildComponents() - 1 ? "drag(top)"
                                                                                                      : "drag");
    }

private:
    void Add(const char* inWhat) { mRecords.push_back(getName().toStdString() + "." + inWhat); }
    Records& mRecords;
};

struct Components
{
    Components()
    {
        // The order fixes the indices used with Get and mItems: 0 is M, the mask of the dispatcher
        // tests, then 1 for P, 2 for Q and 3 for R. R starts in front, being added last.
        for (const char* name : {"M", "P", "Q", "R"})
        {
            mItems.push_back(std::make_unique<Recorder>(name, mRecords));
            mParent.addAndMakeVisible(*mItems.back());
            // A raw pointer that resetting the item does not clear. Whatever looks a name up has
            // to be created before that item is reset, or the entry erased first.
            mContext.mComponents[name] = mItems.back().get();
        }
    }
    Recorder& Get(size_t inIndex) { return *mItems[inIndex]; }
    rapidxml::xml_node<char>* Xml(const std::string& inText)
    {
        // The fragment is kept here because the returned node belongs to it. Each call replaces
        // the previous fragment, so a node from an earlier call must no longer be used.
        mXml = std::make_unique<uitest::XmlFragment>(inText);
        return mXml->Node();
    }

    Records mRecords;
    juce::Component mParent;
    // Declared after mParent and mRecords, so the children are destroyed first, while the parent
    // they detach from and the vector they refer to still exist.
    std::vector<std::unique_ptr<Recorder>> mItems;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
};

// A single click at (1, 1) without movement. The component serves as both event component and
// originator, so it has to be alive when the event is built.
juce::MouseEvent EventWith(juce::Component& inOn, juce::ModifierKeys inMods)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {1.0f, 1.0f}, inMods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &inOn, &inOn, juce::Time(), {1.0f, 1.0f}, juce::Time(), 1, false);
}

} // namespace

TEST(MultiComponentListener, EmitsTheIndexOfTheFirstVisibleComponent)
{
    Components fixture;
    std::unique_ptr<ui::MultiComponentListener> listener(ui::MultiComponentListener::Create(
        fixture.Xml("<m><smartcomponent title='P'/><smartcomponent title='Q'/><smartcomponent title='R'/></m>"), "l",
        fixture.mContext));
    std::vector<int> emitted;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(listener->GetSignal("sendfirstvisible", entry));
    // The entry holds a pointer to the signal, and any_cast throws if the stored type is not
    // exactly SignalInt*. Indices count the listed elements from 0: P is 0, Q is 1, R is 2.
    boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([&](int inIndex) { emitted.push_back(inIndex); });

    Recorder& p = fixture.Get(1);
    Recorder& q = fixture.Get(2);
    Recorder& r = fixture.Get(3);
    // Sets the starting state of the steps, P and R visible and Q hidden. What this change emits
    // is dropped by the clear that follows.
    q.setVisible(false);
    emitted.clear();
    struct Step
    {
        Recorder* mComponent;
        bool mVisible;
        std::vector<int> mEmitted;
    };
    // Each step builds on the one before. Hiding P leaves R, index 2; hiding R leaves nothing, so
    // no index is sent; showing Q gives 1; showing P gives 0, as P comes before Q in the list.
    const Step steps[] = {
        {&p, false, {2}},
        {&r, false, {}}, // none visible
        {&q, true, {1}},
        {&p, true, {0}},
    };
    for (const Step& step : steps)
    {
        emitted.clear();
        step.mComponent->setVisible(step.mVisible);
        EXPECT_EQ(emitted, step.mEmitted) << step.mComponent->getName() << " " << step.mVisible;
    }

    // A component's own flag counts, whatever its parent shows.
    fixture.mParent.setVisible(false);
    emitted.clear();
    // P still has its own visible flag set although the hidden parent keeps it off screen, so
    // index 0 is sent. A check that included the parents would find nothing visible.
    q.setVisible(false);
    EXPECT_EQ(emitted, std::vector<int>{0});

    // Once a watched component is gone, nothing more is emitted.
    fixture.mItems[1].reset();
    // Drops anything sent during the destruction itself, so the final check covers just the two
    // visibility changes below.
    emitted.clear();
    q.setVisible(true);
    r.setVisible(true);
    EXPECT_TRUE(emitted.empty());

    const auto error = [&](const char* inXml) {
        return wiringtest::BuildError([&] { delete ui::MultiComponentListener::Create(fixture.Xml(inXml), "l", fixture.mContext); });
    };
    EXPECT_EQ(error("<m><item title='Q'/></m>"), "[MultiComponentListener] Unknown node item");
    EXPECT_EQ(error("<m><smartcomponent/></m>"), "Attribute (title) required not defined");
    EXPECT_EQ(error("<m><smartcomponent title='Z'/></m>"), "The component Z has not been found.");
}

TEST(MouseDispatcher, HandsTheMasksEventsOnByButton)
{
    // P is listed twice: its first entry answers the right button, its second the left. The match
    // is exact, so 'Right_Click' and the empty type fall under the left button together with
    // 'left'.
    const char* xml = "<d mask-name='M'><smartcomponent title='P' event_type='right_click'/>"
                      "<smartcomponent title='Q' event_type='left'/><smartcomponent title='R' event_type='Right_Click'/>"
                      "<smartcomponent title='P' event_type=''/></d>";
    using Mods = juce::ModifierKeys;
    struct Case
    {
        const char* mEvent;
        int mMods;
        Records mExpected;
    };
    // Expected records follow the order of the elements. With both buttons held, all four entries
    // are reached and P gets two calls; with the middle button, none is.
    const Case cases[] = {
        {"click", Mods::rightButtonModifier, {"P.down"}},
        {"click", Mods::leftButtonModifier, {"Q.down", "R.down", "P.down"}},
        {"click", Mods::leftButtonModifier | Mods::rightButtonModifier, {"P.down", "Q.down", "R.down", "P.down"}},
        {"click", Mods::middleButtonModifier, {}},
        {"up", Mods::leftButtonModifier, {"Q.up", "R.up", "P.up"}},
        {"drag", Mods::rightButtonModifier, {"P.drag(top)"}},
        {"drag", Mods::leftButtonModifier, {"Q.drag(top)", "R.drag(top)", "P.drag(top)"}},
    };
    for (const Case& c : cases)
    {
        // A new fixture for each case, since records accumulate and a drag reorders the siblings.
        Components fixture;
        Recorder& mask = fixture.Get(0);
        std::unique_ptr<ui::MouseDispatcher> dispatcher(
            ui::MouseDispatcher::Create(fixture.Xml(xml), "d", fixture.mContext));
        const juce::MouseEvent event = EventWith(mask, Mods(c.mMods));
        const std::string kind = c.mEvent;
        if (kind == "click")
            dispatcher->onSmartComponentClicked(&mask, event);
        else if (kind == "up")
            dispatcher->onSmartComponentMouseUp(&mask, event);
        else
            dispatcher->onSmartComponentMouseDrag(&mask, event);
        EXPECT_EQ(fixture.mRecords, c.mExpected) << c.mEvent << " " << c.mMods;
        // After a drag the mask is back on top of its siblings.
        if (kind == "drag")
            EXPECT_EQ(fixture.mParent.getIndexOfChildComponent(&mask), fixture.mParent.getNumChildComponents() - 1)
            << c.mEvent << " " << c.mMods;
    }

    // Once the mask is gone the dispatcher does nothing.
    Components fixture;
    std::unique_ptr<ui::MouseDispatcher> dispatcher(ui::MouseDispatcher::Create(fixture.Xml(xml), "d", fixture.mContext));
    // Built on P rather than on the mask, which the next line destroys; the event would otherwise
    // refer to a dead component.
    const juce::MouseEvent event = EventWith(fixture.Get(1), Mods(Mods::leftButtonModifier));
    fixture.mItems[0].reset();
    dispatcher->onSmartComponentClicked(nullptr, event);
    EXPECT_TRUE(fixture.mRecords.empty());

    const auto error = [&](const char* inXml) {
        return wiringtest::BuildError([&] { delete ui::MouseDispatcher::Create(fixture.Xml(inXml), "d", fixture.mContext); });
    };
    // The entry still points at the destroyed mask. Removing it also sets up the "Maskcomponent M
    // not found" case below.
    fixture.mContext.mComponents.erase("M");
    EXPECT_EQ(error("<d/>"), "Attribute (mask-name) required not defined");
    EXPECT_EQ(error("<d mask-name='M'/>"), "Maskcomponent M not found for MouseDispatcher d");
    EXPECT_EQ(error("<d mask-name='P'><target/></d>"), "[MOUSE DISPATCHER] Unknown node target");
    EXPECT_EQ(error("<d mask-name='P'><smartcomponent title='Q'/></d>"), "Attribute (event_type) required not defined");
    EXPECT_EQ(error("<d mask-name='P'><smartcomponent title='Z' event_type='x'/></d>"),
              "The MouseDispatcher target component Z has not been found.");
}

// A target destroyed while the dispatcher lives, before an event or by an earlier target's handler,
// is no longer reached; the others still are.
TEST(MouseDispatcher, ATargetThatIsGoneIsSkipped)
{
    const char* xml = "<d mask-name='M'><smartcomponent title='P' event_type='left'/>"
                      "<smartcomponent title='Q' event_type='left'/><smartcomponent title='R' event_type='left'/></d>";
    Components fixture;
    Recorder& mask = fixture.Get(0);
    std::unique_ptr<ui::MouseDispatcher> dispatcher(ui::MouseDispatcher::Create(fixture.Xml(xml), "d", fixture.mContext));
    const juce::MouseEvent event = EventWith(mask, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    // Done after Create, so the dispatcher has already resolved Q and has to notice by itself that
    // it is gone.
    fixture.mItems[2].reset(); // Q
    dispatcher->onSmartComponentClicked(&mask, event);
    dispatcher->onSmartComponentMouseUp(&mask, event);
    dispatcher->onSmartComponentMouseDrag(&mask, event);
    EXPECT_EQ(fixture.mRecords, (Records{"P.down", "R.down", "P.up", "R.up", "P.drag(top)", "R.drag(top)"}));

    // P's handler destroys R mid-dispatch.
    struct Destroyer : Recorder
    {
        Destroyer(Records& ioRecords, std::unique_ptr<Recorder>& ioVictim) : Recorder("P", ioRecords), mVictim(ioVictim) {}
        void mouseDown(const juce::MouseEvent& inEvent) override
        {
            // Recorded before the victim is destroyed, so "P.down" is logged first. With R as the
            // victim, the dispatcher still has Q and R to go through when this handler returns.
            Recorder::mouseDown(inEvent);
            mVictim.reset();
        }
        std::unique_ptr<Recorder>& mVictim;
    };
    Components second;
    // Declared after the fixture, so it is destroyed before the records and the item slot it
    // refers to. Slot 3 is R.
    Destroyer destroyer(second.mRecords, second.mItems[3]);
    // Has to precede Create, which looks targets up by name. The fixture's own P remains a child
    // of the parent but is no longer what the name leads to.
    second.mContext.mComponents["P"] = &destroyer;
    std::unique_ptr<ui::MouseDispatcher> other(ui::MouseDispatcher::Create(second.Xml(xml), "d", second.mContext));
    other->onSmartComponentClicked(&second.Get(0), EventWith(second.Get(0), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    // R is missing because P's handler destroyed it; Q, which stands between them, is still
    // reached.
    EXPECT_EQ(second.mRecords, (Records{"P.down", "Q.down"}));
}

// Linked parameter views: a list of parameters kept in step while the link is on, the link switch
// and its resynchronisation, the controlled link, and the element's attributes.
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/SignalConnector.h"
#include "GUIActions/wiring/ViewLinked.h"
#include "PresetManagerTestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using wiringtest::Bank;
using wiringtest::ErrorOf;

namespace {

// Checks linked parameter views by building one from XML over a bank of parameters, moving a
// parameter through the bank and reading the values back. Link holds the bank, this preset manager
// and the view; tests set start values and item counts first, then call Make, then change
// parameters or call slots. The flag here plays a running preset load, during which a change must
// stay with its own parameter.
struct LoadingManager : PresetManagerTests::TestManager
{
    bool IsPresetLoading() override { return mLoadingNow; }
    bool mLoadingNow = false;
};

// Parameters p1, p2, p3 (defaults 0.5) linked by the element's attributes.
struct Link
{
    explicit Link(const std::string& inAttributes, std::vector<float> inValues = {0.0f, 0.0f, 0.0f})
        : mContext(wiringtest::MakeContext(mBank))
    {
        // Parameter ids start at 1, so the first value goes to p1.
        for (size_t i = 0; i < inValues.size(); ++i)
            mBank.mParams[static_cast<int32_t>(i + 1)].mValue = inValues[i];
        mXml = "<view_linked " + inAttributes +
               "><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/><multiple_params param=\"p3\"/>"
               "</view_linked>";
    }
    ui::ViewLinked& Make(bool inControlled = false)
    {
        std::string text = mXml;
        // Swaps the tag and keeps the rest: 12 is the length of the opening "<view_linked" and 14
        // that of the closing "</view_linked>". Both numbers have to follow if the tag text in the
        // constructor changes.
        if (inControlled)
            text = "<view_linked_controlled param=\"p4\"" + text.substr(12, text.size() - 12 - 14) +
                   "</view_linked_controlled>";
        // The fragment ends with this call while the view lives on in mLink.
        uitest::XmlFragment xml(text);
        if (inControlled)
            mLink.reset(ui::ViewLinkedControlled::Create(xml.Node(), "link", mContext, &mPresets));
        else
            mLink.reset(ui::ViewLinked::CreateVL(xml.Node(), "link", &mPresets, mContext,
                                                 DUI::ParametersAttributes(xml.Node(), "link", mContext, "param")));
        // Reaches the controllers the bank holds once the view is made. The value 0.5 is what the
        // reset cases expect.
        for (auto* controller : mBank.mControllers)
            controller->mDefault = 0.5f;
        return *mLink;
    }
    std::vector<float> Values()
    {
        return {mBank.mParams[1].mValue, mBank.mParams[2].mValue, mBank.mParams[3].mValue};
    }
    // The cast needs the exact signature the slot was registered with, which is why callers spell
    // out the argument types. A missing slot ends this helper but not the calling test.
    template <typename... Args>
    void Call(const std::string& inSlot, Args... inArgs)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mLink->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(Args...)>>(entry.mValue)(inArgs...);
    }

    // The view is declared last and so destroyed first, before the context, the preset manager and
    // the bank it was made from.
    Bank mBank;
    LoadingManager mPresets;
    DUI::UIBuilderContext mContext;
    std::string mXml;
    std::unique_ptr<ui::ViewLinked> mLink;
};

using Values = std::vector<float>;

} // namespace

TEST(ViewLinked, EachModeMovesTheOthersByItsRule)
{
    struct Case
    {
        const char* mAttributes;
        Values mStart;
        float mSecond;
        Values mExpected;
    };
    // Without a mode the others copy the moved value. In the increasing mode they move just enough
    // to keep the order: raising p2 to 0.9 lifts p3 from 0.8 and leaves p1, lowering p2 to 0.1
    // pulls p1 down and leaves p3.
    const Case cases[] = {
        {"", {0.0f, 0.0f, 0.0f}, 0.3f, {0.3f, 0.3f, 0.3f}},
        {"mode=\"increasing\"", {0.2f, 0.5f, 0.8f}, 0.9f, {0.2f, 0.9f, 0.9f}},
        {"mode=\"increasing\"", {0.2f, 0.5f, 0.8f}, 0.1f, {0.1f, 0.1f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        Link link(c.mAttributes, c.mStart);
        link.Make();
        link.mBank.Change(2, c.mSecond);
        EXPECT_EQ(link.Values(), c.mExpected) << c.mAttributes << " " << c.mSecond;
    }

    // Items: the second at item 3 of 4 raises the third to item 3 of its own 8 (3 / 8).
    Link discrete("mode=\"discrete-increasing\"");
    for (int32_t id : {1, 2})
        discrete.mBank.mParams[id].mItems = 4;
    // Item counts go in before Make, because the discrete mode refuses parameters without items at
    // creation.
    discrete.mBank.mParams[3].mItems = 8;
    discrete.Make();
    // 0.8 of 4 items is 3.2, hence item 3. p1 is already lower and stays at 0.
    discrete.mBank.Change(2, 0.8f);
    EXPECT_EQ(discrete.Values(), (Values{0.0f, 0.8f, 0.375f}));

    // A parameter taken out of the link neither follows nor leads.
    Link notified("");
    notified.Make();
    // The first number is a position in the list counted from 0, so 2 means p3; the second takes
    // it out.
    notified.Call<int, int>("Parameter_NotifyIdx", 2, 0);
    notified.mBank.Change(2, 0.3f);
    EXPECT_EQ(notified.Values(), (Values{0.3f, 0.3f, 0.0f}));
    notified.mBank.Change(3, 0.9f);
    EXPECT_EQ(notified.Values(), (Values{0.3f, 0.3f, 0.9f}));
}

TEST(ViewLinked, NothingPropagatesWhileUnlinkedOrWhileAPresetLoads)
{
    Link link("start-as-unlinked=\"1\"", {0.1f, 0.2f, 0.3f});
    link.Make();
    EXPECT_EQ(link.Values(), (Values{0.1f, 0.2f, 0.3f})) << "nothing moves at creation";
    link.mBank.Change(1, 0.4f);
    EXPECT_EQ(link.Values(), (Values{0.4f, 0.2f, 0.3f}));

    link.mLink->ToggleLinkedViewActive(1);
    EXPECT_EQ(link.Values(), (Values{0.4f, 0.4f, 0.4f})) << "without affinity the first leads";

    link.mPresets.mLoadingNow = true;
    link.mBank.Change(2, 0.9f);
    EXPECT_EQ(link.Values(), (Values{0.4f, 0.9f, 0.4f}));
    link.mPresets.mLoadingNow = false;
    // The values that drifted apart during the load stay so until the next ordinary change, which
    // brings them together again.
    link.mBank.Change(2, 0.6f);
    EXPECT_EQ(link.Values(), (Values{0.6f, 0.6f, 0.6f}));

    // A write of several parameters that is no move of one (a load, an A/B switch, a paste, an undo).
    {
        // Holds for the enclosing braces. p2 keeping its 0.6 shows that neither write inside
        // spread.
        const DUI::ScopedOutsideWrite outside;
        link.mBank.Change(1, 0.2f);
        link.mBank.Change(3, 0.8f);
    }
    EXPECT_EQ(link.Values(), (Values{0.2f, 0.6f, 0.8f}));
}

TEST(ViewLinked, SwitchingResynchronisesByAffinityAndResetsOnUnlink)
{
    struct Case
    {
        const char* mAttributes;
        std::vector<int> mSwitches;
        Values mExpected;
    };
    // Positions in rst-on-unlink count from 0, so "0;2" resets p1 and p3 and leaves p2 at 0.6. The
    // last case switches on a link that is already on: the values stay apart, so there is no
    // resynchronisation without a real switch. The reset affinity also acts when unlinking.
    const Case cases[] = {
        {"start-as-unlinked=\"1\" link-affinity=\"max\"", {1}, {0.8f, 0.8f, 0.8f}},
        {"start-as-unlinked=\"1\" link-affinity=\"min\"", {1}, {0.2f, 0.2f, 0.2f}},
        {"start-as-unlinked=\"1\" link-affinity=\"reset\"", {1}, {0.5f, 0.5f, 0.5f}},
        {"link-affinity=\"reset\"", {0}, {0.5f, 0.5f, 0.5f}},
        {"rst-on-unlink=\"0;2\"", {0}, {0.5f, 0.6f, 0.5f}},
        {"rst-on-unlink=\"0;2\"", {1, 1}, {0.2f, 0.6f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        Link link(c.mAttributes, {0.2f, 0.6f, 0.8f});
        link.Make();
        for (const int on : c.mSwitches)
            link.mLink->ToggleLinkedViewActive(on);
        EXPECT_EQ(link.Values(), c.mExpected) << c.mAttributes;
    }
}

TEST(ViewLinked, TheConditionStopsTheLinkWhileLinkedElsewhere)
{
    Link link("ignore-updates-condition=\"1\" idx=\"4\"");
    link.Make();
    struct Probe : DUI::Slots
    {
        Probe()
        {
            RegisterSlot("Take", std::function<void(int)>([this](int i) { mTaken.push_back(i); }));
        }
        // Connections end here, while mTaken still exists; members are destroyed after the
        // destructor body.
        ~Probe() override { ExpireSlotConnections(); }
        std::vector<int> mTaken;
    } probe;
    ASSERT_TRUE(DUI::SignalConnector(link.mLink.get(), &probe).Connect("IsLinkedAlready", "Take"));

    // The first number is matched against the link's own idx, 4; the second says whether it is
    // linked elsewhere.
    link.Call<int, int>("CheckLink", 4, 1);
    link.mBank.Change(1, 0.3f);
    EXPECT_EQ(link.Values(), (Values{0.3f, 0.0f, 0.0f}));
    // Another idx, so the block set above stays in force and p1 still moves alone.
    link.Call<int, int>("CheckLink", 5, 0);
    link.mBank.Change(1, 0.4f);
    EXPECT_EQ(link.Values(), (Values{0.4f, 0.0f, 0.0f}));
    link.Call<int, int>("CheckLink", 4, 0);
    link.mBank.Change(1, 0.5f);
    EXPECT_EQ(link.Values(), (Values{0.5f, 0.5f, 0.5f}));

    link.Call<int>("ToggleLinkedViewActive", 0);
    link.Call<int>("ToggleLinkedViewActive", 0);
    link.Call<int>("ToggleLinkedViewActive", 1);
    // Three calls give two signals, both carrying the link's own idx.
    EXPECT_EQ(probe.mTaken, (std::vector<int>{4, 4}));
}

TEST(ViewLinked, AControlledLinkFollowsItsControlParameter)
{
    // Built again (an editor reopened), the link is on exactly when its control is, and moves nothing.
    for (const char* attributes : {"", "start-as-unlinked=\"1\""})
    {
        Link on(attributes, {0.1f, 0.2f, 0.3f});
        // Set before Make, since the link takes its first state from the control at creation. The
        // start-as-unlinked attribute does not override it.
        on.mBank.mParams[4].mValue = 1.0f;
        EXPECT_TRUE(on.Make(true).IsActive()) << attributes;
        EXPECT_EQ(on.Values(), (Values{0.1f, 0.2f, 0.3f}));
        on.mBank.Change(2, 0.7f);
        EXPECT_EQ(on.Values(), (Values{0.7f, 0.7f, 0.7f}));
    }

    Link link("", {0.1f, 0.2f, 0.3f});
    link.mBank.mParams[4].mValue = 0.0f;
    ui::ViewLinked& controlled = link.Make(true);
    EXPECT_FALSE(controlled.IsActive()) << "off while its control is off";
    EXPECT_EQ(controlled.GetLinkedParams(), (std::vector<int32_t>{1, 2, 3}));

    // Writing the off value again must not switch the link.
    link.mBank.Change(4, 0.0f);
    EXPECT_FALSE(controlled.IsActive());
    link.mBank.Change(2, 0.7f);
    EXPECT_EQ(link.Values(), (Values{0.1f, 0.7f, 0.3f}));
    // 0.5 already counts as on. The link then resynchronises from the first parameter, so p2 loses
    // its 0.7 and all three take 0.1.
    link.mBank.Change(4, 0.5f);
    EXPECT_TRUE(controlled.IsActive());
    EXPECT_EQ(link.Values(), (Values{0.1f, 0.1f, 0.1f}));
}

TEST(ViewLinked, MalformedElementsAreRefused)
{
    // Expected texts are matched as a prefix, so a message may go on after them. The last entry is
    // accepted: empty pieces in the list are skipped.
    const std::pair<const char*, const char*> cases[] = {
        {"mode=\"linked\"", "Unknown mode linked for ViewLinked"},
        {"link-affinity=\"Max\"", "Unknown affinity Max for ViewLinked"},
        {"mode=\"discrete-increasing\"", "Trying to use the discrete inscreasing mode with non discrete parameters"},
        {"rst-on-unlink=\"3\"", "[ViewLinked] Resettable idx bigger than param list size."},
        {"rst-on-unlink=\"-1\"", "[ViewLinked] Resettable idx bigger than param list size."},
        // Present, the condition needs its index even when it is off.
        {"ignore-updates-condition=\"0\"",
         "[ViewLinked] link have ignore-updates-condition attribute set to 1 but no idx is set. "},
        {"start-as-unlinked=\"yes\"", "Invalid argument for attribute"},
        {"rst-on-unlink=\"1;;2;\"", "no error"},
    };
    for (const auto& [attributes, error] : cases)
    {
        Link link(attributes);
        EXPECT_EQ(ErrorOf([&] { link.Make(); }).find(error), 0u) << attributes << " -> " << ErrorOf([&] { link.Make(); });
    }

    Link controlled("");
    // Replaces the XML and parses it directly, because Make would add the param attribute whose
    // absence is tested here.
    controlled.mXml = "<view_linked_controlled><multiple_params param=\"p1\"/></view_linked_controlled>";
    uitest::XmlFragment xml(controlled.mXml);
    EXPECT_EQ(ErrorOf([&] { ui::ViewLinkedControlled::Create(xml.Node(), "link", controlled.mContext, nullptr); }),
              "ViewLinkedControlled requires a paramId");
}

// The linked component parameter dispatcher: members of a numbered family follow their master by
// its value, by their own offset or by the same step.
#include "DeclarativeUI/SignalConnector.h"
#include "GUIActions/wiring/LinkedComponentParamDispatcher.h"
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

// The family "p1" to "p3" (positions 0 to 2).
struct Family
{
    // The attributes are pasted into the element, so each test picks its linking mode. The XML
    // lives just for this constructor; the dispatcher made from it stays.
    explicit Family(const std::string& inAttributes) : mContext(wiringtest::MakeContext(mBank))
    {
        uitest::XmlFragment xml("<linkedcompparamdispatcher param_prefix=\"p\" params_count=\"3\" " + inAttributes +
                                "/>");
        mDispatcher.reset(ui::LinkedComponentParamDispatcher::Create(xml.Node(), "family", mContext));
    }
    // A plain reference into the bank: writing through it tells nobody, unlike mBank.Change. Ids
    // are those of the parameters, 1 to 3, while SetStatus takes positions 0 to 2.
    float& Value(int32_t inId) { return mBank.mParams[inId].mValue; }

    // The order matters: the context is built from the bank, and the dispatcher, declared last, is
    // destroyed while both still exist.
    Bank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<ui::LinkedComponentParamDispatcher> mDispatcher;
};

} // namespace

TEST(LinkedComponentParamDispatcher, LinkedMembersFollowTheMasterByTheirRule)
{
    struct Case
    {
        const char* mAttributes;
        float mMember;
        float mMasterFrom;
        float mMasterTo;
        float mExpected;
    };
    // With neither attribute the member moves by the master's step: 0.2 + (0.7 - 0.5) = 0.4.
    // keep_diff gets the same 0.4 by adding the offset 0.2 - 0.5 = -0.3 to 0.7. absolute_link
    // copies 0.7, and wins when both are given. The last row would reach 0.1 - 0.3 = -0.2 and
    // stops at 0.
    const Case cases[] = {
        {"keep_diff=\"1\"", 0.2f, 0.5f, 0.7f, 0.4f},
        {"", 0.2f, 0.5f, 0.7f, 0.4f},
        {"absolute_link=\"1\"", 0.2f, 0.5f, 0.7f, 0.7f},
        {"keep_diff=\"1\" absolute_link=\"1\"", 0.2f, 0.5f, 0.7f, 0.7f},
        {"", 0.9f, 0.9f, 0.6f, 0.6f},
        {"", 0.1f, 0.9f, 0.6f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Family family(c.mAttributes);
        family.Value(1) = c.mMasterFrom;
        family.Value(2) = c.mMember;
        // Status 3 makes position 0 (parameter 1) the master and status 1 links position 1
        // (parameter 2). Both values are in place by then, since the offset and the step are
        // measured from them.
        family.mDispatcher->SetStatus(0, 3);
        family.mDispatcher->SetStatus(1, 1);
        family.Value(1) = c.mMasterTo;
        family.mDispatcher->MasterChanged(1, c.mMasterTo);
        EXPECT_FLOAT_EQ(family.Value(2), c.mExpected) << c.mAttributes << " " << c.mMember;
        EXPECT_FLOAT_EQ(family.Value(3), 0.0f) << "an unlinked member stays";
    }
}

TEST(LinkedComponentParamDispatcher, DifferencesAreRecordedOnceAndFollowTheUsersMoves)
{
    Family family("keep_diff=\"1\"");
    family.Value(1) = 0.5f;
    family.Value(2) = 0.2f;
    family.mDispatcher->SetStatus(0, 3);
    family.mDispatcher->SetStatus(1, 1);
    // This direct write is not announced, so the offset stays 0.2 - 0.5 = -0.3 and the master at
    // 0.6 gives 0.3. An offset taken again at the second link would give 0.5.
    family.Value(2) = 0.4f;
    family.mDispatcher->SetStatus(1, 1); // a second link keeps the first difference
    family.mDispatcher->MasterChanged(1, 0.6f);
    EXPECT_FLOAT_EQ(family.Value(2), 0.3f);

    // The user moves the member on its own: its new offset is kept.
    family.mBank.Change(2, 0.5f);
    // The new offset is measured from the master's last reported 0.6: 0.5 - 0.6 = -0.1, so 0.7
    // gives 0.6. Measured from the 0.5 it started at, the result would be 0.7.
    family.mDispatcher->MasterChanged(1, 0.7f);
    EXPECT_FLOAT_EQ(family.Value(2), 0.6f);

    // Unlinked then linked again: a new difference.
    family.mDispatcher->SetStatus(1, 0);
    family.Value(2) = 0.1f;
    family.mDispatcher->SetStatus(1, 1);
    // The new offset is 0.1 - 0.7 = -0.6, so 0.8 gives 0.2.
    family.mDispatcher->MasterChanged(1, 0.8f);
    EXPECT_FLOAT_EQ(family.Value(2), 0.2f);
    // Changes of another member than the master move nothing.
    family.mDispatcher->MasterChanged(2, 0.0f);
    EXPECT_FLOAT_EQ(family.Value(2), 0.2f);
}

TEST(LinkedComponentParamDispatcher, AMemberLinkedBeforeAnyMasterKeepsItsValue)
{
    for (const char* attributes : {"keep_diff=\"1\"", ""})
    {
        Family family(attributes);
        family.Value(2) = 0.3f;
        family.mDispatcher->SetStatus(1, 1);
        family.mDispatcher->MasterChanged(1, 0.9f); // no master yet: nothing moves
        EXPECT_FLOAT_EQ(family.Value(2), 0.3f) << attributes;

        family.Value(1) = 0.5f;
        family.mDispatcher->SetStatus(0, 3);
        // A report of the value the master already had moves nothing. Had the ignored 0.9 been
        // kept as the reference, the step to 0.5 would have pulled the member down.
        family.mDispatcher->MasterChanged(1, 0.5f);
        EXPECT_FLOAT_EQ(family.Value(2), 0.3f) << attributes;
        family.mDispatcher->MasterChanged(1, 0.6f);
        EXPECT_FLOAT_EQ(family.Value(2), 0.4f) << attributes;
    }
}

TEST(LinkedComponentParamDispatcher, SignalModeAsksInsteadOfSetting)
{
    Family family("update-mode=\"signal\" absolute_link=\"1\"");
    struct Probe : DUI::Slots
    {
        Probe()
        {
            RegisterSlot("Take", std::function<void(int, float)>([this](int id, float v) {
                             mTaken.push_back(std::to_string(id) + "=" + std::to_string(v).substr(0, 3));
                         }));
        }
        // The slot writes to mTaken, so the connections are ended here, before the members go.
        ~Probe() override { ExpireSlotConnections(); }
        std::vector<std::string> mTaken;
    } probe;
    ASSERT_TRUE(DUI::SignalConnector(family.mDispatcher.get(), &probe).Connect("lcpd_updateparam", "Take"));
    family.Value(1) = 0.5f;
    family.Value(3) = 0.7f;
    family.mDispatcher->SetStatus(0, 3);
    family.mDispatcher->SetStatus(1, 1);
    family.mDispatcher->SetStatus(2, 1);
    family.mDispatcher->MasterChanged(1, 0.7f);
    EXPECT_EQ(probe.mTaken, std::vector<std::string>{"2=0.7"}) << "a member already there is not asked";
    // The slot sets nothing, so the value stays 0: the dispatcher left the write to its listener.
    EXPECT_FLOAT_EQ(family.Value(2), 0.0f);


    // Finding the text at 0 means that the error starts with it; another error would give npos.
    EXPECT_EQ(ErrorOf([] {
                  Bank bank;
                  DUI::UIBuilderContext context = wiringtest::MakeContext(bank);
                  uitest::XmlFragment xml("<linkedcompparamdispatcher params_count=\"3\"/>");
                  ui::LinkedComponentParamDispatcher::Create(xml.Node(), "family", context);
              }).find("[LINKED COMPONENT PARAM DISPATCHER] Missing attribute param_prefix"),
              0u);
}

// A family of no parameters (a count of 0) builds and links nothing, whatever its slots hear.
TEST(LinkedComponentParamDispatcher, AnEmptyFamilyBuildsAndLinksNothing)
{
    Bank bank;
    DUI::UIBuilderContext context = wiringtest::MakeContext(bank);
    uitest::XmlFragment xml("<linkedcompparamdispatcher param_prefix=\"p\" params_count=\"0\"/>");
    std::unique_ptr<ui::LinkedComponentParamDispatcher> dispatcher(
        ui::LinkedComponentParamDispatcher::Create(xml.Node(), "family", context));
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_TRUE(dispatcher->GetEntries().empty());
    // Position 0 does not exist in an empty family, so neither status may reach for an entry.
    dispatcher->SetStatus(0, 3);
    dispatcher->SetStatus(0, 1);
    dispatcher->MasterChanged(1, 0.5f);
    dispatcher->UpdateViewFromModel(1);
    EXPECT_TRUE(bank.mControllers.empty());
}

#include "DeclarativeUI/ElementHash.h"
#include "GUIActions/LayoutActions.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/WiringActions.h"
#include "UITestSupport.h"
#include "widgets/meters/Led.h"
#include "widgets/PendingWidget.h"

#include <gtest/gtest.h>

namespace ui = Norvane::JuceNorvaneLib;

using ui::DeclarativeUI::HashElementName;

TEST(ElementHash, KnownNamesAndSignedBytes)
{
    struct Case
    {
        const char* mName;
        uint64_t mHash;
    };
    const Case cases[] = {
        {"", 5381u},
        {"led", 193498042u},
        // Bytes above 0x7F count as negative: 5381 * 33 - 61, then * 33 - 87.
        {"\xC3\xA9", 5857809u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashElementName(c.mName), c.mHash) << c.mName;
    // The arithmetic wraps modulo 2^64 for long names.
    uint64_t expected = 5381u;
    const std::string longName(40, 'z');
    for (char c : longName)
        expected = expected * 33u + static_cast<uint64_t>(c);
    EXPECT_EQ(HashElementName(longName), expected);
    EXPECT_NE(HashElementName("led"), HashElementName("Led"));
    EXPECT_NE(HashElementName("led"), HashElementName("LED"));
}

TEST(PendingClasses, NameByTitleAndLogOncePerClass)
{
    uitest::EnsureJuceGui();
    // Every class the factories name is built: stand-in names keep the pending bodies tested.
    ui::PendingWidget first("first", "FirstStandInWidget");
    EXPECT_EQ(first.getName(), "first");
    EXPECT_STREQ(first.GetPendingClassName(), "FirstStandInWidget");
    // The first of each class logged; a second one of any class already made does not.
    EXPECT_FALSE(ui::PendingWidget::LogNotBuiltOnce("FirstStandInWidget"));
    ui::PendingWidget second("second", "SecondStandInWidget");
    EXPECT_FALSE(ui::PendingWidget::LogNotBuiltOnce("SecondStandInWidget"));
    EXPECT_FALSE(ui::PendingWidget::IsLoggedNotBuilt("OtherNeverMadeClassName"));
    EXPECT_TRUE(ui::PendingWidget::LogNotBuiltOnce("NeverMadeClassName"));
    // What was logged can be asked afterwards, by the class name.
    EXPECT_TRUE(ui::PendingWidget::IsLoggedNotBuilt("FirstStandInWidget"));
    EXPECT_TRUE(ui::PendingWidget::IsLoggedNotBuilt("NeverMadeClassName"));
    EXPECT_FALSE(ui::PendingWidget::IsLoggedNotBuilt("OtherNeverMadeClassName"));

    ui::PendingAction action("modulation", "StandInAction");
    EXPECT_EQ(action.GetListenerName(), "modulation");
    EXPECT_FALSE(ui::PendingWidget::LogNotBuiltOnce("StandInAction"));
}

/*
 * Checks the constant instrument rows and the texts and numbers derived from them: full names,
 * keys, web names, product page addresses, slot prefixes and variation counts. The lookups share
 * one convention: an unknown text gives index 0, and an index past the last row gives an empty
 * string. The variation tests also read InstrumentVariationTable, a shared instance, so their
 * fixture swaps in known entries before each test and puts the saved ones back afterwards.
 */
#include "Params/InstrumentIds.h"
#include "Params/InstrumentVariationTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::WrapperLib;

TEST(InstrumentIds, FullNamesOfTheFixedRows)
{
    struct Case
    {
        uint32_t mIndex;
        const char* mFullName;
    };
    // Row 0 has an empty name, and 50 and 0xFFFFFFFF lie past the last row. Rows 16 and 28 share
    // the name column "Brisquel", and only the generation shown in row 28 tells their full names
    // apart.
    const Case cases[] = {
        {0, ""}, {1, "Tonebay 4"}, {15, "Yarrowen S"}, {16, "Brisquel"}, {28, "Brisquel 2"}, {50, ""}, {0xFFFFFFFF, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstrumentIds::GetInstrumentName(c.mIndex), c.mFullName) << "row " << c.mIndex;

    // Row 15 never shows its generation.
    EXPECT_GE(InstrumentIds::kInstrumentRows[15].mGeneration, 2);
}

TEST(InstrumentIds, LookupsByFullNameAndByKey)
{
    EXPECT_EQ(InstrumentIds::GetCurrentInstrumentIndex(), 28u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("Brisquel 2"), 28u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("Brisquel"), 16u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("Tonebay 4"), 1u);
    // A full name has to match whole and case for case. "Tonebay" lacks its generation and
    // "brisquel 2" differs in one letter, so both give 0, just like an unknown name.
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("Tonebay"), 0u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("brisquel 2"), 0u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName("No Such Instrument"), 0u);

    // Keys compare the name column only: the first of the two "Brisquel" rows.
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromKey("Brisquel"), 16u);
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromKey("Tonebay"), 1u);
    // The name column holds no generation, so a full name that shows one is not a key.
    EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromKey("Brisquel 2"), 0u);

    EXPECT_EQ(InstrumentIds::GetInstrumentKey(28), "Brisquel");
    EXPECT_EQ(InstrumentIds::GetInstrumentKey(50), "");
    // The web name is a column of its own and cannot be worked out from the key: row 28 has the
    // key "Brisquel" but the web name "brisquel-v".
    EXPECT_EQ(InstrumentIds::GetInstrumentWebName(28), "brisquel-v");
    EXPECT_EQ(InstrumentIds::GetInstrumentWebName(1), "tonebay");
    EXPECT_EQ(InstrumentIds::GetInstrumentWebName(50), "");

    EXPECT_FALSE(InstrumentIds::IsCurrentInstrumentInBrowserGroup());
    EXPECT_NE(InstrumentIds::kInstrumentRows[28].mType, 0);
    EXPECT_EQ(InstrumentIds::kInstrumentRows[1].mType, 4);
}

TEST(InstrumentIds, EveryRowIsFoundByItsOwnFullNameAndHasWellFormedColumns)
{
    // Starts at 1 because row 0 stands for no instrument and has an empty name.
    for (uint32_t index = 1; index < InstrumentIds::kNbInstruments; ++index)
    {
        SCOPED_TRACE(index);
        const InstrumentIds::InstrumentRow& row = InstrumentIds::kInstrumentRows[index];
        // The round trip also proves that full names are unique: if two rows shared one, the
        // lookup could return only one of their indices and the other row would fail here.
        EXPECT_EQ(InstrumentIds::GetInstrumentIndexFromName(InstrumentIds::GetInstrumentName(index)), index);
        const std::string identifier = row.mIdentifier;
        const std::string webName = row.mWebName;
        EXPECT_FALSE(identifier.empty());
        EXPECT_FALSE(webName.empty());
        // The casts matter because std::islower and std::isdigit are undefined for negative char
        // values. An identifier may not contain a hyphen, while a web name may.
        for (char c : identifier)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)));
        for (char c : webName)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                        c == '-');
    }
}

TEST(InstrumentIds, ProductPagesAppendTheWebName)
{
    const std::string resources = InstrumentIds::GetProductResourcesUrl(28);
    const std::string faq = InstrumentIds::GetProductFaqUrl(28);
    const std::string resourcesTail = "brisquel-v/resources";
    const std::string faqTail = "brisquel-v/faq";
    // Stops the test before the subtractions below, which would wrap around for an address shorter
    // than its tail and make substr throw.
    ASSERT_GT(resources.size(), resourcesTail.size());
    ASSERT_GT(faq.size(), faqTail.size());
    EXPECT_EQ(resources.substr(resources.size() - resourcesTail.size()), resourcesTail);
    EXPECT_EQ(faq.substr(faq.size() - faqTail.size()), faqTail);
    // What remains without the tails has to be the same base address for both pages.
    EXPECT_EQ(resources.substr(0, resources.size() - resourcesTail.size()), faq.substr(0, faq.size() - faqTail.size()));
}

TEST(InstrumentIds, SlotNaming)
{
    struct Case
    {
        uint32_t mSlot;
        uint32_t mKind;
        const char* mPrefix;
        const char* mDisplayName;
    };
    // Prefixes of kinds 4, 13 and 26 count from 0 but their display names count from 1, so slot 1
    // of kind 4 gives "Patch1_" and "Patch 2". Kind 1 uses the slot number in both and leaves slot
    // 0 unnamed. Kinds 0, 28 and 50 have no slot names at all.
    const Case cases[] = {
        {0, 1, "", ""},           {1, 1, "_Slot1_", "Part 1"}, {2, 1, "_Slot2_", "Part 2"},
        {0, 4, "Patch0_", "Patch 1"}, {1, 4, "Patch1_", "Patch 2"}, {0, 7, "PROG0_", "Upper"},
        {2, 7, "PROG2_", "Lower"},   {0, 13, "Voice0_", "Voice 1"}, {2, 26, "Voice2_", "Voice 3"},
        {1, 0, "", ""},           {1, 28, "", ""},             {1, 50, "", ""},
    };
    for (const Case& c : cases)
    {
        const auto naming = InstrumentIds::GetSlotNaming(c.mSlot, c.mKind);
        EXPECT_EQ(naming.first, c.mPrefix) << "slot " << c.mSlot << " kind " << c.mKind;
        EXPECT_EQ(naming.second, c.mDisplayName) << "slot " << c.mSlot << " kind " << c.mKind;
    }

    EXPECT_EQ(InstrumentIds::GetSlotParamName(0, "Volume"), "Volume");
    EXPECT_EQ(InstrumentIds::GetSlotParamName(1, "Volume"), "_Slot1_Volume");
    EXPECT_EQ(InstrumentIds::GetSlotParamName(2, "Volume"), "_Slot2_Volume");
    // The parameter name is the host's prefix followed by the name, whatever the slot.
    for (uint32_t slot : {0u, 1u, 2u, 12u, 4294967295u})
        for (const std::string name : {"", "Volume", "A rather long parameter name past the short buffer"})
            EXPECT_EQ(InstrumentIds::GetSlotParamName(slot, name),
                      InstrumentIds::GetSlotNaming(slot, InstrumentIds::kTonebayIndex).first + name)
                << "slot " << slot << " name " << name;
}

class InstrumentVariations : public testing::Test
{
protected:
    void SetUp() override
    {
        auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
        // The copy has to be made before clear(), because entries is a reference to the shared
        // table itself.
        mSaved = entries;
        entries.clear(); // the browser fills the product's entries when it is first made
        // The leading flag decides whether the variations count: 5 is worth three, while 8 is
        // worth one despite its two names.
        entries[5] = {true, {"Bright", "Warm", "Felt"}};
        entries[8] = {false, {"Ignored", "Also ignored"}};
    }
    // Runs after a failed assertion too, so the test entries do not leak into later tests.
    void TearDown() override { InstrumentVariationTable::GetInstance()->mEntries = mSaved; }

    std::map<uint32_t, InstrumentVariationTable::Entry> mSaved;
};

// The texts are turned into a set of indices that includes 0 even when the list does not, which is
// why duplicates and an explicit "0" add nothing.
TEST_F(InstrumentVariations, CountDistinctInstrumentsWithTheirVariations)
{
    EXPECT_EQ(InstrumentIds::CountInstrumentVariations({}), 1);         // index 0 alone
    EXPECT_EQ(InstrumentIds::CountInstrumentVariations({"3", "3"}), 2); // 0 and 3
    EXPECT_EQ(InstrumentIds::CountInstrumentVariations({"0"}), 1);
    EXPECT_EQ(InstrumentIds::CountInstrumentVariations({"5", "3"}), 5); // 0, 3, and 5 with three
    EXPECT_EQ(InstrumentIds::CountInstrumentVariations({"8"}), 2);      // not marked: counts 1
}

TEST_F(InstrumentVariations, TextsThatAreNoNumberAreRejected)
{
    try
    {
        InstrumentIds::CountInstrumentVariations({"3", "abc"});
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& error)
    {
        // This is the Visual C++ library's wording for std::stoi; other standard libraries word it
        // differently. One bad text fails the whole call, even after a valid "3".
        EXPECT_STREQ(error.what(), "invalid stoi argument");
    }
    try
    {
        // Too large for a 32-bit int, whose maximum is 2147483647.
        InstrumentIds::CountInstrumentVariations({"99999999999"});
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "stoi argument out of range");
    }
}

TEST_F(InstrumentVariations, VariationStartIsTheCountOfTheIndicesBefore)
{
    // The order of the list does not matter, since the counts add up by ascending index: 0 starts
    // at 0, 3 at 1, 5 at 2, and 28 at 1 + 1 + 3 = 5. The name is the first variation where the
    // entry is marked, otherwise the instrument's name without its generation.
    const std::vector<std::string> list = {"28", "5", "3"};
    EXPECT_EQ(InstrumentIds::GetInstrumentVariationStart(list, 0), std::make_pair(0, std::string()));
    EXPECT_EQ(InstrumentIds::GetInstrumentVariationStart(list, 3), std::make_pair(1, std::string("Dunmere")));
    EXPECT_EQ(InstrumentIds::GetInstrumentVariationStart(list, 5), std::make_pair(2, std::string("Bright")));
    EXPECT_EQ(InstrumentIds::GetInstrumentVariationStart(list, 28), std::make_pair(5, std::string("Brisquel")));
    // An index that is not in the list gives the same pair as index 0, so the result alone does
    // not tell them apart.
    EXPECT_EQ(InstrumentIds::GetInstrumentVariationStart(list, 16), std::make_pair(0, std::string()));
}

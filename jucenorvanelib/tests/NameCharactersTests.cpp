/*
 * Pins down the characters that preset name and comment fields accept, both the exact sets and
 * their effect on sample texts. The comment set is the name set plus the extra characters.
 */
#include "Preset/PresetNameCharacters.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvane::JuceNorvaneLib;

namespace {

bool Accepts(const std::string& inAllowed, const std::string& inTyped)
{
    // Works byte by byte, so a UTF-8 letter such as \xc3\xa9 is refused through its bytes. Empty
    // text is accepted.
    return inTyped.find_first_not_of(inAllowed) == std::string::npos;
}

} // namespace

TEST(NameCharacters, SetsHoldTheCharactersInOrder)
{
    EXPECT_EQ(std::string(PresetNameCharacters),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'");
    // The sizeof leaves out the terminator and needs a true array: 26 + 26 + 10 letters and digits
    // plus 12 signs make 74.
    EXPECT_EQ(sizeof(PresetNameCharacters) - 1, 74u);
    EXPECT_EQ(std::string(PresetTextExtraCharacters), ",;:!?=<>#/\\\"");
    EXPECT_EQ(sizeof(PresetTextExtraCharacters) - 1, 12u);
}

TEST(NameCharacters, NameAndCommentFields)
{
    const std::string name = PresetNameCharacters;
    const std::string comment = name + PresetTextExtraCharacters;
    struct Case
    {
        const char* mTyped;
        bool mName;
        bool mComment;
    };
    for (const Case& c : {
             Case{"Grand Piano (Soft) [v2] {x} & Tom's_-.", true, true},
             Case{"a/b", false, true},
             Case{"a:b", false, true},
             Case{"Why? Yes! a=b; <c>, #1 \\ \"q\"", false, true},
             Case{"Caf\xc3\xa9", false, false},
             Case{"\xc3\x85ngstr\xc3\xb6m", false, false},
             Case{"tab\there", false, false},
             Case{"50%", false, false},
             Case{"a*", false, false},
         })
    {
        EXPECT_EQ(Accepts(name, c.mTyped), c.mName) << c.mTyped;
        EXPECT_EQ(Accepts(comment, c.mTyped), c.mComment) << c.mTyped;
    }
}

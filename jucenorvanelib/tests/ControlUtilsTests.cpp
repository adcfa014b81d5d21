// The small helpers shared by controls and dialogs: configuration names, integer texts, the byte
// attributes (checked before they are narrowed to a byte) and the byte flags of attribute tables.
#include "AttributesHolder.h"
#include "UITestSupport.h"
#include "widgets/ControlUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Runs the call and returns the exception's message cut before its source location, so
// expectations need not change when the throwing code moves. The cut starts at the last '(' before
// the final "::Line ", so a message ending in "(max 128)" and followed by a location keeps its own
// parentheses. Exceptions not derived from std::exception pass through.
std::string ErrorOf(const std::function<void()>& inCall)
{
    try
    {
        inCall();
    }
    catch (const std::exception& error)
    {
        const std::string text = error.what();
        const size_t line = text.rfind("::Line ");
        // Without the npos check, rfind would search the whole text and cut "(max 128)" off a
        // message that carries no location.
        const size_t open = line == std::string::npos ? std::string::npos : text.rfind('(', line);
        return open == std::string::npos ? text : text.substr(0, open);
    }
    return "no exception";
}

} // namespace

TEST(ControlUtils, ConfigNamesAreCheckedForLengthThenEmptinessThenCharacters)
{
    const std::string kLength4 = "The name's length cannot exceed 4 characters";
    const std::string kEmpty = "Please enter a name for this config";
    const std::string kCharacters = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
    struct Case
    {
        std::string mName;
        std::size_t mMax;
        std::string mMessage; // empty: valid
    };
    // The limit is inclusive: "abcd" passes with 4 and "abcde" does not. The embedded NUL needs
    // the explicit length 3, since the literal alone would end at it and give the valid name "a".
    // Letters outside ASCII, here as UTF-8 bytes, count as bad characters.
    const std::vector<Case> cases = {
        {"abcde", 4, kLength4},
        {"", 10, kEmpty},
        {"a/b", 10, kCharacters},
        {"a\\b", 10, kCharacters},
        {std::string("a\0b", 3), 10, kCharacters},
        {"\xc3\xa9t\xc3\xa9", 10, kCharacters},
        {"My (live) set_2.1 [A]&{B}-'x'", 40, ""},
        {"abcd", 4, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // The seed text shows that a valid name leaves the caller's message as it was.
        std::string message = "untouched";
        EXPECT_EQ(IsConfigNameValid(c.mName, c.mMax, message), c.mMessage.empty());
        EXPECT_EQ(message, c.mMessage.empty() ? "untouched" : c.mMessage);
    }
}

TEST(ControlUtils, IntegerTextsAreWholeSignedDigitRuns)
{
    // Only the form counts, not the magnitude: the 30-digit run is accepted although no 64-bit
    // integer could hold it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-12", true},  {"+7", true},   {"0", true},   {"123456789012345678901234567890", true},
        {"+", false},   {"-", false},   {"", false},   {" 5", false},
        {"5 ", false},  {"1e3", false}, {"12a", false}, {"+-5", false},
        {"0x10", false}, {"4.0", false},
    };
    // The quotes in the failure text make an empty string or a stray space visible.
    for (const auto& [text, integer] : cases)
        EXPECT_EQ(IsIntegerString(text), integer) << '"' << text << '"';
}

TEST(ControlUtils, UserFolderName)
{
    EXPECT_EQ(GetUserFolderName(), u"User");
}

// "nb-keys" is range-checked on the value as written: 256 and 300 used to wrap to 0 and 44.
TEST(ControlUtils, ByteAttributesAreCheckedBeforeNarrowing)
{
    UIBuilderContext context;
    // Lets an attribute be written as an expression: OCTAVE*2+1 gives 12*2+1 = 25.
    context.mNumericConstants = {{"OCTAVE", 12}};
    struct Case
    {
        std::string mAttributes;
        std::string mName;
        std::string mResult; // the byte, or the error
    };
    // The upper bound of 128 is itself allowed, and a fraction is dropped, so 88.9 reads as 88. A
    // non-empty name becomes the "keys: " prefix of the error; an empty one adds no prefix.
    const std::vector<Case> cases = {
        {"nb-keys=\"128\"", "keys", "128"},
        {"nb-keys=\"88.9\"", "keys", "88"},
        {"nb-keys=\"OCTAVE*2+1\"", "keys", "25"},
        {"nb-keys=\"200\"", "keys", "keys: attribute nb-keys too big: 200 (max 128)"},
        {"nb-keys=\"256\"", "keys", "keys: attribute nb-keys too big: 256 (max 128)"},
        {"nb-keys=\"300\"", "", "attribute nb-keys too big: 300 (max 128)"},
        {"nb-keys=\"-1\"", "keys", "keys: attribute nb-keys cannot be negative: -1"},
        {"nb-keys=\"1000000*1000000*1000000\"", "keys", "keys: attribute nb-keys too big: 1000000000000000000 (max 128)"},
        {"other=\"1\"", "keys", "keys: Attribute (nb-keys) required not defined"},
        {"other=\"1\"", "", "Attribute (nb-keys) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        uitest::XmlFragment element("<e " + c.mAttributes + "/>");
        std::string result;
        const std::string error = ErrorOf([&] {
            result = std::to_string(UIBuilderUtils::GetUCharAttribute(element.Node(), nullptr, context, c.mName));
        });
        // The result is only meaningful when nothing was thrown; otherwise it is still empty and
        // the error text is compared.
        EXPECT_EQ(error == "no exception" ? result : error, c.mResult);
    }

    // The style is read when the element lacks the attribute; the optional reader has a default.
    uitest::XmlFragment style(R"(<predefined-style title="s" nb-keys="61" rows="9"/>)");
    uitest::XmlFragment bare("<e/>");
    EXPECT_EQ(UIBuilderUtils::GetUCharAttribute(bare.Node(), style.Node(), context, "keys"), 61);
    // Neither element has "cols", so the default 7 comes back; the last argument, 8, is the
    // maximum.
    EXPECT_EQ(UIBuilderUtils::GetUCharAttributeOr("cols", bare.Node(), style.Node(), 7, context, 8), 7);
    // The default replaces only a missing attribute. The style's 9 exceeds 8 and is an error, not
    // a reason to fall back to 7.
    EXPECT_EQ(ErrorOf([&] { UIBuilderUtils::GetUCharAttributeOr("rows", bare.Node(), style.Node(), 7, context, 8); }),
              "attribute rows too big: 9 (max 8)");
    // With a maximum of 255 every byte would pass, so 256 is caught only if it is compared before
    // narrowing to 0.
    uitest::XmlFragment wraps(R"(<e rows="256"/>)");
    EXPECT_EQ(ErrorOf([&] { UIBuilderUtils::GetUCharAttributeOr("rows", wraps.Node(), nullptr, 7, context, 255); }),
              "attribute rows too big: 256 (max 255)");
}

namespace {

struct FlagHolder : AttributesHolder
{
    uint8_t mLoop = 0;
    const AttributeRegistry& GetAttributes() const override
    {
        // Built on the first call and shared by all holders. It refers to the field by member
        // pointer, so the getter and setter must be handed the holder they act on.
        static const AttributeRegistry table = [] {
            AttributeRegistry r("flags");
            r.AddCharAttribute("loop", &FlagHolder::mLoop, 1);
            return r;
        }();
        return table;
    }
};

} // namespace

TEST(ControlUtils, ByteFlagsReadAsFlagsAndStoreTruthValues)
{
    FlagHolder holder;
    const AttributeEntry& entry = GetAttributeEntry(holder.GetAttributes(), "loop");
    // Although registered as a char attribute, the entry reports a bool type, and its default 1
    // compares as true.
    EXPECT_EQ(entry.mType, kAttributeBool);
    EXPECT_TRUE(entry.mDefaultValue.Equals(AttributeValue(true)));
    for (const auto& [written, stored] : std::vector<std::pair<AttributeValue, uint8_t>>{
             {AttributeValue(5), 1}, {AttributeValue(0), 0}, {AttributeValue(true), 1}, {AttributeValue(0.5), 1}})
    {
        // 77 is neither expected value, so a setter that wrote nothing would fail even where 0 is
        // expected. Writing 5 must store 1, not 5, and 0.5 must store 1 rather than being
        // truncated to 0 first.
        holder.mLoop = 77;
        entry.mSetter(holder, written);
        EXPECT_EQ(holder.mLoop, stored);
        EXPECT_TRUE(entry.mGetter(holder).Equals(AttributeValue(stored != 0)));
    }
}

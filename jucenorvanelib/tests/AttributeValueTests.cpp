/*
 * Pins down how an attribute value converts between numbers, text and colours, with the exact text
 * of each refusal, and then how attribute tables read, write and copy the state of components
 * through such values. A table finds an entry by name, and the entry's setter and getter work on
 * whichever holder they are given. The tests that create components start JUCE's GUI first.
 */
#include "AttributesHolder.h"
#include "DeclarativeUI/AttributeValue.h"
#include "DeclarativeUI/SmartComponent.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Compares the whole message, not a part of it. An exception of an unrelated type passes through
// and fails the test in the framework, while a type derived from the expected one is accepted.
template <typename Exception>
void ExpectThrow(const std::function<void()>& inConversion, const std::string& inText)
{
    try
    {
        inConversion();
        ADD_FAILURE() << "no exception, expected: " << inText;
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(inText, e.what());
    }
}

} // namespace

TEST(AttributeValue, ConversionsFollowTheirRules)
{
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2 rather than -3.
    EXPECT_EQ(2, static_cast<int>(AttributeValue(2.9)));
    EXPECT_EQ(-2, static_cast<int>(AttributeValue(-2.9)));
    // The value is 2^31, one more than a 32-bit int can hold, so the conversion can't pass through
    // int on its way.
    EXPECT_EQ(2147483648LL, static_cast<int64_t>(AttributeValue(2147483648.0)));
    // Just below the largest float, which is about 3.403e38; 1e39 in the next test is beyond it.
    EXPECT_FLOAT_EQ(3.4e38f, static_cast<float>(AttributeValue(3.4e38)));
    EXPECT_EQ(1.0, static_cast<double>(AttributeValue(true)));
    EXPECT_TRUE(AttributeValue(0.5).TruthValue());
    EXPECT_FALSE(AttributeValue(uint64_t(0)).TruthValue());
    // 2^63 has the top bit set, so reading the stored bits as signed would give a negative number.
    // A double holds it exactly.
    EXPECT_EQ(9223372036854775808.0, static_cast<double>(AttributeValue(uint64_t(1) << 63)));
    const std::string owned = "abc";
    // The value is made from the string's address. The reference read from it is used within the
    // same expression, while the temporary value still exists.
    EXPECT_EQ("abc", static_cast<const std::string&>(AttributeValue(&owned)));
    EXPECT_EQ(juce::Colours::red, static_cast<juce::Colour>(AttributeValue(juce::Colours::red)));
}

TEST(AttributeValue, ConversionErrorsNameTheValue)
{
    using IA = std::invalid_argument;
    using OR = std::out_of_range;
    ExpectThrow<OR>([] { (void)static_cast<int>(AttributeValue(2147483648.0)); },
                    "Attribute value '2147483648' doesn't fit in an int.");
    // The text names uint64 although unsigned was asked for: a negative number already fails the
    // wider range. 4294967296 below fits in 64 bits and so fails with the text for unsigned.
    ExpectThrow<OR>([] { (void)static_cast<unsigned>(AttributeValue(-1)); },
                    "Attribute value '-1' doesn't fit in an uint64.");
    // Cutting -0.5 towards zero would give a valid 0, yet it is refused, so the sign counts before
    // the fraction is dropped.
    ExpectThrow<OR>([] { (void)static_cast<uint64_t>(AttributeValue(-0.5)); },
                    "Attribute value '-0.500000' doesn't fit in an uint64.");
    ExpectThrow<OR>([] { (void)static_cast<int64_t>(AttributeValue(uint64_t(1) << 63)); },
                    "Attribute value '9223372036854775808' doesn't fit in an int64.");
    // The largest int64, 2^63 - 1, has no exact double and rounds up to 2^63. A range check made
    // in doubles must therefore refuse equality with that limit, or this value would slip through.
    // The same holds for 2^64 in the next case.
    ExpectThrow<OR>([] { (void)static_cast<int64_t>(AttributeValue(9223372036854775808.0)); },
                    "Attribute value '9223372036854775808.000000' doesn't fit in an int64.");
    ExpectThrow<OR>([] { (void)static_cast<uint64_t>(AttributeValue(18446744073709551616.0)); },
                    "Attribute value '18446744073709551616.000000' doesn't fit in an uint64.");
    // The expected digits are printed rather than written out, because "%f" shows the double
    // nearest to 1e39 in full, which isn't a one followed by zeros.
    ExpectThrow<OR>([] { (void)static_cast<float>(AttributeValue(1e39)); },
                    "Attribute value '" + [] { char b[64]; std::snprintf(b, sizeof(b), "%f", 1e39); return std::string(b); }() +
                        "' doesn't fit in a float.");
    ExpectThrow<OR>([] { (void)static_cast<unsigned>(AttributeValue(uint64_t(4294967296ULL))); },
                    "Attribute value '4294967296' doesn't fit in an unsigned.");
    ExpectThrow<IA>([] { (void)static_cast<const std::string&>(AttributeValue(true)); },
                    "Number attribute '1' can't implicitly convert to string. Use ToString().");
    // Colours appear in messages as alpha, red, green and blue in hexadecimal, so opaque red is
    // FFFF0000.
    ExpectThrow<IA>([] { (void)AttributeValue(juce::Colours::red).TruthValue(); },
                    "Colour attribute 'FFFF0000' can't convert to bool");
    ExpectThrow<IA>([] { (void)AttributeValue("x").TruthValue(); }, "std::string attribute 'x' can't convert to bool.");
    // Text is refused even when it holds a plain number; the caller has to ask for the parsing by
    // name.
    ExpectThrow<IA>([] { (void)static_cast<int>(AttributeValue("12")); },
                    "std::string attribute '12' can't implicitly convert to int. Use ToInt()");
    ExpectThrow<IA>([] { (void)static_cast<unsigned>(AttributeValue("12")); },
                    "std::string attribute '12' can't implicitly convert to unsigned. Use ToUnsigned()");
    // A float is asked for, but the message speaks of double. In the same way a colour read as
    // unsigned is reported as int below.
    ExpectThrow<IA>([] { (void)static_cast<float>(AttributeValue("1.5")); },
                    "std::string attribute '1.5' can't implicitly convert to double. Use ToDouble()");
    ExpectThrow<IA>([] { (void)static_cast<double>(AttributeValue(juce::Colours::red)); },
                    "Colour attribute 'FFFF0000' can't convert to double");
    ExpectThrow<IA>([] { (void)static_cast<unsigned>(AttributeValue(juce::Colours::red)); },
                    "Colour attribute 'FFFF0000' can't convert to int");
    ExpectThrow<IA>([] { (void)static_cast<juce::Colour>(AttributeValue(2)); },
                    "Number attribute '2' can't convert to juce::Colour.");
    ExpectThrow<IA>([] { (void)static_cast<juce::Colour>(AttributeValue("red")); },
                    "std::string attribute 'red' can't implicitly convert to Colour. Use ToColour()");
    ExpectThrow<IA>([] { (void)static_cast<const std::string&>(AttributeValue(juce::Colours::red)); },
                    "Colour attribute 'FFFF0000' can't implicitly convert to string. Use ToString().");
}

TEST(AttributeValue, TextAndTextReferenceAreEqual)
{
    const std::string held = "same";
    // Equality looks at the text, not at whether the value was made from a string or from the
    // address of one.
    EXPECT_TRUE(AttributeValue(std::string("same")).Equals(AttributeValue(&held)));
    EXPECT_FALSE(AttributeValue(std::string("same")).Equals(AttributeValue(std::string("other"))));
    EXPECT_TRUE(AttributeValue(1.0).Equals(AttributeValue(1)));
}

namespace {

// A holder of another class, sharing some names with the smart component's table.
struct OtherHolder : AttributesHolder
{
    std::string mTitle = "other";
    juce::Colour mFg{0xff112233u};
    int mWidth = 77; // "w" declared as a colour: another type, never copied
    const AttributeRegistry& GetAttributes() const override
    {
        // Built at the first call and then shared by all objects of the class, so the rows take
        // the holder as an argument instead of capturing one.
        static const AttributeRegistry table = [] {
            AttributeRegistry r("other");
            r.AddStringAttribute("title", &OtherHolder::mTitle);
            r.AddColourAttribute("fg-color", &OtherHolder::mFg, juce::Colour(0x00ffffffu));
            // This row clashes with the smart component's "w" by name only: that one holds a
            // number, this one yields a colour.
            r.Set("w", {kAttributeColour, juce::Colour(), [](const AttributesHolder&) { return AttributeValue(juce::Colours::red); },
                        [](AttributesHolder&, const AttributeValue&) { ADD_FAILURE() << "w copied"; }, {}, 0});
            return r;
        }();
        return table;
    }
};

} // namespace

TEST(AttributeValue, CopyAttributesFromSkipsTitleAndCopiesOnlyMatchingEntries)
{
    uitest::EnsureJuceGui();
    SmartComponent source("source");
    SmartComponent target("target");
    source.setBounds(1, 2, 30, 40);
    // These values differ from what the target is expected to start with, so the checks after the
    // copy show that they came from the source.
    source.mForegroundColour = juce::Colours::blue;
    source.setEnabled(false);
    source.mTooltip = "tip";
    EXPECT_EQ(&source.GetAttributes(), &target.GetAttributes()); // one table per class

    target.CopyAttributesFrom(source);
    EXPECT_EQ("target", target.GetName());
    EXPECT_EQ(juce::Rectangle<int>(1, 2, 30, 40), target.getBounds());
    EXPECT_EQ(juce::Colours::blue, target.mForegroundColour);
    EXPECT_FALSE(target.isEnabled());
    EXPECT_EQ("tip", target.mTooltip);
    EXPECT_TRUE(GetAttributeEntry(target.GetAttributes(), "title").mFlags & kAttributeNotCopied);
    // An unknown name throws rather than giving an empty entry.
    EXPECT_THROW(GetAttributeEntry(target.GetAttributes(), "nothing"), std::out_of_range);

    OtherHolder other;
    target.CopyAttributesFrom(other);
    EXPECT_EQ("target", target.GetName());
    EXPECT_EQ(juce::Colour(0xff112233u), target.mForegroundColour);
    // 30 is the width from the first copy. Neither the 77 of the other holder nor its colour row
    // has reached the target.
    EXPECT_EQ(30, target.getWidth());
}

TEST(AttributeValue, ImageAttributeDeclaredTwiceKeepsOneEntry)
{
    uitest::EnsureJuceGui();
    const std::string folder = uitest::FixtureFolder();
    AttributeRegistry table("test");
    SmartComponent::DeclareImageAttribute(table, "knob-image");
    SmartComponent::DeclareImageAttribute(table, "knob-image");
    // The second declaration under the same name adds no row, so a class and its base can both
    // declare it.
    EXPECT_EQ(1u, table.GetEntries().size());
    const AttributeEntry& entry = GetAttributeEntry(table, "knob-image");
    EXPECT_EQ(kAttributeString, entry.mType);
    EXPECT_EQ(kAttributeImage, entry.mFlags);

    SmartComponent component("knob");
    entry.mSetter(component, AttributeValue("bg.png"));
    // The getter doesn't return the text that was set: "bg.png" reads back with the fixture folder
    // in front.
    EXPECT_EQ(folder + "bg.png", entry.mGetter(component).ToString());
    EXPECT_THROW(entry.mSetter(component, AttributeValue(3)), std::invalid_argument);
}

TEST(AttributeValue, SmartComponentRowsReadBackWhatTheyWrite)
{
    uitest::EnsureJuceGui();
    SmartComponent component("row");
    const AttributeRegistry& table = component.GetAttributes();
    EXPECT_EQ("smartcomponent", table.GetName());
    struct Case
    {
        const char* mName;
        AttributeValue mValue;
    };
    // The rows are applied in this order to one component, so their effects add up. The bounds
    // checked after the loop also show that later rows, such as "fit-width-to-text", left the
    // width at 70.
    const Case cases[] = {
        {"x", 5},
        {"y", 6},
        {"w", 70},
        {"h", 80},
        {"fg-color", juce::Colours::blue},
        {"hover-color", juce::Colours::red},
        {"disable", true},
        {"disable-color", juce::Colours::green},
        {"bg-gradient", true},
        {"url", std::string("https://example.invalid")},
        {"tooltip", std::string("tip")},
        {"check-bounds", false},
        {"should-save-bounds", false},
        {"alpha-hit-test", false},
        {"alpha-hit-test-threshold", 0.5},
        {"intercept-mouse", false},
        {"hide", true},
        {"dropshadow", true},
        {"ellipsize", true},
        {"is-resizing", false},
        {"using-scale", true},
        {"is-opaque", true},
        {"bg-color", juce::Colours::white},
        {"text", std::string("hello")},
        {"fit-width-to-text", true},
    };
    for (const Case& item : cases)
    {
        // Adds the row's name to any failure in this pass, since the checks below don't mention
        // it.
        SCOPED_TRACE(item.mName);
        const AttributeEntry& entry = GetAttributeEntry(table, item.mName);
        entry.mSetter(component, item.mValue);
        const AttributeValue read = entry.mGetter(component);
        // The kind is compared apart from the value, so a failure tells a wrong type from a wrong
        // value.
        EXPECT_EQ(item.mValue.GetComparedKind(), read.GetComparedKind());
        EXPECT_TRUE(read.Equals(item.mValue));
    }
    EXPECT_EQ(juce::Rectangle<int>(5, 6, 70, 80), component.getBounds());
    EXPECT_EQ(2, component.mRelativeBoundsMode);

    // "title" renames the component and its drawing.
    GetAttributeEntry(table, "title").mSetter(component, AttributeValue(std::string("renamed")));
    // JUCE keeps a component name of its own beside the one GetName returns, and a rename has to
    // reach both.
    EXPECT_EQ("renamed", component.getName().toStdString());
    EXPECT_EQ("renamed", component.GetName());
}

// Outside text on its way into JUCE's strings.
#include "JuceText.h"

#include <gtest/gtest.h>

#include <string>

TEST(JuceText, BrokenUtf8BecomesReplacementCharactersAndTheTextEndsAtANul)
{
    struct Case
    {
        std::string mText;
        std::string mJuce;
    };
    const Case cases[] = {
        // 0xC0 stands for nothing: JUCE alone sizes the string up to it and copies past it.
        {"an\xC0\xC0", "an\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {std::string("ab\0\xC0", 4), "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const juce::String text = Norvane::ToJuceString(c.mText);
        EXPECT_EQ(c.mJuce, text.toStdString()) << c.mText;
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), 1 << 20)) << c.mText;
    }
}

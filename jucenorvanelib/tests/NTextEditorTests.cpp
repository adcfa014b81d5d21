// Text fields and the desktop's pointer poll: JUCE's own text editor keeps the desktop asking for
// the pointer while it lives; ours, and the widgets made with it, leave the poll stopped.
#include "NTextEditor.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Norvane::JuceNorvaneLib::IsDesktopPollingThePointer;
using Norvane::JuceNorvaneLib::NTextEditor;

TEST(NTextEditor, LeavesTheDesktopsPointerPollStoppedWhereJucesOwnEditorStartsIt)
{
    uitest::EnsureJuceGui();
    ASSERT_FALSE(IsDesktopPollingThePointer()) << "a global mouse listener was left by an earlier test";
    {
        NTextEditor field("name");
        field.setText("text");
        EXPECT_FALSE(IsDesktopPollingThePointer());
        {
            // The premise: JUCE's editor registers itself for as long as it lives.
            juce::TextEditor plain;
            EXPECT_TRUE(IsDesktopPollingThePointer());
        }
        EXPECT_FALSE(IsDesktopPollingThePointer());
        auto another = std::make_unique<NTextEditor>();
        EXPECT_FALSE(IsDesktopPollingThePointer());
    }
    EXPECT_FALSE(IsDesktopPollingThePointer());
}

} // namespace

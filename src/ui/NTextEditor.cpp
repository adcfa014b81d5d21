#include "NTextEditor.h"

namespace Norvane::JuceNorvaneLib {

namespace {

// The editor's listener is a private member: an explicit instantiation may name it, and the
// friend defined there hands its member pointer out.
struct GlobalListenerTag
{
    friend constexpr auto GlobalListenerOf(GlobalListenerTag);
};

template <typename Tag, auto Member>
struct ExposeMember
{
    friend constexpr auto GlobalListenerOf(Tag) { return Member; }
};

template struct ExposeMember<GlobalListenerTag, &juce::TextEditor::globalMouseListener>;

} // namespace

NTextEditor::NTextEditor(const juce::String& inName, juce::juce_wchar inPasswordCharacter)
    : juce::TextEditor(inName, inPasswordCharacter)
{
    const auto& listener = this->*GlobalListenerOf(GlobalListenerTag{});
    // The listener's mouse listener base is private; the cast form reaches it all the same. Its own
    // destructor removes it again, which does nothing once it is gone.
    juce::Desktop::getInstance().removeGlobalMouseListener((juce::MouseListener*)&listener);
}

bool IsDesktopPollingThePointer()
{
    // The desktop is a timer of its own (a private base), running only for global listeners.
    return ((const juce::Timer*)&juce::Desktop::getInstance())->isTimerRunning();
}

} // namespace Norvane::JuceNorvaneLib

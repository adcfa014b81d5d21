/*
 * Checks that the notifier serves one listener at a time: setting a second replaces the first, and
 * without one a notification is dropped.
 */
#include "VST3/StandaloneHostNotifier.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Norvane::WrapperLib;

namespace {

class RecordingListener : public IStandaloneHostListener
{
public:
    void OnStandaloneHostMessage(int32_t inKind, const std::string& inText) override { mMessages.emplace_back(inKind, inText); }
    std::vector<std::pair<int32_t, std::string>> mMessages;
};

} // namespace

TEST(StandaloneHostNotifier, PassesEachNotificationToItsOneListenerWhileItHasOne)
{
    StandaloneHostNotifier notifier;
    notifier.NotifyStandaloneHost(1, "nobody listens");
    RecordingListener first;
    RecordingListener second;
    notifier.SetStandaloneHostListener(&first);
    notifier.NotifyStandaloneHost(1, "Keys 49");
    notifier.SetStandaloneHostListener(&second);
    notifier.NotifyStandaloneHost(0, "Pads");
    notifier.RemoveStandaloneHostListener();
    notifier.NotifyStandaloneHost(1, "gone");
    // Comparing whole lists also proves what did not arrive: "Pads" after the replacement, and
    // "gone" after the removal, which came while both listeners were still alive to record it.
    EXPECT_EQ(first.mMessages, (std::vector<std::pair<int32_t, std::string>>{{1, "Keys 49"}}));
    EXPECT_EQ(second.mMessages, (std::vector<std::pair<int32_t, std::string>>{{0, "Pads"}}));
}

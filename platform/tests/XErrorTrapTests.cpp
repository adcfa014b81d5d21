// The X error trap of the VST2 editor, on a real X server (the test command starts Xvfb): errors
// of the module's own connections are dropped, the host's own errors still reach its handler, and
// the host's handler is back once the last trap ends.
#include "vst2/XErrorTrap.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

int gHostErrors = 0;

int HostHandler(Display*, XErrorEvent*)
{
    ++gHostErrors;
    return 0;
}

// A request on a window that does not exist, answered at once.
void CauseError(Display* inDisplay)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(inDisplay, 0x7ffffff0, &attributes);
    XSync(inDisplay, False);
}

} // namespace

TEST(XErrorTrap, DropsOnlyTheModulesOwnErrorsAndGivesTheHandlerBack)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    gHostErrors = 0;
    XSetErrorHandler(&HostHandler);
    const ::Window window = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 10, 10, 0, 0, 0);
    XSync(host, False);
    void* const handle = reinterpret_cast<void*>(static_cast<uintptr_t>(window));
    void* const missing = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ffffff0));
    {
        std::optional<Norvane::Vst2::XErrorTrap> outer;
        outer.emplace();
        const unsigned long dropped = Norvane::Vst2::XErrorTrap::GetDroppedErrors();
        EXPECT_TRUE(Norvane::Vst2::XErrorTrap::IsWindow(handle));
        {
            Norvane::Vst2::XErrorTrap inner;
            EXPECT_FALSE(Norvane::Vst2::XErrorTrap::IsWindow(missing));
        }
        EXPECT_FALSE(Norvane::Vst2::XErrorTrap::IsWindow(missing)) << "the outer trap still holds";
        EXPECT_EQ(Norvane::Vst2::XErrorTrap::GetDroppedErrors(), dropped + 2);
        EXPECT_EQ(gHostErrors, 0);
        CauseError(host);
        EXPECT_EQ(gHostErrors, 1) << "the host's own error goes to its handler";
    }
    EXPECT_EQ(XSetErrorHandler(&HostHandler), &HostHandler) << "the host's handler is back";
    CauseError(host);
    EXPECT_EQ(gHostErrors, 2);
    EXPECT_FALSE(Norvane::Vst2::XErrorTrap::IsWindow(nullptr));
    XDestroyWindow(host, window);
    XCloseDisplay(host);
    XSetErrorHandler(nullptr);
}

namespace {

// Another module's handler, installed over ours while a trap holds: it forwards to the handler it
// replaced, and stops forwarding after ten calls so that a forwarding loop ends within the test.
int gForwards = 0;
XErrorHandler gReplaced = nullptr;

int ForwardingHandler(Display* inDisplay, XErrorEvent* inError)
{
    if (++gForwards > 10)
        return 0;
    return gReplaced ? gReplaced(inDisplay, inError) : 0;
}

} // namespace

// A handler installed over ours during one trap stays when the trap ends; the next trap must not
// make ours forward to it (nor to ours, once its owner puts ours back), or the next error of a
// connection not ours goes round the loop until the stack runs out.
TEST(XErrorTrap, AHandlerInstalledOverOursLeavesNoLoopForTheNextTrap)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    struct Case
    {
        const char* mName;
        bool mOwnerRestoresOurs; // the forwarder's owner puts back the handler it replaced
        int mForwards;           // calls of the forwarder for the host's error
        bool mHostReinstalls;    // the host installs its own handler again instead of a forwarder
    };
    const Case cases[] = {
        {"the forwarder stays installed", false, 1, false},
        {"the forwarder's owner puts ours back", true, 0, false},
        {"the host puts its own handler back", false, 0, true},
    };
    void* const missing = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ffffff0));
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        gHostErrors = 0;
        XSetErrorHandler(&HostHandler);
        {
            Norvane::Vst2::XErrorTrap first;
            gForwards = 0;
            gReplaced = XSetErrorHandler(c.mHostReinstalls ? &HostHandler : &ForwardingHandler);
        }
        if (c.mOwnerRestoresOurs)
            XSetErrorHandler(gReplaced);
        {
            Norvane::Vst2::XErrorTrap second;
            CauseError(host);
            EXPECT_EQ(gForwards, c.mForwards);
            EXPECT_EQ(gHostErrors, 1) << "the host's error reaches its handler once";
            const unsigned long dropped = Norvane::Vst2::XErrorTrap::GetDroppedErrors();
            EXPECT_FALSE(Norvane::Vst2::XErrorTrap::IsWindow(missing));
            EXPECT_EQ(Norvane::Vst2::XErrorTrap::GetDroppedErrors(), dropped + 1) << "the trap still holds";
            EXPECT_EQ(gHostErrors, 1);
        }
    }
    XCloseDisplay(host);
    XSetErrorHandler(nullptr);
}

// Takeover of an incoming controller value, and the lookup of the assignment that applies.
#include "MidiConfig/MidiConfigManager.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using Norvane::JuceNorvaneLib::MidiAssignmentConfig;
using Norvane::JuceNorvaneLib::MidiConfigManager;

namespace {

constexpr int32_t kCC = 7;
constexpr int32_t kChannel = 2;

struct Step
{
    float mParamValue;      // the parameter's value when the message arrives
    float mControllerValue; // the message, already mapped into the range
    bool mApplies;
    float mResult; // the value the caller sets (or the entry value when not applied)
};

// Runs the messages through one controller and checks each answer.
void RunSteps(MidiConfigManager& ioManager, int32_t inMode, const std::vector<Step>& inSteps)
{
    for (std::size_t i = 0; i < inSteps.size(); ++i)
    {
        const Step& step = inSteps[i];
        float value = step.mParamValue;
        EXPECT_EQ(ioManager.ComputeTakeoverValue(kCC, kChannel, inMode, step.mControllerValue, value), step.mApplies)
            << "mode " << inMode << ", message " << i;
        EXPECT_NEAR(value, step.mResult, 1e-6f) << "mode " << inMode << ", message " << i;
    }
}

} // namespace

TEST(MidiTakeover, NoneJumpsAtOnce)
{
    MidiConfigManager manager;
    RunSteps(manager, 0, {{0.5f, 0.1f, true, 0.1f}, {0.1f, 0.9f, true, 0.9f}, {0.3f, 0.9f, true, 0.9f}});
}

TEST(MidiTakeover, HookWaitsForTheControllerToPassTheParameterAndGlobalFollowsTheDefaultMode)
{
    // Parameter at 0.5: 0.1, 0.2, 0.3 do not move it, 0.6 passes it and hooks; the next messages
    // apply directly until something else moves the parameter, which unhooks it.
    const std::vector<Step> steps = {
        {0.5f, 0.1f, false, 0.5f}, {0.5f, 0.2f, false, 0.5f}, {0.5f, 0.3f, false, 0.5f},
        {0.5f, 0.6f, true, 0.6f},  {0.6f, 0.9f, true, 0.9f},  {0.9f, 0.8f, true, 0.8f},
        // moved elsewhere to 0.2: unhooked, and a first message far from it does not apply
        {0.2f, 0.7f, false, 0.2f}, {0.2f, 0.1f, true, 0.1f},
    };
    {
        MidiConfigManager manager;
        RunSteps(manager, 1, steps);
        EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 1);
    }
    {
        // "global" with "MIDITakeOverMode" at item 1 is the hook.
        MidiConfigManager manager;
        manager.SetTakeOverMode(1);
        RunSteps(manager, 5, steps);
        // An item index of 3 or more leaves the default mode as it is.
        manager.SetTakeOverMode(3);
        EXPECT_EQ(manager.GetTakeOverMode(), 1);
    }
}

TEST(MidiTakeover, AMessageWithinOneStepOfTheParameterHooksExceptInNoneKnobAndLegacy)
{
    const float parameter = 0.5f;
    const float close = 0.5f + 0.0078125f; // exactly 1/128 away
    for (int32_t mode : {1, 2})
    {
        MidiConfigManager manager;
        // First message ever for the controller, yet within 1/128: applies and hooks.
        RunSteps(manager, mode, {{parameter, close, true, close}});
        EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 1) << mode;
        // Just outside: a first message does not apply.
        MidiConfigManager other;
        RunSteps(other, mode, {{parameter, 0.5f + 0.0079f, false, parameter}});
    }
    for (int32_t mode : {0, 3, 4})
    {
        MidiConfigManager manager;
        float value = parameter;
        manager.ComputeTakeoverValue(kCC, kChannel, mode, close, value);
        EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 0) << mode;
    }
}

TEST(MidiTakeover, ScaleMovesFasterOrSlowerUntilTheyMeet)
{
    {
        // Parameter 0.8, controller 0.2 then 0.3: less room upwards for the parameter, so it moves
        // slower: 0.8 + 0.2 / 0.7 × 0.1 × 0.8.
        MidiConfigManager manager;
        RunSteps(manager, 2, {{0.8f, 0.2f, false, 0.8f}, {0.8f, 0.3f, true, 0.822857f}});
        EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 0);
    }
    {
        // Parameter 0.2, controller 0.8 then 0.9: the step max(0.1 × 0.8 / 0.1, 1/64) = 0.8 takes
        // the parameter to 1.0, past the controller: hooked at 0.9.
        MidiConfigManager manager;
        RunSteps(manager, 2, {{0.2f, 0.8f, false, 0.2f}, {0.2f, 0.9f, true, 0.9f}, {0.9f, 0.95f, true, 0.95f}});
        EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 1);
    }
    {
        // The controller at the top moving up has no room: the step is 0.
        MidiConfigManager manager;
        RunSteps(manager, 2, {{0.5f, 0.9f, false, 0.5f}, {0.5f, 1.0f, true, 0.5f}});
    }
    {
        // A step below 1/64 is raised to it when the parameter has more room than the controller.
        MidiConfigManager manager;
        RunSteps(manager, 2, {{0.1f, 0.5f, false, 0.1f}, {0.1f, 0.501f, true, 0.1f + 0.015625f}});
    }
}

TEST(MidiTakeover, EqualConsecutiveControllerValuesNeverApplyInHookAndScale)
{
    for (int32_t mode : {1, 2})
    {
        MidiConfigManager manager;
        RunSteps(manager, mode, {{0.5f, 0.3f, false, 0.5f}, {0.5f, 0.3f, false, 0.5f}, {0.5f, 0.3f, false, 0.5f}});
    }
}

TEST(MidiTakeover, LegacyRelativeDecodesASignedStepAndKeepsNoState)
{
    MidiConfigManager manager;
    struct Case
    {
        float mControllerValue;
        float mExpected;
    };
    // Values 1-63 step up and 65-127 step down from the centre 64/127; 0 and 64 give the centre.
    const Case cases[] = {{64.0f / 128.0f, 0.503937f}, {1.0f / 128.0f, 65.0f / 127.0f},
                          {127.0f / 128.0f, 1.0f / 127.0f}, {0.0f, 64.0f / 127.0f}, {1.0f, 1.0f / 127.0f}};
    for (const Case& c : cases)
    {
        float value = 0.9f;
        EXPECT_TRUE(manager.ComputeTakeoverValue(kCC, kChannel, 3, c.mControllerValue, value));
        EXPECT_NEAR(value, c.mExpected, 1e-6f) << c.mControllerValue;
    }
    const auto state = manager.GetTakeoverState(kCC, kChannel);
    EXPECT_EQ(state.mLastControllerValue, -1.0f);
    EXPECT_EQ(state.mLastParamValue, -1.0f);
}

TEST(MidiTakeover, KnobAddsMovementsWithTheAccelerationOfAKnownController)
{
    {
        // Acceleration 2 (×4) with a known controller: the first message anchors; 0.1 above the
        // anchor gives the anchor's parameter value + 0.4; the anchor stays, so the next message
        // adds its whole distance; reaching 1.0 clamps and clears the anchor.
        MidiConfigManager manager;
        manager.SetCurrentControllerConfig("Padrail Lite"); // no such config: still a known controller
        EXPECT_TRUE(manager.IsKnownController());
        manager.SetAccelerationMode(2);
        RunSteps(manager, 4,
                 {{0.3f, 0.2f, false, 0.3f},
                  {0.3f, 0.3f, true, 0.7f},
                  {0.7f, 0.35f, true, 0.9f},
                  {0.9f, 0.4f, true, 1.0f},
                  {1.0f, 0.3f, false, 1.0f}});
        manager.SetAccelerationMode(1); // ×2
        RunSteps(manager, 4, {{1.0f, 0.2f, true, 0.8f}});
    }
    {
        // Without acceleration, or with another controller, the knob jumps like "none".
        MidiConfigManager manager;
        manager.SetCurrentControllerConfig("Padrail Pro 88");
        RunSteps(manager, 4, {{0.3f, 0.6f, true, 0.6f}});
        manager.SetAccelerationMode(2);
        manager.SetCurrentControllerConfig("Other Keys");
        EXPECT_FALSE(manager.IsKnownController());
        RunSteps(manager, 4, {{0.3f, 0.6f, true, 0.6f}});
    }
}

TEST(MidiTakeover, SelectingAnotherConfigResetsTheStatesReselectingKeepsThem)
{
    MidiConfigManager manager;
    MidiAssignmentConfig live;
    live.SetName("Live");
    manager.SaveConfig("Live", live, false);
    live.SetName("Other");
    manager.SaveConfig("Other", live, false);
    manager.SetCurrentConfig("Live");

    float value = 0.5f;
    manager.ComputeTakeoverValue(kCC, kChannel, 1, 0.503f, value); // hooks
    ASSERT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 1);
    manager.SetCurrentConfig("Live");
    EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 1);
    manager.SetCurrentConfig("Other");
    EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 0);
    EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mLastControllerValue, -1.0f);

    // An assignment made or removed resets that controller only.
    manager.ComputeTakeoverValue(kCC, kChannel, 1, 0.503f, value);
    manager.ComputeTakeoverValue(kCC + 1, kChannel, 1, 0.503f, value);
    manager.SetMIDICCAssigned(42, kCC, kChannel, false);
    EXPECT_EQ(manager.GetTakeoverState(kCC, kChannel).mHooked, 0);
    EXPECT_EQ(manager.GetTakeoverState(kCC + 1, kChannel).mHooked, 1);

    // The read path may reset them all itself, each state before it is next read; a state made
    // after a reset stays until the next one.
    manager.ResetAllTakeoverStatesFromReader();
    EXPECT_EQ(manager.GetTakeoverState(kCC + 1, kChannel).mHooked, 0);
    value = 0.5f;
    manager.ComputeTakeoverValue(kCC + 1, kChannel, 1, 0.503f, value);
    EXPECT_EQ(manager.GetTakeoverState(kCC + 1, kChannel).mHooked, 1);
    EXPECT_EQ(manager.GetTakeoverState(kCC + 1, kChannel).mHooked, 1);
    manager.ResetAllTakeoverStatesFromReader();
    manager.ResetAllTakeoverStatesFromReader();
    value = 0.5f;
    EXPECT_FALSE(manager.ComputeTakeoverValue(kCC + 1, kChannel, 1, 0.9f, value));
    EXPECT_EQ(manager.GetTakeoverState(kCC + 1, kChannel).mHooked, 0);
}

TEST(MidiAssignmentLookup, ControllerConfigFirstUnlessItIsDefaultAndAUserConfigIsSelected)
{
    MidiConfigManager manager;
    MidiAssignmentConfig user;
    user.SetName("Live");
    MidiAssignmentConfig controller;
    controller.SetName("Keys");
    auto& userEntry = user.mEntries[kCC + kChannel * 130];
    userEntry = {true, 11, 1, 0, 127, 2};
    auto& controllerEntry = controller.mEntries[kCC + kChannel * 130];
    controllerEntry = {true, 22, 0, 13, 114, 4};
    manager.SaveConfig("Live", user, false);
    manager.SaveConfig("Keys", controller, true);
    manager.SetCurrentConfig("Live");
    manager.SetCurrentControllerConfig("Keys");

    int32_t id = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool relative = false;
    int32_t mode = -1;
    manager.GetAssignment(kCC, kChannel, id, minimum, maximum, relative, mode, true);
    EXPECT_EQ(id, 22);
    EXPECT_FLOAT_EQ(minimum, 13.0f * 0.007874016f);
    EXPECT_FLOAT_EQ(maximum, 114.0f * 0.007874016f);
    EXPECT_FALSE(relative);
    EXPECT_EQ(mode, 4);
    // The toolbar reads the user config alone.
    manager.GetAssignment(kCC, kChannel, id, minimum, maximum, relative, mode, false);
    EXPECT_EQ(id, 11);
    EXPECT_TRUE(relative);
    EXPECT_EQ(mode, 2);

    // A controller config named "Default" gives way to a selected user config...
    controller.SetName("Default");
    manager.SaveConfig("Default", controller, true);
    manager.SetCurrentControllerConfig("Default");
    manager.GetAssignment(kCC, kChannel, id, minimum, maximum, relative, mode, true);
    EXPECT_EQ(id, 11);
    // ...but not when none is.
    manager.SetCurrentConfig("Nothing");
    manager.GetAssignment(kCC, kChannel, id, minimum, maximum, relative, mode, true);
    EXPECT_EQ(id, 22);

    // Nothing assigned.
    manager.GetAssignment(kCC + 1, kChannel, id, minimum, maximum, relative, mode, true);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_EQ(maximum, 1.0f);
    EXPECT_FALSE(relative);
    EXPECT_EQ(mode, 0);
}

// Controllers and channels outside 0-129 / 0-15 address no entry, whoever gives them.
TEST(MidiAssignmentLookup, OutOfRangeControllersAndChannelsAreRefused)
{
    LogCapture log("internal error\n");
    MidiConfigManager manager;
    EXPECT_EQ(manager.GetControllerIndex(129, 15), 129 + 15 * 130);
    EXPECT_EQ(manager.GetControllerIndex(0, 0), 0);
    struct Case
    {
        int32_t mCC;
        int32_t mChannel;
    };
    for (const Case& c : {Case{130, 0}, Case{0, 16}, Case{-1, 1}, Case{5, -1}, Case{-200, 3}, Case{1000, 15}})
    {
        log.mMessages.clear();
        EXPECT_EQ(manager.GetControllerIndex(c.mCC, c.mChannel), -1) << c.mCC << "," << c.mChannel;
        EXPECT_TRUE(HasMessage(log, "assert fail")) << c.mCC << "," << c.mChannel;

        EXPECT_FALSE(manager.SetMIDICCAssigned(42, c.mCC, c.mChannel, false)) << c.mCC << "," << c.mChannel;
        float value = 0.25f;
        EXPECT_FALSE(manager.ComputeTakeoverValue(c.mCC, c.mChannel, 0, 0.75f, value));
        EXPECT_EQ(value, 0.25f);
        int32_t id = 0;
        float minimum = 0.0f;
        float maximum = 0.0f;
        bool relative = true;
        int32_t mode = 0;
        manager.GetAssignment(c.mCC, c.mChannel, id, minimum, maximum, relative, mode);
        EXPECT_EQ(id, -1);
        manager.SetRange(0.1f, 0.2f, c.mCC, c.mChannel, false);
        manager.SetIsRelative(true, c.mCC, c.mChannel, false);
    }
    // Nothing was stored anywhere.
    for (const MidiAssignmentConfig& config : {manager.GetCurrentConfig(false), manager.GetConfig("")})
        for (const auto& entry : config.mEntries)
        {
            EXPECT_FALSE(entry.mAssigned);
            EXPECT_EQ(entry.mMinimum, 0);
            EXPECT_EQ(entry.mRelative, -1);
        }
}

// Each controller keeps a state of its own over the whole table (the first and last controllers,
// neighbours on either side of a multiple of 64): a reset of one leaves the others as they were.
TEST(MidiTakeover, EachControllerKeepsItsOwnStateAcrossTheTable)
{
    const std::vector<std::pair<int32_t, int32_t>> controllers = {{0, 0},   {62, 0}, {63, 0},  {64, 0},
                                                                   {129, 0}, {0, 1},  {127, 15}, {129, 15}};
    MidiConfigManager manager;
    const auto hookAll = [&] {
        for (const auto& [cc, channel] : controllers)
        {
            float value = 0.5f;
            ASSERT_TRUE(manager.ComputeTakeoverValue(cc, channel, 1, 0.503f, value));
        }
    };
    const auto expectHooked = [&](const std::vector<std::pair<int32_t, int32_t>>& inReset) {
        for (const auto& controller : controllers)
        {
            const bool reset = std::find(inReset.begin(), inReset.end(), controller) != inReset.end();
            const auto state = manager.GetTakeoverState(controller.first, controller.second);
            EXPECT_EQ(state.mHooked, reset ? 0 : 1) << controller.first << "/" << controller.second;
            EXPECT_EQ(state.mLastControllerValue, reset ? -1.0f : 0.503f) << controller.first << "/" << controller.second;
            EXPECT_EQ(state.mLastParamValue, reset ? -1.0f : 0.503f) << controller.first << "/" << controller.second;
        }
    };
    hookAll();
    expectHooked({});
    // Controllers never moved have no state.
    EXPECT_EQ(manager.GetTakeoverState(65, 0).mHooked, 0);
    EXPECT_EQ(manager.GetTakeoverState(65, 0).mLastControllerValue, -1.0f);

    manager.ResetTakeoverState(64, 0);
    manager.ResetTakeoverState(129, 15);
    expectHooked({{64, 0}, {129, 15}});
    // Asked once, applied once: moved again, they keep their new state.
    hookAll();
    expectHooked({});
    manager.ResetTakeoverState(63, 0);
    manager.ResetAllTakeoverStatesFromReader();
    expectHooked(controllers);
    hookAll();
    manager.ResetAllTakeoverStates();
    expectHooked(controllers);
    hookAll();
    expectHooked({});
}

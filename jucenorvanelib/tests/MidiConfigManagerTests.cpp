#include "Midi/MidiConfigManager.h"

#include <gtest/gtest.h>

using Norvane::JuceNorvaneLib::MidiConfigManager;

TEST(MidiConfigManager, LegacyRelativeTakeoverDecodesSteps)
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
        EXPECT_TRUE(manager.ComputeTakeoverValue(7, 0, 3, c.mControllerValue, value));
        EXPECT_NEAR(value, c.mExpected, 1e-6f) << c.mControllerValue;
    }

    // Mode 0 applies the controller's value as it is.
    float value = 0.9f;
    EXPECT_TRUE(manager.ComputeTakeoverValue(7, 0, 0, 0.25f, value));
    EXPECT_EQ(value, 0.25f);
}

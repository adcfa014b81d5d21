// The named progress curves of the GUI animations.
#include "GUIActions/layout/Easing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;

TEST(Easing, EveryNameMapsToItsOwnCurveAndOtherTextsToLinear)
{
    // The set receives the loop index, so its size checks the number of curves. That the names
    // differ follows from the round trip: two types sharing a name couldn't both get their own
    // number back.
    std::set<int> types;
    for (int type = 0; type < ui::kEasingCount; ++type)
    {
        const std::string name = ui::GetEasingName(type);
        EXPECT_EQ(ui::GetEasingFromName(name), type) << name;
        types.insert(type);
        std::string lower = name;
        // The cast to unsigned char matters because tolower is undefined for a negative char.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A name without capitals equals its lower-case form and rightly maps to its own curve, so
        // it is left out.
        if (lower != name)
            EXPECT_EQ(ui::GetEasingFromName(lower), ui::kEasingLinear) << lower;
    }
    EXPECT_EQ(types.size(), 31u);
    EXPECT_EQ(ui::GetEasingFromName(""), ui::kEasingLinear);
    // The beginning of a valid name isn't enough: the whole text has to match.
    EXPECT_EQ(ui::GetEasingFromName("Bounce"), ui::kEasingLinear);
    EXPECT_EQ(ui::GetEasingFromName("BounceEaseOut"), ui::kEasingBounceOut);
}

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne)
{
    for (int type = 0; type < ui::kEasingCount; ++type)
    {
        EXPECT_NEAR(ui::ApplyEasing(0.0f, type), 0.0f, 1e-5f) << ui::GetEasingName(type);
        EXPECT_NEAR(ui::ApplyEasing(1.0f, type), 1.0f, 1e-5f) << ui::GetEasingName(type);
    }
    // The exponential curves are exact at their special points.
    EXPECT_EQ(ui::ApplyEasing(0.0f, ui::kEasingExponentialIn), 0.0f);
    EXPECT_EQ(ui::ApplyEasing(1.0f, ui::kEasingExponentialOut), 1.0f);
    // Outside the table the progress passes unchanged.
    EXPECT_EQ(ui::ApplyEasing(0.3f, 31), 0.3f);
    // Valid types run from 0 to 30, so 31 and -1 are the nearest values outside on either side.
    EXPECT_EQ(ui::ApplyEasing(0.3f, -1), 0.3f);
}

TEST(Easing, CurvesTakeTheirDocumentedValues)
{
    // The type comes first here, while ApplyEasing takes the progress first.
    struct Case
    {
        int mType;
        float mX;
        float mExpected;
    };
    // The bounce cases sit where its arcs meet: it reaches 1 at 4/11, 8/11 and 0.9, and dips to
    // 0.7 at 6/11, halfway between the first two. BounceIn mirrors BounceOut, hence 1 - 0.71875 at
    // the middle.
    const Case cases[] = {
        {ui::kEasingBounceOut, 6.0f / 11.0f, 0.7f},
        {ui::kEasingBounceOut, 0.5f, 0.71875f},
        {ui::kEasingBounceOut, 4.0f / 11.0f, 1.0f},
        {ui::kEasingBounceOut, 8.0f / 11.0f, 1.0f},
        {ui::kEasingBounceOut, 0.9f, 1.0f},
        {ui::kEasingInOutQuart, 0.5f, 0.5f},
        {ui::kEasingInOutQuart, 0.25f, 0.03125f},
        {ui::kEasingInQuad, 0.5f, 0.25f},
        {ui::kEasingOutQuad, 0.5f, 0.75f},
        {ui::kEasingInOutCubic, 0.75f, 0.9375f},
        {ui::kEasingSineInOut, 0.5f, 0.5f},
        {ui::kEasingCircularOut, 1.0f, 1.0f},
        {ui::kEasingBounceIn, 0.5f, 1.0f - 0.71875f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ui::ApplyEasing(c.mX, c.mType), c.mExpected, 1e-4f) << ui::GetEasingName(c.mType) << " " << c.mX;
    // The ease-out of the "back" family overshoots, the in-out one stays symmetric.
    EXPECT_GT(ui::ApplyEasing(0.8f, ui::kEasingBackOut), 1.0f);
    EXPECT_NEAR(ui::ApplyEasing(0.5f, ui::kEasingBackInOut), 0.5f, 1e-5f);
}

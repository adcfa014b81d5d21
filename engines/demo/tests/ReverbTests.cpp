#include "Effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Norvane::DemoEngine::Reverb;

namespace {

// The reverb's output for an impulse followed by silence, in blocks of 64 samples.
std::vector<float> ImpulseResponse(Reverb& ioReverb, int inSamples)
{
    std::vector<float> left(static_cast<size_t>(inSamples), 0.0f);
    std::vector<float> right(static_cast<size_t>(inSamples), 0.0f);
    left[0] = right[0] = 1.0f;
    for (int start = 0; start < inSamples; start += 64)
        ioReverb.Process(left.data() + start, right.data() + start, 64, 1.0f);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

// A reverb that played at another rate or room sounds, after the change, exactly like one made
// for the new settings: nothing it wrote before is heard again.
TEST(Reverb, ARateOrRoomChangeStartsFromTheSameSilenceAsANewReverb)
{
    struct Case
    {
        float mFirstRate;
        int mFirstType;
        float mRate;
        int mType;
    };
    for (const Case& c : {Case{96000.0f, Reverb::kHall, 44100.0f, Reverb::kRoom},
                          Case{44100.0f, Reverb::kRoom, 96000.0f, Reverb::kHall},
                          Case{48000.0f, Reverb::kHall, 48000.0f, Reverb::kChamber}})
    {
        Reverb used;
        used.SetSampleRate(c.mFirstRate);
        used.SetType(c.mFirstType);
        std::vector<float> noise(4096);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<float>((i * 7919u) % 201u) / 100.0f - 1.0f;
        std::vector<float> other = noise;
        for (size_t start = 0; start < noise.size(); start += 64)
            used.Process(noise.data() + start, other.data() + start, 64, 1.0f);
        used.SetSampleRate(c.mRate);
        used.SetType(c.mType);

        Reverb fresh;
        fresh.SetSampleRate(c.mRate);
        fresh.SetType(c.mType);
        EXPECT_EQ(ImpulseResponse(used, 16384), ImpulseResponse(fresh, 16384))
            << c.mFirstRate << " -> " << c.mRate;
    }
}

// The first echo comes back after the shortest comb's delay: 1116 samples at 44,100 Hz scaled by
// the room and the rate, at every rate from the lowest to the highest and after the rate went up
// or down (the delay memory is sized for each rate: one too small would shorten the delays).
TEST(Reverb, FirstEchoComesAfterTheShortestCombAtEveryRate)
{
    struct Room
    {
        int mType;
        float mSize;
    };
    const Room rooms[] = {{Reverb::kRoom, 0.6f}, {Reverb::kHall, 1.0f}, {Reverb::kChamber, 0.8f}};
    Reverb reused;
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f, 22050.0f, 192000.0f})
    {
        for (const Room& room : rooms)
        {
            const int expected = static_cast<int>(std::lround(1116 * (room.mSize * rate / 44100.0f)));
            Reverb fresh;
            for (Reverb* reverb : {&fresh, &reused})
            {
                reverb->SetSampleRate(rate);
                reverb->SetType(room.mType);
                const int samples = (expected / 64 + 2) * 64; // whole blocks, beyond the echo
                const std::vector<float> response = ImpulseResponse(*reverb, samples);
                int first = -1;
                for (int i = 1; i < samples && first < 0; ++i)
                    if (response[static_cast<size_t>(i)] != 0.0f)
                        first = i;
                EXPECT_EQ(first, expected) << rate << " Hz, room type " << room.mType
                                           << (reverb == &fresh ? " (new reverb)" : " (after other rates)");
            }
        }
    }
}

#include "PianoVoice.h"

#include <gtest/gtest.h>

#include <vector>

using Norvane::DemoEngine::NoteSettings;
using Norvane::DemoEngine::PianoVoice;

namespace {

// What happens to the voice at a segment: its dampers fall or it is stolen.
struct VoiceEvent
{
    int mSegment;
    bool mFade; // Fade, else Release
    float mSeconds;
};

struct SilenceCase
{
    const char* mName;
    float mSampleRate;
    int mKey;
    float mVelocity;
    std::vector<VoiceEvent> mEvents;
};

// The segment after which the voice is silent, the voice asked after every segment with inAsk;
// -1 when it still sounds after 30 s. Segments of changing lengths, as notes cut an engine block.
template <typename Ask>
int SilentSegment(const SilenceCase& inCase, Ask&& inAsk)
{
    NoteSettings settings;
    settings.mSampleRate = inCase.mSampleRate;
    PianoVoice voice{};
    voice.Start(inCase.mKey, inCase.mKey, inCase.mVelocity, settings, 1);
    const int lengths[] = {32, 7, 64, 1, 25, 64, 64, 13};
    float left[Norvane::DemoEngine::kMaxSegment] = {};
    float right[Norvane::DemoEngine::kMaxSegment] = {};
    int64_t rendered = 0;
    for (int segment = 0; rendered < static_cast<int64_t>(30 * inCase.mSampleRate); ++segment)
    {
        for (const VoiceEvent& event : inCase.mEvents)
        {
            if (event.mSegment != segment)
                continue;
            if (event.mFade)
                voice.Fade(event.mSeconds);
            else
                voice.Release(event.mSeconds);
        }
        const int count = lengths[segment % 8];
        voice.Render(left, right, count);
        rendered += count;
        if (inAsk(voice, count))
            return segment;
    }
    return -1;
}

} // namespace

// The voice that estimates its level only once it may have come near silence falls silent after
// the very segment after which a level check of every segment finds it silent.
TEST(PianoVoiceSilence, EndsOnTheSameSegmentAsACheckOfEverySegment)
{
    const SilenceCase cases[] = {
        {"held middle C dies out", 48000.0f, 60, 0.8f, {}},
        {"released after a while", 48000.0f, 60, 0.8f, {{400, false, 0.3f}}},
        {"quiet treble, released at once", 48000.0f, 120, 0.02f, {{0, false, 0.05f}}},
        {"loud bass stolen", 48000.0f, 21, 1.0f, {{100, true, 0.004f}}},
        {"released, then stolen", 48000.0f, 40, 0.6f, {{50, false, 0.2f}, {90, true, 0.002f}}},
        {"faded almost at once", 44100.0f, 72, 0.9f, {{3, true, 0.0005f}}},
        {"faded to nothing", 44100.0f, 72, 0.9f, {{3, true, 0.0f}}},
        {"double rate, long release", 96000.0f, 33, 0.7f, {{200, false, 1.5f}}},
    };
    for (const SilenceCase& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const int everySegment = SilentSegment(c, [](PianoVoice& inVoice, int) { return inVoice.IsSilent(); });
        const int whenNeeded =
            SilentSegment(c, [](PianoVoice& inVoice, int inCount) { return inVoice.EndsSilent(inCount); });
        EXPECT_NE(everySegment, -1);
        EXPECT_EQ(whenNeeded, everySegment);
    }
}

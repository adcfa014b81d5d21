#pragma once

#include "CLog.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// What every on-screen keyboard shares: the velocity of a click from its height on the key.
class IKeyboard
{
public:
    virtual ~IKeyboard() = default;

    // 1 ... 127 from the click's y over the key's height: the white-key rule
    // trunc(127 x clamp(y / height)), unless the key is black and the white rule is not forced, in
    // which case the keyboard's own black-key rule applies.
    virtual int32_t ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight) = 0;

    // y / height limited to [1/127, 1]; a ratio that is not a number counts as 1/127.
    static float ClampVelocityRatio(float inRatio);
    // trunc(127 x clamp(inRatio)).
    static int32_t VelocityOfRatio(float inRatio);
    // A note is black when its pitch class is 1, 3, 6, 8 or 10.
    static bool IsBlackNote(int32_t inNote);

    // velocity / 127 as the keys write it (the 32-bit float 1/127).
    static constexpr float kVelocityStep = 0.007874016f;

    // The notes that mouse gestures hold: the key a gesture started on -> the note it sounds.
    using HeldNotes = std::map<uint32_t, int32_t>;

    // Plays inKeyNum for the gesture that started on inParentKey through the key that inFindKey
    // gives for the note; a note without a key is only logged, "Midi Note sent not enabled on "
    // followed by the keyboard's class name.
    template <typename FindKey>
    static void HoldNote(HeldNotes& ioHeld, const FindKey& inFindKey, int32_t inKeyNum, uint32_t inVelocity,
                         uint32_t inParentKey, const char* inKeyboard)
    {
        auto* key = inFindKey(inKeyNum);
        if (!key)
        {
            NLOG("midi", kLogError, "Midi Note sent not enabled on ", inKeyboard, NLOG_WATCH(inKeyNum),
                 NLOG_WATCH(inParentKey));
            return;
        }
        ioHeld[inParentKey] = inKeyNum;
        key->SendVelocity(inVelocity);
    }

    // Releases every note that the mouse gestures hold, through inRelease(parent key).
    template <typename Release>
    static void ReleaseAllHeld(const HeldNotes& inHeld, const Release& inRelease)
    {
        std::vector<uint32_t> parents;
        for (const auto& [parent, note] : inHeld)
            parents.push_back(parent);
        for (const uint32_t parent : parents)
            inRelease(parent);
    }

    // Releases the note that the gesture of inParentKey holds. When it holds none of a key, only
    // the log above, with the parent key or (inWatchHeld) the held note as its watched value.
    template <typename FindKey>
    static void ReleaseNote(HeldNotes& ioHeld, const FindKey& inFindKey, uint32_t inParentKey, const char* inKeyboard,
                            bool inWatchHeld)
    {
        const auto held = ioHeld.find(inParentKey);
        const int32_t key = held == ioHeld.end() ? -1 : held->second;
        auto* layer = inFindKey(key);
        if (!layer)
        {
            if (inWatchHeld)
                NLOG("midi", kLogError, "Midi Note sent not enabled on ", inKeyboard, NLOG_WATCH(key));
            else
                NLOG("midi", kLogError, "Midi Note sent not enabled on ", inKeyboard, NLOG_WATCH(inParentKey));
            return;
        }
        layer->SendVelocity(0);
        ioHeld.erase(held);
    }
};

} // namespace Norvane::JuceNorvaneLib

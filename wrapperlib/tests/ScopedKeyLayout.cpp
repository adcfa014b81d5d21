/*
 * Changes the letter keys in the X server's own key map, so every client of that display sees the
 * change until the destructor undoes it. The constructor opens a connection, saves the map of a
 * keycode range, edits a copy and sends it. The destructor needs the saved array and the
 * connection, so it restores first and closes last.
 */
#include "ScopedKeyLayout.h"

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace Norvane::TestHost {

namespace {

constexpr int kFirst = 24; // US Q
// Both ends count: 53 - 24 + 1 = 30 keycodes.
constexpr int kCount = 53 - kFirst + 1; // to US X

struct CyrillicKey
{
    int mKeycode;
    KeySym mLower;
    KeySym mUpper;
};

// Q: short i, W: tse, A: ef, S: yeru, Z: ya, X: che.
constexpr CyrillicKey kCyrillicKeys[] = {
    {24, 0x6ca, 0x6ea}, {25, 0x6c3, 0x6e3}, {38, 0x6c6, 0x6e6}, {39, 0x6d9, 0x6f9}, {52, 0x6d1, 0x6f1}, {53, 0x6de, 0x6fe},
};

} // namespace

struct ScopedLetterKeys::State
{
    Display* mDisplay = nullptr;
    KeySym* mOld = nullptr;
    int mPerKey = 0;
};

ScopedLetterKeys::ScopedLetterKeys(Layout inLayout) : mState(std::make_unique<State>())
{
    mState->mDisplay = XOpenDisplay(nullptr);
    if (!mState->mDisplay)
        return;
    mState->mOld = XGetKeyboardMapping(mState->mDisplay, kFirst, kCount, &mState->mPerKey);
    if (!mState->mOld)
        return;
    const int perKey = mState->mPerKey;
    // Edits go to a copy, because the destructor sends mOld back unchanged.
    std::vector<KeySym> changed(mState->mOld, mState->mOld + kCount * perKey);
    // Each key owns perKey entries in a row: with perKey 7, keycode 38 starts at (38 - 24) * 7 =
    // 98.
    if (inLayout == Layout::kFrench)
    {
        // A (38) with Q (24), Z (52) with W (25).
        for (const auto& [a, b] : {std::pair{38, 24}, std::pair{52, 25}})
            for (int level = 0; level < perKey; ++level)
                std::swap(changed[(a - kFirst) * perKey + level], changed[(b - kFirst) * perKey + level]);
    }
    else
    {
        for (const CyrillicKey& key : kCyrillicKeys)
            for (int level = 0; level < perKey; ++level)
                changed[(key.mKeycode - kFirst) * perKey + level] = level % 2 == 0 ? key.mLower : key.mUpper;
    }
    XChangeKeyboardMapping(mState->mDisplay, kFirst, perKey, changed.data(), kCount);
    // Xlib queues requests; this waits until the server has handled the change.
    XSync(mState->mDisplay, False);
}

ScopedLetterKeys::~ScopedLetterKeys()
{
    if (mState->mOld)
    {
        XChangeKeyboardMapping(mState->mDisplay, kFirst, mState->mPerKey, mState->mOld, kCount);
        XSync(mState->mDisplay, False);
        XFree(mState->mOld);
    }
    if (mState->mDisplay)
        XCloseDisplay(mState->mDisplay);
}

bool ScopedLetterKeys::Valid() const
{
    return mState->mOld != nullptr;
}

} // namespace Norvane::TestHost

#include "ScopedKeyLayout.h"

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace Norvane::TestHost {

namespace {

constexpr int kFirst = 24; // US Q
constexpr int kCount = 52 - kFirst + 1; // to US Z

} // namespace

struct ScopedFrenchLetters::State
{
    Display* mDisplay = nullptr;
    KeySym* mOld = nullptr;
    int mPerKey = 0;
};

ScopedFrenchLetters::ScopedFrenchLetters() : mState(std::make_unique<State>())
{
    mState->mDisplay = XOpenDisplay(nullptr);
    if (!mState->mDisplay)
        return;
    mState->mOld = XGetKeyboardMapping(mState->mDisplay, kFirst, kCount, &mState->mPerKey);
    if (!mState->mOld)
        return;
    const int perKey = mState->mPerKey;
    std::vector<KeySym> swapped(mState->mOld, mState->mOld + kCount * perKey);
    // A (38) with Q (24), Z (52) with W (25).
    for (const auto& [a, b] : {std::pair{38, 24}, std::pair{52, 25}})
        for (int level = 0; level < perKey; ++level)
            std::swap(swapped[(a - kFirst) * perKey + level], swapped[(b - kFirst) * perKey + level]);
    XChangeKeyboardMapping(mState->mDisplay, kFirst, perKey, swapped.data(), kCount);
    XSync(mState->mDisplay, False);
}

ScopedFrenchLetters::~ScopedFrenchLetters()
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

bool ScopedFrenchLetters::Valid() const
{
    return mState->mOld != nullptr;
}

} // namespace Norvane::TestHost

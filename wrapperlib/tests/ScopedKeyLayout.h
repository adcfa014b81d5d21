#pragma once

#include <memory>

namespace Norvane::TestHost {

// The display's layout with the letters of a French keyboard where a US one has A, Q, W and Z (the
// keys swap their characters) for the object's life; the old key map comes back at the end.
class ScopedFrenchLetters
{
public:
    ScopedFrenchLetters();
    ~ScopedFrenchLetters();
    ScopedFrenchLetters(const ScopedFrenchLetters&) = delete;
    ScopedFrenchLetters& operator=(const ScopedFrenchLetters&) = delete;

    bool Valid() const;

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace Norvane::TestHost

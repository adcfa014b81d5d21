#pragma once

#include <memory>

namespace Norvane::TestHost {

// The display's key map changed on the letter keys for the object's life; the old key map comes
// back at the end.
class ScopedLetterKeys
{
public:
    ~ScopedLetterKeys();
    ScopedLetterKeys(const ScopedLetterKeys&) = delete;
    ScopedLetterKeys& operator=(const ScopedLetterKeys&) = delete;

    bool Valid() const;

protected:
    enum class Layout
    {
        kFrench,
        kCyrillic,
    };
    explicit ScopedLetterKeys(Layout inLayout);

private:
    struct State;
    std::unique_ptr<State> mState;
};

// The letters of a French keyboard where a US one has A, Q, W and Z (the keys swap their characters).
class ScopedFrenchLetters : public ScopedLetterKeys
{
public:
    ScopedFrenchLetters() : ScopedLetterKeys(Layout::kFrench) {}
};

// The Cyrillic letters of a Russian keyboard on the keys of US Q, W, A, S, Z and X (legacy Cyrillic
// keysyms, lower case without shift, upper case with it).
class ScopedCyrillicLetters : public ScopedLetterKeys
{
public:
    ScopedCyrillicLetters() : ScopedLetterKeys(Layout::kCyrillic) {}
};

} // namespace Norvane::TestHost

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// Decoded image files shared by absolute path, process-wide, on any thread. It stands in for
// JUCE's image cache, whose timer wakes the process every two seconds for as long as it holds an
// image that something still uses (an open editor always does). Nothing here runs on a clock: an
// image that only the cache holds any more is let go once kUnusedMs have passed since its last use,
// by the next call that finds it so, or at once by ReleaseUnused.
class DecodedImageCache
{
public:
    static constexpr uint32_t kUnusedMs = 5000;
    // Milliseconds (JUCE's millisecond counter by default, which wraps).
    using Clock = std::function<uint32_t()>;

    static DecodedImageCache& GetInstance();

    explicit DecodedImageCache(Clock inClock = {});
    DecodedImageCache(const DecodedImageCache&) = delete;
    DecodedImageCache& operator=(const DecodedImageCache&) = delete;

    // The image of a file (an absolute path), decoded on the first call; a null image when the file
    // cannot be read or decoded (tried again by the next call).
    juce::Image GetFromFile(const std::string& inPath);
    // The image of a file if it is decoded already, else a null image. On the message thread, it
    // also lets go of the images nobody used for a while (never on another thread: see Find).
    juce::Image Find(const std::string& inPath);
    // Lets go of every image that only the cache holds.
    void ReleaseUnused();
    std::size_t GetCount() const;

private:
    struct Item
    {
        juce::Image mImage;
        uint32_t mLastUseMs = 0;
    };

    // With mMutex held.
    void Sweep(uint32_t inNowMs, bool inAll);

    const Clock mClock;
    mutable std::mutex mMutex;
    std::unordered_map<std::string, Item> mItems;
    uint32_t mLastSweepMs = 0;
};

} // namespace Norvane::JuceNorvaneLib

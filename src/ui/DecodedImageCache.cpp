#include "DecodedImageCache.h"

#include "JuceText.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <new>

namespace Norvane::JuceNorvaneLib {

namespace {

// A sweep looks at every image: not more often than this, however often images are asked for.
constexpr uint32_t kSweepIntervalMs = 1000;

} // namespace

DecodedImageCache& DecodedImageCache::GetInstance()
{
    // Never destroyed: a decoding thread of a singleton that static destruction ends later may still
    // reach it. Its images go with the last user of the editors' images (ReleaseUnused). It lives in
    // the module's own storage, not on the heap, so that unloading the module leaves nothing behind.
    alignas(DecodedImageCache) static unsigned char sStorage[sizeof(DecodedImageCache)];
    static DecodedImageCache* const sCache = new (sStorage) DecodedImageCache();
    return *sCache;
}

DecodedImageCache::DecodedImageCache(Clock inClock)
    : mClock(inClock ? std::move(inClock) : Clock([] { return juce::Time::getMillisecondCounter(); }))
{
}

juce::Image DecodedImageCache::Find(const std::string& inPath)
{
    const uint32_t now = mClock();
    std::lock_guard<std::mutex> lock(mMutex);
    // Only the message thread frees images: one drawn through OpenGL has JUCE's texture list
    // listening to it, which a decoding thread must not change under the frame being drawn.
    if (juce::MessageManager::existsAndIsCurrentThread())
        Sweep(now, false);
    const auto found = mItems.find(inPath);
    if (found == mItems.end())
        return {};
    found->second.mLastUseMs = now;
    return found->second.mImage;
}

juce::Image DecodedImageCache::GetFromFile(const std::string& inPath)
{
    // JUCE takes absolute paths only.
    if (inPath.empty() || inPath[0] != '/')
        return {};
    if (juce::Image image = Find(inPath); image.isValid())
        return image;
    // Decoded without the lock: another thread asking for the same file meanwhile decodes it too,
    // and the first one stored wins.
    const juce::Image decoded = juce::ImageFileFormat::loadFrom(juce::File(Norvane::ToJuceString(inPath)));
    if (!decoded.isValid())
        return decoded;
    const uint32_t now = mClock();
    std::lock_guard<std::mutex> lock(mMutex);
    Item& item = mItems.try_emplace(inPath, Item{decoded, now}).first->second;
    item.mLastUseMs = now;
    return item.mImage;
}

void DecodedImageCache::ReleaseUnused()
{
    std::lock_guard<std::mutex> lock(mMutex);
    Sweep(mClock(), true);
}

std::size_t DecodedImageCache::GetCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mItems.size();
}

void DecodedImageCache::Sweep(uint32_t inNowMs, bool inAll)
{
    // Unsigned differences: right across the counter's wrap.
    if (!inAll && inNowMs - mLastSweepMs < kSweepIntervalMs)
        return;
    mLastSweepMs = inNowMs;
    for (auto item = mItems.begin(); item != mItems.end();)
    {
        if (item->second.mImage.getReferenceCount() > 1)
        {
            // Held elsewhere: in use now.
            item->second.mLastUseMs = inNowMs;
            ++item;
        }
        else if (inAll || inNowMs - item->second.mLastUseMs >= kUnusedMs)
            item = mItems.erase(item);
        else
            ++item;
    }
    // The table's buckets go too once nothing is left: the cache itself is never destroyed, so
    // what it still holds when the module is unloaded would stay behind, unreachable.
    if (inAll && mItems.empty())
        std::unordered_map<std::string, Item>().swap(mItems);
}

} // namespace Norvane::JuceNorvaneLib

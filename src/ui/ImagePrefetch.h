#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Decodes image files into the decoded-image cache on threads of its own while the editor is being
// built, so that its first paint finds them decoded instead of decoding them one after the other.
// Each file is decoded once; the cache lets go of an image that nobody used for a few seconds.
// Files are added from the message thread; the threads start with the first file.
class ImagePrefetch
{
public:
    explicit ImagePrefetch(int inThreads = 2);
    // Drops the files still waiting and waits for those being decoded.
    ~ImagePrefetch();
    ImagePrefetch(const ImagePrefetch&) = delete;
    ImagePrefetch& operator=(const ImagePrefetch&) = delete;

    // An absolute path of a PNG, JPEG or GIF file; anything else is left alone.
    void Add(const std::string& inPath);
    // Waits until every file added so far is decoded (or failed to).
    void WaitUntilIdle();
    std::size_t GetDecodedCount() const;

private:
    void Run();

    const int mThreadCount;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<std::string> mQueue;
    std::unordered_set<std::string> mSeen;
    int mBusy = 0;
    std::size_t mDecoded = 0;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

} // namespace Norvane::JuceNorvaneLib

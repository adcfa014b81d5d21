/*
 * Queues image paths and decodes them into DecodedImageCache on background threads. Add drops
 * unsuitable and repeated paths, queues the rest and starts the threads with the first; Run takes
 * one path at a time. The queue, the seen paths and the counters are shared under mMutex. mWake
 * tells the threads of work or of the end, and mIdle tells waiters that nothing is queued or being
 * decoded.
 */
#include "ImagePrefetch.h"

#include "CLog.h"
#include "DecodedImageCache.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace {

bool IsDecodableImage(const std::string& inPath)
{
    const std::size_t dot = inPath.find_last_of('.');
    // A slash after the last dot means that the dot belongs to a folder, as in /a.b/file.
    if (dot == std::string::npos || inPath.find('/', dot) != std::string::npos)
        return false;
    std::string extension = inPath.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif";
}

} // namespace

ImagePrefetch::ImagePrefetch(int inThreads) : mThreadCount(std::max(1, inThreads)) {}

ImagePrefetch::~ImagePrefetch()
{
    {
        // Set under the lock, so that no thread can miss it between its test and its wait.
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
        mQueue.clear();
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
}

void ImagePrefetch::Add(const std::string& inPath)
{
    if (inPath.empty() || inPath[0] != '/' || !IsDecodableImage(inPath))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A path stays in mSeen for good, so a file that failed is not tried again.
        if (mStop || !mSeen.insert(inPath).second)
            return;
        mQueue.push_back(inPath);
        if (mThreads.empty())
        {
            try
            {
                for (int i = 0; i < mThreadCount; ++i)
                    mThreads.emplace_back([this] { Run(); });
            }
            catch (const std::system_error& e)
            {
                NLOG("gui", kLogWarning, "No thread to decode images ahead: ", e.what());
                // One started thread is enough to empty the queue, so the work is dropped only if
                // none started.
                if (mThreads.empty())
                {
                    // The paint decodes them, as without this.
                    mQueue.clear();
                    return;
                }
            }
        }
    }
    mWake.notify_one();
}

void ImagePrefetch::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return mQueue.empty() && mBusy == 0; });
}

std::size_t ImagePrefetch::GetDecodedCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDecoded;
}

void ImagePrefetch::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            break;
        const std::string path = mQueue.front();
        mQueue.pop_front();
        ++mBusy;
        // Decoding runs unlocked, so that Add and the other threads need not wait for it.
        lock.unlock();
        bool decoded = false;
        try
        {
            decoded = DecodedImageCache::GetInstance().GetFromFile(path).isValid();
        }
        catch (...)
        {
            // The paint reads the file again and reports what is wrong with it.
        }
        lock.lock();
        --mBusy;
        if (decoded)
            ++mDecoded;
        if (mQueue.empty() && mBusy == 0)
            mIdle.notify_all();
    }
    if (mBusy == 0)
        mIdle.notify_all();
}

} // namespace Norvane::JuceNorvaneLib

#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvane::WrapperLib {

// Opens shared libraries on a thread of its own and keeps them open until released, so that a later
// open of the same library (the editor's first one) finds it mapped and relocated. Stop asks the
// thread to end after the library it is opening and waits for it; Release also closes what it
// opened (a library nobody else opened meanwhile is unloaded again).
class LibraryWarmup
{
public:
    using Opener = std::function<void*(const std::string& inSoname)>;
    using Closer = std::function<void(void* inHandle)>;

    // Without opener and closer, dlopen (RTLD_NOW | RTLD_LOCAL) and dlclose.
    explicit LibraryWarmup(std::vector<std::string> inSonames, Opener inOpen = {}, Closer inClose = {});
    ~LibraryWarmup();
    LibraryWarmup(const LibraryWarmup&) = delete;
    LibraryWarmup& operator=(const LibraryWarmup&) = delete;

    // Starts the thread; nothing while it runs or holds libraries already.
    void Start();
    void Stop();
    void Release();

private:
    void Run();

    const std::vector<std::string> mSonames;
    Opener mOpen;
    Closer mClose;
    std::mutex mMutex; // Start and Stop
    std::thread mThread;
    std::atomic<bool> mStopping{false};
    std::vector<void*> mHandles; // the thread's until it is joined
};

// The libraries an editor's first open loads (windowing, OpenGL, fonts, images, the preset
// database), opened in the background once per module load, from when the first controller joins
// the GUI users (nothing without a display to open an editor on). The thread is stopped when the
// last controller leaves; the libraries are let go when the host is done with the module.
void StartEditorLibraryWarmup();
void StopEditorLibraryWarmup();
void ReleaseEditorLibraryWarmup();

} // namespace Norvane::WrapperLib

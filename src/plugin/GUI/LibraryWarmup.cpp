/*
 * Opens a list of libraries on a background thread and holds their handles until they are closed.
 * One mutex serialises Start and Stop, while the thread takes no lock: it fills mHandles alone,
 * and the others touch that list once the thread is joined. The free functions at the end share
 * one warm-up object, built on first use.
 */
#include "GUI/LibraryWarmup.h"

#include "CLog.h"

#include <dlfcn.h>

#include <cstdlib>

namespace Norvane::WrapperLib {

LibraryWarmup::LibraryWarmup(std::vector<std::string> inSonames, Opener inOpen, Closer inClose)
    : mSonames(std::move(inSonames)),
      mOpen(inOpen ? std::move(inOpen) : Opener([](const std::string& inSoname) {
          return dlopen(inSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
      })),
      mClose(inClose ? std::move(inClose) : Closer([](void* inHandle) { dlclose(inHandle); }))
{
}

LibraryWarmup::~LibraryWarmup()
{
    Release();
}

void LibraryWarmup::Start()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    // The thread is tested first because mHandles belongs to it until it is joined. Handles kept
    // after a Stop also hold back a restart, until Release empties the list.
    if (mThread.joinable() || !mHandles.empty())
        return;
    mStopping = false;
    try
    {
        mThread = std::thread([this] { Run(); });
    }
    catch (const std::exception& inError)
    {
        NLOG("gui", kLogWarning, "the libraries of the editor are not opened ahead: ", inError.what());
    }
}

void LibraryWarmup::Stop()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    // Run takes no lock, so waiting for it with the mutex held does not block it.
    if (mThread.joinable())
        mThread.join();
}

void LibraryWarmup::Release()
{
    // Stop locks and unlocks the mutex itself, so it runs before the lock below: std::mutex is not
    // recursive.
    Stop();
    const std::lock_guard<std::mutex> lock(mMutex);
    for (auto handle = mHandles.rbegin(); handle != mHandles.rend(); ++handle)
        mClose(*handle);
    mHandles.clear();
}

void LibraryWarmup::Run()
{
    for (const std::string& soname : mSonames)
    {
        if (mStopping.load())
            return;
        // A library missing here is reported where it is used, if it ever is.
        if (void* handle = mOpen(soname))
            mHandles.push_back(handle);
    }
}

namespace {

LibraryWarmup& EditorWarmup()
{
    // The windowing libraries that JUCE opens itself come first: the desktop's start needs them.
    static LibraryWarmup warmup({"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                 "libXrender.so.1", "libXrandr.so.2", "libfreetype.so.6", "libpng16.so.16",
                                 "libz.so.1", "libsqlite3.so.0", "libjpeg.so.62", "libGL.so.1"});
    return warmup;
}

} // namespace

void StartEditorLibraryWarmup()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        EditorWarmup().Start();
}

void StopEditorLibraryWarmup()
{
    EditorWarmup().Stop();
}

void ReleaseEditorLibraryWarmup()
{
    EditorWarmup().Release();
}

} // namespace Norvane::WrapperLib

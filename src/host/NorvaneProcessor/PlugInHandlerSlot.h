#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

class PlugInHandler;

// One engine slot's place for its handler, shared between the thread that loads and unloads
// engines and the threads that use them (the audio thread first of all).
//
// A user takes the handler through a Use, which is lock-free and never waits: while the Use lives
// the handler it gives is not deleted. Replace swaps the new handler in and only then deletes the
// previous one, after every Use that may hold it has ended; it waits for that, so it must never be
// called on the audio thread nor while the calling thread holds a Use of the same slot.
class PlugInHandlerSlot
{
public:
    class Use
    {
    public:
        Use() = default;
        ~Use();
        Use(Use&& inOther) noexcept;
        Use& operator=(Use&& inOther) noexcept;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        PlugInHandler* Get() const { return mHandler; }
        PlugInHandler* operator->() const { return mHandler; }
        explicit operator bool() const { return mHandler != nullptr; }

    private:
        friend class PlugInHandlerSlot;
        explicit Use(const PlugInHandlerSlot* inSlot);
        void End();

        const PlugInHandlerSlot* mSlot = nullptr;
        PlugInHandler* mHandler = nullptr;
    };

    PlugInHandlerSlot() = default;
    // Deletes the handler (which terminates its engine); no Use may remain.
    ~PlugInHandlerSlot();
    PlugInHandlerSlot(const PlugInHandlerSlot&) = delete;
    PlugInHandlerSlot& operator=(const PlugInHandlerSlot&) = delete;

    // Any thread: the current handler (possibly none) for the Use's lifetime.
    Use Acquire() const { return Use(this); }

    // Installs the handler (or none) and deletes the previous one once no Use holds it.
    void Replace(std::unique_ptr<PlugInHandler> inHandler);
    // The same, handing the previous handler back instead of deleting it.
    std::unique_ptr<PlugInHandler> Exchange(std::unique_ptr<PlugInHandler> inHandler);

    // The current handler without protection: for the thread that replaces handlers only.
    PlugInHandler* GetUnprotected() const { return mHandler.load(); }

private:
    std::atomic<PlugInHandler*> mHandler{nullptr};
    mutable std::atomic<uint32_t> mUsers{0};
};

} // namespace Norvane::WrapperLib

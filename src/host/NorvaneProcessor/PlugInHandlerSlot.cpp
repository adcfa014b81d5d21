#include "NorvaneProcessor/PlugInHandlerSlot.h"

#include "NorvaneProcessor/PlugInHandler.h"

#include <chrono>
#include <thread>

namespace Norvane::WrapperLib {

// The user count is raised before the handler is read, and the replacing thread reads the count
// after it has swapped the handler (both sequentially consistent): a user that the replacing thread
// does not see has not read the handler yet and will read the new one.
PlugInHandlerSlot::Use::Use(const PlugInHandlerSlot* inSlot) : mSlot(inSlot)
{
    mSlot->mUsers.fetch_add(1);
    mHandler = mSlot->mHandler.load();
}

PlugInHandlerSlot::Use::~Use()
{
    End();
}

PlugInHandlerSlot::Use::Use(Use&& inOther) noexcept : mSlot(inOther.mSlot), mHandler(inOther.mHandler)
{
    inOther.mSlot = nullptr;
    inOther.mHandler = nullptr;
}

PlugInHandlerSlot::Use& PlugInHandlerSlot::Use::operator=(Use&& inOther) noexcept
{
    if (this != &inOther)
    {
        End();
        mSlot = inOther.mSlot;
        mHandler = inOther.mHandler;
        inOther.mSlot = nullptr;
        inOther.mHandler = nullptr;
    }
    return *this;
}

void PlugInHandlerSlot::Use::End()
{
    if (mSlot)
        mSlot->mUsers.fetch_sub(1);
    mSlot = nullptr;
    mHandler = nullptr;
}

PlugInHandlerSlot::~PlugInHandlerSlot()
{
    delete mHandler.exchange(nullptr);
}

std::unique_ptr<PlugInHandler> PlugInHandlerSlot::Exchange(std::unique_ptr<PlugInHandler> inHandler)
{
    std::unique_ptr<PlugInHandler> previous(mHandler.exchange(inHandler.release()));
    if (previous)
    {
        while (mUsers.load() != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return previous;
}

void PlugInHandlerSlot::Replace(std::unique_ptr<PlugInHandler> inHandler)
{
    std::unique_ptr<PlugInHandler> previous = Exchange(std::move(inHandler));
    previous.reset();
}

} // namespace Norvane::WrapperLib

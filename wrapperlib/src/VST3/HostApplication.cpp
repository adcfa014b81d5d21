/*
 * Holds the host kind in one module-wide atomic; relaxed access protects the number itself but
 * orders no other data.
 */
#include "VST3/HostApplication.h"

#include <atomic>

namespace Norvane::WrapperLib {

namespace {
std::atomic<int32_t> sHostApplicationType{0};
} // namespace

int32_t GetHostApplicationType()
{
    return sHostApplicationType.load(std::memory_order_relaxed);
}

void SetHostApplicationType(int32_t inHostType)
{
    sHostApplicationType.store(inHostType, std::memory_order_relaxed);
}

} // namespace Norvane::WrapperLib

/*
 * Keeps the address, not a copy, of the first identity recorded.
 */
#include "Common/ModuleIdentity.h"

#include <mutex>

namespace Norvane::WrapperLib {

namespace {

std::mutex sIdentityMutex;
const ProductIdentity* sIdentity = nullptr;

} // namespace

const ProductIdentity* GetModuleProductIdentity()
{
    std::lock_guard<std::mutex> lock(sIdentityMutex);
    return sIdentity;
}

const ProductIdentity& RecordModuleProductIdentity(const ProductIdentity& inIdentity)
{
    std::lock_guard<std::mutex> lock(sIdentityMutex);
    // Test and store share one lock, so racing first calls all get the same identity.
    if (!sIdentity)
        sIdentity = &inIdentity;
    return *sIdentity;
}

} // namespace Norvane::WrapperLib

#include "NorvaneImageManager.h"

namespace Norvane::JuceNorvaneLib {

NorvaneImageManager::NorvaneImageManager()
    : mCache(8)
{
    mCache.max_load_factor(1.0f);
}

NorvaneImageManager::~NorvaneImageManager() = default;

void NorvaneImageManager::SetCheckPathCase(bool inOn)
{
    mCheckPathCase = inOn;
    if (!inOn)
        mCheckedPaths.clear();
}

} // namespace Norvane::JuceNorvaneLib

/*
 * Gives a placeholder widget its class name and logs one warning per class name, however many
 * instances are made.
 */
#include "widgets/PendingWidget.h"

#include "CLog.h"

#include <mutex>
#include <set>

namespace Norvane::JuceNorvaneLib {

PendingWidget::PendingWidget(const std::string& inTitle, const char* inClassName)
    : SmartComponent(inTitle), mClassName(inClassName)
{
    LogNotBuiltOnce(inClassName);
}

bool PendingWidget::LogNotBuiltOnce(const char* inClassName)
{
    static std::mutex sMutex;
    static std::set<std::string> sLogged;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        // insert() reports false for a name already present; the lock ends before the logging
        // below.
        if (!sLogged.insert(inClassName).second)
            return false;
    }
    NLOG("gui", kLogWarning, inClassName, " is not built yet");
    return true;
}

} // namespace Norvane::JuceNorvaneLib

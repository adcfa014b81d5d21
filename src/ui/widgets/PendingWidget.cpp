/*
 * Keeps one process-wide set of class names behind a mutex, which the constructor fills through
 * LogNotBuiltOnce and IsLoggedNotBuilt reads, so that a class logs one warning however many of its
 * widgets are made.
 */
#include "widgets/PendingWidget.h"

#include "CLog.h"

#include <mutex>
#include <set>

namespace Norvane::JuceNorvaneLib {

// The widget keeps the pointer, not a copy, so the name must outlive it.
PendingWidget::PendingWidget(const std::string& inTitle, const char* inClassName)
    : SmartComponent(inTitle), mClassName(inClassName)
{
    LogNotBuiltOnce(inClassName);
}

namespace {

// The classes logged as not built yet, with the lock that guards them.
struct LoggedClasses
{
    std::mutex mMutex;
    std::set<std::string, std::less<>> mNames;
};

LoggedClasses& GetLoggedClasses()
{
    static LoggedClasses sLogged;
    return sLogged;
}

} // namespace

bool PendingWidget::LogNotBuiltOnce(const char* inClassName)
{
    LoggedClasses& logged = GetLoggedClasses();
    {
        std::lock_guard<std::mutex> lock(logged.mMutex);
        // The insertion fails for a name already present; the lock ends with this block, before
        // the logging.
        if (!logged.mNames.insert(inClassName).second)
            return false;
    }
    NLOG("gui", kLogWarning, inClassName, " is not built yet");
    return true;
}

bool PendingWidget::IsLoggedNotBuilt(const std::string& inClassName)
{
    LoggedClasses& logged = GetLoggedClasses();
    std::lock_guard<std::mutex> lock(logged.mMutex);
    return logged.mNames.count(inClassName) != 0;
}

} // namespace Norvane::JuceNorvaneLib

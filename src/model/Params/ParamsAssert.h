#pragma once

#include "CLog.h"

#include <utility>

namespace Norvane::WrapperLib::Detail {

// A failed check of a parameter value's type or size, or of a descriptor lookup: logged as a failed
// assertion (the location lines, then the message and watch items), never thrown. The callers go on
// with their neutral answer, so such a check cannot turn into an exception at a host entry point.
template <typename... Parts>
void LogAssertFailed(const char* inCategory, const char* inExpression, const char* inFile, int inLine,
                     Parts&&... inParts)
{
    CLog::GetInstance()->LogAssert(inCategory, inExpression, inFile, inLine, std::forward<Parts>(inParts)...);
}

} // namespace Norvane::WrapperLib::Detail

// Logs the failed assertion when expr is false; execution goes on.
#define NASSERT_LOG(category, expr)                                                                 \
    do                                                                                             \
    {                                                                                              \
        if (!(expr))                                                                               \
            ::Norvane::WrapperLib::Detail::LogAssertFailed((category), #expr, NLOG_FILE, __LINE__); \
    } while (0)

// The same with a message and watch items after the location lines.
#define NASSERT_MSG(category, expr, ...)                                                                      \
    do                                                                                                        \
    {                                                                                                         \
        if (!(expr))                                                                                          \
            ::Norvane::WrapperLib::Detail::LogAssertFailed((category), #expr, NLOG_FILE, __LINE__, __VA_ARGS__); \
    } while (0)

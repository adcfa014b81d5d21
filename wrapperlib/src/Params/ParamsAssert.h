#pragma once

#include "CLog.h"

#include <stdexcept>
#include <utility>

namespace Norvane::WrapperLib::Detail {

// A failed assertion that carries a message and watch items after the location lines. Like
// CLog::AssertFailed it throws std::logic_error with the expression text when the category passes
// level "except".
template <typename... Parts>
void AssertFailedWithMessage(const char* inCategory, const char* inExpression, const char* inFile, int inLine,
                             Parts&&... inParts)
{
    CLog* log = CLog::GetInstance();
    log->LogAssert(inCategory, inExpression, inFile, inLine, std::forward<Parts>(inParts)...);
    if (log->IsEnabled(inCategory, kLogExcept))
        throw std::logic_error(inExpression);
}

} // namespace Norvane::WrapperLib::Detail

#define NASSERT_MSG(category, expr, ...)                                                                             \
    do                                                                                                               \
    {                                                                                                                \
        if (!(expr))                                                                                                 \
            ::Norvane::WrapperLib::Detail::AssertFailedWithMessage((category), #expr, NLOG_FILE, __LINE__, __VA_ARGS__); \
    } while (0)

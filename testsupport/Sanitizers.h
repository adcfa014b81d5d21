#pragma once

// Whether this build runs under AddressSanitizer (scripts/asan.sh builds it with
// UndefinedBehaviorSanitizer too): its checks slow the code down and touch memory of their own.
constexpr bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

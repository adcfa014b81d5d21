/* A library the platform tests open only through its trampolines (LazyLibraryTests.cpp). */
#include <stdarg.h>
#include <stdio.h>

int LazyTestFormat(char* outText, unsigned long inSize, const char* inFormat, ...)
{
    va_list arguments;
    va_start(arguments, inFormat);
    const int length = vsnprintf(outText, inSize, inFormat, arguments);
    va_end(arguments);
    return length;
}

// Formatted output into a buffer, the only part of <stdio.h> the DOS
// program has: its files and console are the DOS services of platform.h.
// Conversions: d i u x X c s %, with the flags '-' and '0', a width and the
// length 'l' (long is 32 bits).
#ifndef TARVIK_PLATFORM_DOS_LIBC_STDIO_H
#define TARVIK_PLATFORM_DOS_LIBC_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

#ifdef __cplusplus
}
#endif

#endif

// The string functions of the DOS program's own C library: those the
// program core calls, and those the compiler calls for copies and fills.
#ifndef TARVIK_PLATFORM_DOS_LIBC_STRING_H
#define TARVIK_PLATFORM_DOS_LIBC_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* first, const void* second, size_t count);
size_t strlen(const char* text);
char* strchr(const char* text, int character);
int strcmp(const char* first, const char* second);

#ifdef __cplusplus
}
#endif

#endif

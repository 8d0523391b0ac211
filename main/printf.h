#pragma once
// The firmware's own small formatted-text writer. Its rules differ from the C library's printf:
// "%[0][width][l]c" with c one of d u x X c s %; no precision, no left alignment, unknown
// conversions print nothing, and zero padding goes before the minus sign ("000-3").
#include <cstdarg>
#include <cstddef>
#include <cstdio>

int tfp_sprintf(char *buffer, const char *format, ...);
int tfp_snprintf(char *buffer, size_t size, const char *format, ...);
int tfp_fprintf(FILE *file, const char *format, ...);
int tfp_vsnprintf(char *buffer, size_t size, const char *format, va_list args);

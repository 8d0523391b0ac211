/*
 * Expands a format string, character by character, into a bounded buffer or a stdio file. The
 * public functions differ in the sink they set up; one shared parser fetches the arguments and
 * sends numbers and text through a common padding step into that sink. The sink's running count
 * becomes the return value.
 */
#include "main/printf.h"

#include <cstdint>

namespace {
constexpr int MAX_WIDTH = 255;

// Where the characters go: a bounded buffer or a file.
struct Sink {
    char *buffer;
    size_t room;  // characters that may still be stored (buffer only)
    FILE *file;
    int count;

    // The terminator follows each stored character, so the buffer holds a complete string at any
    // moment. Once room is used up, characters are dropped but still counted.
    void put(char c) {
        if (file) {
            std::fputc(c, file);
        } else if (room) {
            *buffer++ = c;
            *buffer = '\0';
            room--;
        }
        count++;
    }
};

// Padding goes in front only; text longer than the width is written whole.
void put_padded(Sink &out, const char *text, int len, int width, char pad) {
    for (int i = len; i < width; i++) out.put(pad);
    for (int i = 0; i < len; i++) out.put(text[i]);
}

void put_number(Sink &out, uint32_t value, unsigned base, bool upper, bool negative, int width,
                char pad) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Filled from the end backwards. Ten decimal digits and a sign need 11 bytes, and the length
    // is passed on, so no terminator is stored.
    char text[12];
    char *p = text + sizeof text;
    // Testing after the first digit makes zero print as "0".
    do {
        *--p = digits[value % base];
        value /= base;
    } while (value);
    if (negative) *--p = '-';
    put_padded(out, p, static_cast<int>(text + sizeof text - p), width, pad);
}

int format_to(Sink &out, const char *format, va_list args) {
    for (const char *f = format; *f; f++) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        if (!*++f) break;
        char pad = ' ';
        if (*f == '0') pad = '0', f++;
        int width = 0;
        // Formats can come from translation files: an absurd width must neither overflow
        // nor pad for minutes.
        for (; *f >= '0' && *f <= '9'; f++) {
            // Growth stops at 255 or more, yet the remaining digits are still consumed: 99999
            // gives 9, 99, 999, stays there and is then cut to 255.
            if (width < MAX_WIDTH) width = width * 10 + (*f - '0');
        }
        if (width > MAX_WIDTH) width = MAX_WIDTH;
        bool is_long = *f == 'l';
        if (is_long) f++;
        if (!*f) break;
        switch (*f) {
            case 'd': {
                // A long must be fetched as a long to keep later arguments in step, though only
                // its low 32 bits are printed.
                int32_t v = is_long ? static_cast<int32_t>(va_arg(args, long)) : va_arg(args, int);
                // Negating as unsigned avoids overflow for -2147483648, whose magnitude does not
                // fit in int32_t.
                uint32_t magnitude =
                    v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                put_number(out, magnitude, 10, false, v < 0, width, pad);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t v = is_long ? static_cast<uint32_t>(va_arg(args, unsigned long))
                                     : va_arg(args, unsigned);
                put_number(out, v, *f == 'u' ? 10 : 16, *f == 'X', false, width, pad);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                put_padded(out, &c, 1, width, pad);
                break;
            }
            case 's': {
                const char *s = va_arg(args, const char *);
                int len = 0;
                while (s[len]) len++;
                // Strings are padded with spaces even if the format asks for zeros.
                put_padded(out, s, len, width, ' ');
                break;
            }
            case '%': out.put('%'); break;
            default: break;  // unknown conversion: nothing, and no argument is taken
        }
    }
    return out.count;
}
}  // namespace

int tfp_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
    // One byte is kept for the terminator: size 4 and the value 12345 under "%d" store "123" and
    // return 5. With size 0 the buffer is never written.
    Sink out{buffer, size ? size - 1 : 0, nullptr, 0};
    if (size) *buffer = '\0';
    return format_to(out, format, args);
}

int tfp_snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = tfp_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int tfp_sprintf(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // No limit applies here, so the caller's buffer must hold the whole text and its terminator.
    Sink out{buffer, SIZE_MAX, nullptr, 0};
    *buffer = '\0';
    int n = format_to(out, format, args);
    va_end(args);
    return n;
}

int tfp_fprintf(FILE *file, const char *format, ...) {
    if (!file) return 0;
    va_list args;
    va_start(args, format);
    Sink out{nullptr, 0, file, 0};
    int n = format_to(out, format, args);
    va_end(args);
    return n;
}

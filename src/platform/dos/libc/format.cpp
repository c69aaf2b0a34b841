// snprintf and vsnprintf over the conversions the program uses. The result
// is the length the whole text would have; the buffer always ends with a
// NUL when it has room for one.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

namespace {

// The text being written and how much of it would have been written.
struct Output {
  char* buffer;
  size_t size;
  size_t length;
};

void put(Output* out, char c) {
  if (out->length + 1 < out->size) out->buffer[out->length] = c;
  out->length++;
}

void put_padding(Output* out, char c, int count) {
  for (; count > 0; count--) put(out, c);
}

// One field: text of length characters padded to width, on the left unless
// left_align; zero padding goes after a sign.
void put_field(Output* out, const char* text, int length, int width, bool left_align, bool zero_pad) {
  int padding = width > length ? width - length : 0;
  if (!left_align && zero_pad && length > 0 && text[0] == '-') {
    put(out, '-');
    text++;
    length--;
  }
  if (!left_align) put_padding(out, zero_pad ? '0' : ' ', padding);
  for (int i = 0; i < length; i++) put(out, text[i]);
  if (left_align) put_padding(out, ' ', padding);
}

// The digits of value in base (10 or 16), most significant first, into a
// buffer of at least 12 bytes; returns the count.
int digits_of(uint32_t value, unsigned base, bool upper, bool negative, char* text) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[11];
  int count = 0;
  do {
    reversed[count++] = set[value % base];
    value /= base;
  } while (value != 0);
  int length = 0;
  if (negative) text[length++] = '-';
  while (count > 0) text[length++] = reversed[--count];
  return length;
}

}  // namespace

extern "C" int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  Output out = {buffer, size, 0};
  for (; *format != '\0'; format++) {
    if (*format != '%') {
      put(&out, *format);
      continue;
    }
    format++;
    bool left_align = false;
    bool zero_pad = false;
    for (;; format++) {
      if (*format == '-') {
        left_align = true;
      } else if (*format == '0') {
        zero_pad = true;
      } else {
        break;
      }
    }
    int width = 0;
    for (; *format >= '0' && *format <= '9'; format++) width = width * 10 + (*format - '0');
    bool is_long = false;
    if (*format == 'l') {
      is_long = true;
      format++;
    }
    char text[12];
    switch (*format) {
      case 'd':
      case 'i': {
        long value = is_long ? va_arg(arguments, long) : va_arg(arguments, int);
        bool negative = value < 0;
        uint32_t magnitude = negative ? uint32_t(0) - uint32_t(value) : uint32_t(value);
        put_field(&out, text, digits_of(magnitude, 10, false, negative, text), width, left_align, zero_pad);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t value = is_long ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned);
        unsigned base = *format == 'u' ? 10 : 16;
        put_field(&out, text, digits_of(value, base, *format == 'X', false, text), width, left_align, zero_pad);
        break;
      }
      case 'c':
        text[0] = char(va_arg(arguments, int));
        put_field(&out, text, 1, width, left_align, false);
        break;
      case 's': {
        const char* string = va_arg(arguments, const char*);
        if (string == 0) string = "(null)";
        int length = 0;
        while (string[length] != '\0') length++;
        put_field(&out, string, length, width, left_align, false);
        break;
      }
      case '%':
        put(&out, '%');
        break;
      case '\0':
        format--;  // a lone % at the end
        break;
      default:  // not a conversion of this library: shown as written
        put(&out, '%');
        put(&out, *format);
        break;
    }
  }
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
  return int(out.length);
}

extern "C" int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

/*
 * Compares strings byte by byte, and searches them one whole character at a time by the current
 * locale's rules.
 */
#include "platform/Mbs.h"

#include <cstring>
#include <cwchar>

int _mbscmp(const unsigned char* a, const unsigned char* b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

const unsigned char* _mbsrchr(const unsigned char* text, unsigned int c) {
  if (!text) return nullptr;
  const unsigned char* last = nullptr;
  std::mbstate_t state{};
  const char* p = reinterpret_cast<const char*>(text);
  size_t left = std::strlen(p);
  while (left > 0) {
    size_t step = std::mbrlen(p, left, &state);
    if (step == static_cast<size_t>(-1) || step == static_cast<size_t>(-2)) {
      state = std::mbstate_t{};  // an invalid byte counts as one character of its own
      step = 1;
    }
    if (step == 0) break;
    // Only one-byte characters can match, so a trail byte equal to c is stepped over with its
    // character.
    if (step == 1 && static_cast<unsigned char>(*p) == c) last = reinterpret_cast<const unsigned char*>(p);
    p += step;
    left -= step;
  }
  // The walk has ended on the terminator, which is what a search for 0 finds.
  if (c == 0) return reinterpret_cast<const unsigned char*>(p);
  return last;
}

// Multibyte-aware string helpers in the current locale's encoding.
#pragma once

// Exact byte comparison: <0, 0, >0 as strcmp.
int _mbscmp(const unsigned char* a, const unsigned char* b);
// The last occurrence of c, never a byte inside a multibyte character; null if none.
const unsigned char* _mbsrchr(const unsigned char* text, unsigned int c);

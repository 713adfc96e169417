#include "platform/CString.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Numbers are formatted as in the "C" locale whatever the process's locale is: a GUI toolkit
// adopts the user's locale at start, and "%f" would then print a decimal comma in many of them.
locale_t NumericCLocale() {
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

class ScopedNumericCLocale {
 public:
  ScopedNumericCLocale() : m_previous(NumericCLocale() ? uselocale(NumericCLocale()) : nullptr) {}
  ~ScopedNumericCLocale() {
    if (m_previous) uselocale(m_previous);
  }
  ScopedNumericCLocale(const ScopedNumericCLocale&) = delete;
  ScopedNumericCLocale& operator=(const ScopedNumericCLocale&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace

void CString::Format(const char* format, ...) {
  const ScopedNumericCLocale numeric;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    m_str.clear();
  } else {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_str.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
}

/*
 * Turns each measurement into a row of text, then prints it at once or keeps it for a JSON array.
 * Number, Text and Spreads all end in Add, which stores every row and, in text mode, also prints
 * it. JSON output appears only when Finish is called, so that call has to follow the last figure.
 */
#include "Figures.h"

#include <cstdio>

namespace bench {

void CFigures::Number(const std::string& name, double value, int decimals, int threads) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  Add({name, threads, text, true});
}

void CFigures::Text(const std::string& name, const std::string& value, int threads) {
  Add({name, threads, value, false});
}

void CFigures::Spreads(const std::string& name, const Spread& spread, int decimals, int threads) {
  Number(name + ".median", spread.median, decimals, threads);
  Number(name + ".low", spread.low, decimals, threads);
  Number(name + ".high", spread.high, decimals, threads);
}

void CFigures::Finish() const {
  if (!m_json) return;
  std::printf("[\n");
  for (size_t i = 0; i < m_figures.size(); ++i) {
    const Figure& f = m_figures[i];
    // Numbers go out bare, exactly as Number formatted them: 1.5 with three decimals stays 1.500.
    const char* quote = f.isNumber ? "" : "\"";
    std::printf("  {\"figure\": \"%s\", \"threads\": %d, \"value\": %s%s%s}%s\n", Escaped(f.name).c_str(), f.threads,
                quote, Escaped(f.text).c_str(), quote, i + 1 < m_figures.size() ? "," : "");
  }
  std::printf("]\n");
}

void CFigures::Add(Figure figure) {
  if (!m_json) {
    if (!m_headerPrinted) {
      std::printf("%-7s %-64s %s\n", "threads", "figure", "value");
      m_headerPrinted = true;
    }
    const std::string threads = figure.threads > 0 ? std::to_string(figure.threads) : "-";
    std::printf("%-7s %-64s %s\n", threads.c_str(), figure.name.c_str(), figure.text.c_str());
    // Stdout is block-buffered into a pipe or file; without the flush, finished rows would show up
    // late.
    std::fflush(stdout);
  }
  m_figures.push_back(std::move(figure));
}

std::string CFigures::Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The backslash goes in ahead of the character, so a"b becomes a\"b.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace bench

// The figures lumatra-bench prints: one row a figure, with its thread count (0 where threads do
// not apply), as aligned text lines as they come or as one JSON array at the end.
#pragma once

#include <string>
#include <vector>

#include "Statistics.h"

namespace bench {

class CFigures {
 public:
  explicit CFigures(bool json) : m_json(json) {}
  void Number(const std::string& name, double value, int decimals = 2, int threads = 0);
  void Text(const std::string& name, const std::string& value, int threads = 0);
  // name.median, name.low and name.high.
  void Spreads(const std::string& name, const Spread& spread, int decimals, int threads = 0);
  // Prints the JSON array (nothing in text mode).
  void Finish() const;

 private:
  struct Figure {
    std::string name;
    int threads;
    std::string text;  // the value as printed
    bool isNumber;
  };
  void Add(Figure figure);
  static std::string Escaped(const std::string& text);

  bool m_json;
  bool m_headerPrinted = false;
  std::vector<Figure> m_figures;
};

}  // namespace bench

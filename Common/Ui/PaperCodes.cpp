/*
 * Translates between paper codes, sheet sizes and names through one table, where code n sits at
 * index n - 1. Sizes are matched with a tolerance and names in a squeezed form, and both searches
 * run from code 1 upwards, so the first match wins.
 */
#include "PaperCodes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace Ui {

namespace {

struct Paper {
  const char* name;
  double width, height;  // millimetres, portrait
};

// Codes 1..26 in order.
constexpr Paper kPapers[26] = {
    {"Letter", 215.9, 279.4},      {"Letter Small", 215.9, 279.4}, {"Tabloid", 279.4, 431.8},
    {"Ledger", 431.8, 279.4},      {"Legal", 215.9, 355.6},        {"Statement", 139.7, 215.9},
    {"Executive", 184.15, 266.7},  {"A3", 297, 420},               {"A4", 210, 297},
    {"A4 Small", 210, 297},        {"A5", 148, 210},               {"B4", 250, 354},
    {"B5", 182, 257},              {"Folio", 215.9, 330.2},        {"Quarto", 215, 275},
    {"10x14", 254, 355.6},         {"11x17", 279.4, 431.8},        {"Note", 215.9, 279.4},
    {"Envelope 9", 98.4, 225.4},   {"Envelope 10", 104.8, 241.3},  {"Envelope 11", 114.3, 263.5},
    {"Envelope 12", 120.7, 279.4}, {"Envelope 14", 127, 292.1},    {"C", 431.8, 558.8},
    {"D", 558.8, 863.6},           {"E", 863.6, 1117.6}};

bool sameSheet(const QSizeF& mm, const Paper& p) {
  // Either way round: Ledger is Tabloid turned.
  const double a = std::min(mm.width(), mm.height()), b = std::max(mm.width(), mm.height());
  const double c = std::min(p.width, p.height), d = std::max(p.width, p.height);
  // Each side may be off by less than 1 mm.
  return std::abs(a - c) < 1.0 && std::abs(b - d) < 1.0;
}

// Lower case without blanks and '#', so "Envelope #10" and "envelope10" compare equal.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != '#') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

QSizeF paperSizeMillimetres(int paperCode) {
  if (paperCode < 1 || paperCode > 26) paperCode = kPaperA4;
  return {kPapers[paperCode - 1].width, kPapers[paperCode - 1].height};
}

QPageSize pageSizeOfPaperCode(int paperCode) {
  // The fuzzy match lets Qt take one of its standard sizes when the sheet is close to it.
  return QPageSize(paperSizeMillimetres(paperCode), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

int paperCodeOf(const QPageSize& size, int keep) {
  const QSizeF mm = size.size(QPageSize::Millimeter);
  // Tried first because sizes repeat: an A4 sheet with keep 10 (A4 Small) stays 10, with keep 1
  // (Letter) it becomes 9.
  if (keep >= 1 && keep <= 26 && sameSheet(mm, kPapers[keep - 1])) return keep;
  for (int code = 1; code <= 26; ++code)
    if (sameSheet(mm, kPapers[code - 1])) return code;
  return keep;
}

int paperCodeOfText(std::string_view text) {
  int code = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  // Text that is a number throughout is settled here, so "27" gives 0. "10x14" stops at the x and
  // goes on to the names, where it is code 16.
  if (ec == std::errc() && end == text.data() + text.size()) return code >= 1 && code <= 26 ? code : 0;
  const std::string wanted = squeezed(text);
  for (int c = 1; c <= 26; ++c)
    if (squeezed(kPapers[c - 1].name) == wanted) return c;
  return 0;
}

}  // namespace Ui

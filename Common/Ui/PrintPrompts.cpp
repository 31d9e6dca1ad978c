/*
 * Reads the one-word answers that stand in for the print and paper dialogs. Both parsers split the
 * word at commas, start from the setup's values and let each option overwrite its own field. The
 * first error ends the reading and is returned as text; an empty string means success. After an
 * error the output may be partly filled, so callers should use it only on success.
 */
#include "PrintPrompts.h"

#include <QDir>
#include <QString>
#include <charconv>
#include <cmath>
#include <vector>

#include "PaperCodes.h"

namespace Ui {

namespace {

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is stored too. There is at least one part,
  // even for empty text, and "a,,b" gives three with an empty one in the middle.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool toInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number. "3x" fails, though value has become 3 by then.
  return ec == std::errc() && end == text.data() + text.size();
}

bool toDouble(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Negative numbers are refused.
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// "name=value": the value when the option has that name.
bool option(std::string_view part, std::string_view name, std::string_view& value) {
  // The length test comes first because it makes reading part[name.size()] valid. "copies=" passes
  // with an empty value, which toInt then refuses.
  if (part.size() <= name.size() || part.substr(0, name.size()) != name || part[name.size()] != '=') return false;
  value = part.substr(name.size() + 1);
  return true;
}

std::string readPaper(std::string_view value, int& code) {
  code = paperCodeOfText(value);
  return code ? std::string() : "no paper " + std::string(value);
}

}  // namespace

std::string parsePrintAnswer(std::string_view word, const PrintDialogSetup& setup, const std::string& folder,
                             PrintDialogChoice& choice) {
  const std::vector<std::string_view> parts = splitOn(word, ',');
  if (parts.empty() || parts[0].empty()) return "a print answer starts with the PDF file";
  // Old contents are dropped. Only the sheet comes from the setup; without a pages option
  // pageRange stays false and both page numbers stay 0.
  choice = PrintDialogChoice();
  choice.paperCode = setup.paperCode;
  choice.orientation = setup.orientation;
  // An absolute file name is kept as it is; folder counts only for relative ones.
  choice.outputFile =
      QDir(QString::fromStdString(folder)).absoluteFilePath(QString::fromUtf8(parts[0].data(), qsizetype(parts[0].size())))
          .toStdString();
  // The options may come in any order, and a repeated one overrides the earlier.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    std::string_view value;
    if (part == "collate") {
      choice.collate = true;
    } else if (part == "portrait" || part == "landscape") {
      choice.orientation = part == "portrait" ? kPortrait : kLandscape;
    } else if (option(part, "copies", value)) {
      if (!toInt(value, choice.copies) || choice.copies < 1) return "copies=" + std::string(value) + ": not a count";
    } else if (option(part, "pages", value)) {
      // With pages 1 to 10 on offer, "2-5" gives 2 and 5. "5" has one bound, "-1-3" splits into
      // three and "5-2" runs backwards, so all three are refused.
      const std::vector<std::string_view> bounds = splitOn(value, '-');
      if (bounds.size() != 2 || !toInt(bounds[0], choice.fromPage) || !toInt(bounds[1], choice.toPage) ||
          choice.fromPage < setup.minPage || choice.toPage > setup.maxPage || choice.fromPage > choice.toPage)
        return "pages=" + std::string(value) + ": not a range within " + std::to_string(setup.minPage) + "-" +
               std::to_string(setup.maxPage);
      choice.pageRange = true;
    } else if (option(part, "paper", value)) {
      if (std::string error = readPaper(value, choice.paperCode); !error.empty()) return error;
    } else {
      return "unknown print option " + std::string(part);
    }
  }
  return {};
}

std::string parsePaperAnswer(std::string_view word, const PaperSetup& setup, PaperSetup& paper) {
  const std::vector<std::string_view> parts = splitOn(word, ',');
  paper = setup;
  // The orientation is required even when it doesn't change; parts[0] exists because splitOn
  // returns at least one part.
  if (parts[0] == "portrait") paper.orientation = kPortrait;
  else if (parts[0] == "landscape") paper.orientation = kLandscape;
  else return "a paper answer starts with portrait or landscape";
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view value;
    if (option(parts[i], "paper", value)) {
      if (std::string error = readPaper(value, paper.paperCode); !error.empty()) return error;
    } else if (option(parts[i], "margins", value)) {
      const std::vector<std::string_view> sides = splitOn(value, '/');
      double v[4];
      if (sides.size() != 4) return "margins=" + std::string(value) + ": four margins L/T/R/B";
      for (int s = 0; s < 4; ++s)
        if (!toDouble(sides[std::size_t(s)], v[s])) return "margins=" + std::string(value) + ": not a number";
      // The comma cuts the unit off from its margins, so it is the next part and must follow at
      // once.
      if (i + 1 >= parts.size() || (parts[i + 1] != "mm" && parts[i + 1] != "in"))
        return "margins need their unit: mm or in";
      paper.metric = parts[i + 1] == "mm";
      // 12.5 mm is stored as 1250, 0.5 in as 500.
      const double scale = paper.metric ? 100.0 : 1000.0;
      for (int s = 0; s < 4; ++s) paper.margins[std::size_t(s)] = std::int32_t(std::lround(v[s] * scale));
      // Skips the unit, which the next round would refuse as an unknown option.
      ++i;
    } else {
      return "unknown paper option " + std::string(parts[i]);
    }
  }
  return {};
}

}  // namespace Ui

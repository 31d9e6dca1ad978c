/*
 * Translates report formulas between the identifiers a user types and the field codes that are
 * stored. storeFormula() splits the text into tokens and turns each identifier into a code through
 * findFieldByIdentifier(); displayFormula() scans for codes and puts back the names from
 * fieldIdentifier(). A code holds the field's kind and id rather than its name, so a stored
 * formula survives the renaming of a user-defined field and then shows the new name. The lookups
 * return pointers into the lists of ReportFieldNames, valid only while those lists stay unchanged.
 */
#include "ReportFieldNames.h"

#include <cctype>
#include <cstdio>

#include "Vsl/_vsllexer.h"
#include "_exceptions.h"

namespace {

using Lexer = Vexil::Vsl::VslLexer;

// Compares byte by byte; the casts matter because tolower() is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const ReportFieldDescriptor* findByName(const std::vector<ReportFieldDescriptor>& list, std::string_view name) {
  for (const ReportFieldDescriptor& d : list)
    if (equalsIgnoringCase(d.name, name)) return &d;
  return nullptr;
}

// Identifiers, field codes, keywords and numbers fuse when written side by
// side ("5 and" would become "5and"): they need a blank between them.
bool isWordLike(Lexer::Token token) {
  // Every token numbered from tkWhile up counts as a keyword here, so the order of the lexer's
  // token values matters.
  return token == Lexer::tkIdentifier || token == Lexer::tkInteger || token == Lexer::tkFloat ||
         token >= Lexer::tkWhile;
}

class QuietObserver final : public Vexil::Vsl::VslRuntimeErrorObserver {};

// Takes at most 8 digits, so the value fits 32 bits: "1A" gives 1 * 16 + 10 = 26. A ninth digit is
// left unread, and the caller then fails on its missing ',' or ']'. False when there is no digit
// at all.
bool readHex(std::string_view text, std::size_t& pos, std::uint32_t& value) {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  while (pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])) && pos - start < 8) {
    const char c = text[pos];
    v = v * 16 + static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                       : std::toupper(c) - 'A' + 10);
    ++pos;
  }
  value = static_cast<std::uint32_t>(v);
  return pos > start;
}

// "#[kind,index]" at pos; on success pos is after the ']'.
bool readFieldCode(std::string_view text, std::size_t& pos, ReportValueDescr& descr) {
  // Works on a copy of the position, so a failure leaves pos and descr untouched. "#[1A,3]" gives
  // kind 26 and index 3 and moves pos on by 7.
  std::size_t p = pos;
  if (p + 1 >= text.size() || text[p] != '#' || text[p + 1] != '[') return false;
  p += 2;
  std::uint32_t kind = 0, index = 0;
  if (!readHex(text, p, kind) || kind > 0xFF || p >= text.size() || text[p] != ',') return false;
  ++p;
  if (!readHex(text, p, index) || p >= text.size() || text[p] != ']') return false;
  descr.fAttrib = static_cast<IterRepAttrib>(kind);
  descr.fIndex = index;
  pos = p + 1;
  return true;
}

}  // namespace

// Ids are looked up only within the list of their kind, so the same id may occur in several lists.
// Kinds without a list give null.
const ReportFieldDescriptor* ReportFieldNames::find(IterRepAttrib kind, std::uint32_t id) const {
  const std::vector<ReportFieldDescriptor>* list = nullptr;
  switch (kind) {
    case ReportAttrib::TimesheetValue: list = &timesheetValues; break;
    case ReportAttrib::AccountDetail: list = &accountDetails; break;
    case ReportAttrib::ProjectDetail: list = &projectDetails; break;
    case ReportAttrib::TaskDetail: list = &taskDetails; break;
    default: return nullptr;
  }
  for (const ReportFieldDescriptor& d : *list)
    if (d.id == id) return &d;
  return nullptr;
}

// Tries the user-defined name first, then the built-in name of the kind. A timesheet value without
// a descriptor stays empty, which tells displayFormula() to keep the code.
std::string fieldIdentifier(const ReportFieldNames& names, const ReportValueDescr& descr) {
  std::string name;
  if (const ReportFieldDescriptor* d = names.find(descr.fAttrib, descr.fIndex))
    name = d->name;
  else if (descr.fAttrib != ReportAttrib::TimesheetValue)
    name = std::string(ReportAttrib::builtInName(descr.fAttrib));
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

std::string calculatedColumnIdentifier(const ReportFieldNames& names, std::string_view caption) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!caption.empty() && blank(caption.front())) caption.remove_prefix(1);
  while (!caption.empty() && blank(caption.back())) caption.remove_suffix(1);
  std::string identifier(caption);
  for (char& c : identifier)
    if (blank(c)) c = '_';
  ReportValueDescr field;
  // The lookup serves only as a test for a clash and its result is dropped. "  Net cost " becomes
  // "Net_cost", or nothing if a field called "net cost" exists, since case is ignored.
  if (identifier.empty() || findFieldByIdentifier(names, identifier, field)) return {};
  return identifier;
}

bool findFieldByIdentifier(const ReportFieldNames& names, std::string_view identifier, ReportValueDescr& descr) {
  std::string name(identifier);
  for (char& c : name)
    if (c == '_') c = ' ';
  const std::pair<const std::vector<ReportFieldDescriptor>*, IterRepAttrib> lists[] = {
      {&names.timesheetValues, ReportAttrib::TimesheetValue},
      {&names.accountDetails, ReportAttrib::AccountDetail},
      {&names.projectDetails, ReportAttrib::ProjectDetail}};
  // The list order decides between equal names: a timesheet value hides an account detail of the
  // same name, and both hide a built-in field.
  for (const auto& [list, kind] : lists) {
    if (const ReportFieldDescriptor* d = findByName(*list, name)) {
      descr.fAttrib = kind;
      descr.fIndex = d->id;
      return true;
    }
  }
  for (int kind = 0; kind < ReportAttrib::kBuiltInCount; ++kind) {
    if (equalsIgnoringCase(ReportAttrib::builtInName(static_cast<IterRepAttrib>(kind)), name)) {
      descr.fAttrib = static_cast<IterRepAttrib>(kind);
      return true;
    }
  }
  return false;
}

// Blanks from the typed text are not kept; the tokens are joined again with a blank only between
// two word-like ones. The flags report on the whole formula, but if an unknown name throws they
// may already be set by earlier identifiers.
std::string storeFormula(const ReportFieldNames& names, std::string_view text, bool& usesTimesheet,
                         bool& needsFormat) {
  usesTimesheet = false;
  needsFormat = false;
  QuietObserver observer;
  Lexer lexer(new Vexil::Vsl::VslStrInputStream(text.data(), static_cast<std::int32_t>(text.size())), &observer,
              Vexil::Vsl::vslKeywordCount, Vexil::Vsl::vslKeywords);
  std::string stored;
  bool lastWordLike = false;
  for (Lexer::Token token = lexer.getToken(); token != Lexer::tkEnd; token = lexer.next()) {
    const bool wordLike = isWordLike(token);
    if (wordLike && lastWordLike) stored += ' ';
    // Remembers the kind of the source token, so a field code counts as a word and the keyword
    // after it gets its blank.
    lastWordLike = wordLike;
    if (token != Lexer::tkIdentifier) {
      stored += lexer.getTokenText().c_str();
      continue;
    }
    ReportValueDescr descr;
    if (!findFieldByIdentifier(names, lexer.getIdentifier(), descr))
      throw Vexil::Exceptions::UserException(std::string("Unknown field name: ") + lexer.getIdentifier());
    char code[32];
    // Hexadecimal, as readFieldCode() expects: kind 26 with id 3 is written "#[1A,3]".
    std::snprintf(code, sizeof code, "#[%X,%X]", unsigned(descr.fAttrib), unsigned(descr.fIndex));
    stored += code;
    if (descr.fAttrib == ReportAttrib::TimesheetValue) {
      usesTimesheet = true;
      const ReportFieldDescriptor* d = names.find(descr.fAttrib, descr.fIndex);
      // Type 0 is a time value, which needs a duration format just as the built-in duration kinds
      // below do.
      if (d && d->type == 0) needsFormat = true;
    } else if (ReportAttrib::isDurationKind(descr.fAttrib)) {
      needsFormat = true;
    }
  }
  return stored;
}

// Scans characters instead of using the lexer, so text that is no valid formula still comes
// through. Each pass moves pos on by at least one, which ends the loop.
std::string displayFormula(const ReportFieldNames& names, std::string_view text) {
  std::string shown;
  bool inString = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') inString = !inString;
    ReportValueDescr descr;
    std::size_t next = pos;
    if (!inString && c == '#' && readFieldCode(text, next, descr)) {
      const std::string identifier = fieldIdentifier(names, descr);
      // Without a name the code itself is copied, so storing the field's reference is not lost
      // from view.
      shown += identifier.empty() ? std::string(text.substr(pos, next - pos)) : identifier;
      pos = next;
      continue;
    }
    shown += c;
    ++pos;
  }
  return shown;
}

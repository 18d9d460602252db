// The symbol table of install scripts and its expander: %NAME% stands for a text or a folder held in the
// table, %NAME[arguments]% for a value computed when the text is expanded (a registry value, a settings
// property, an arithmetic expression, a command-line option, a system metric). Path values end with one
// backslash; a backslash written after a path symbol is absorbed by it.
//
// Threading: no lock; a table belongs to the one thread that runs the engine's operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace plx::repository {

enum SymbolType : std::int32_t {
  kSymbolText = 0,
  kSymbolPath = 1,
};

struct SymbolEntry {
  SymbolType type = kSymbolText;
  std::wstring value;
};

class SymHlp {
 public:
  static constexpr int kMaxNesting = 16;

  virtual ~SymHlp() = default;

  // Stores or replaces the entry; a non-empty path gets its trailing backslash.
  bool SetSymbol(const std::wstring& name, const std::wstring& value, SymbolType type);
  // The expanded text (as far as it expands: a syntax error is logged and ends the expansion), with
  // everything after its last backslash replaced by `file_name` when one is given, and one trailing
  // backslash dropped.
  std::wstring ExpandPath(const std::wstring& text, const wchar_t* file_name = nullptr);
  // Expands `text` in place from `position`; false on a syntax error. A nested call returns at the "]%"
  // that closes a functional symbol, leaving `position` on its "%". Functional symbols nest at most
  // kMaxNesting deep; a deeper one is a syntax error.
  bool Expand(bool nested, std::size_t& position, std::wstring& text);
  // Computes one functional symbol ("%MATH[1+2]%"); false when no form matches it.
  bool ExpandFunction(const std::wstring& text, SymbolEntry& result);
  // The standard folders and values of the system.
  void InitStandardSymbols();

  const std::map<std::wstring, SymbolEntry>& table() const { return mTable; }

 private:
  std::map<std::wstring, SymbolEntry> mTable;
  int mDepth = 0;  // functional symbols being expanded inside each other
};

}  // namespace plx::repository

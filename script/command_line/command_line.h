// A parsed Windows command line: an optional program path, options (name → value, names unique without
// regard to ASCII case, in the order they first appeared) and positional arguments. Options are written
// "/name", "/name:value", "/name=value" or with "--" in place of the slash; a bare "--" ends the options
// (every later token is an argument). ToString writes them back as "/name" or "/name:value" before the
// positional arguments, quoting what needs it, and writes "--" before the arguments when one of them would
// read as an option. A token whose name would
// hold a blank or a double quote (possible only inside quotes) is a positional argument, and ToString leaves
// out an added option whose name holds one of those or '=' or ':', so that its text always parses back to
// the same program path, options and arguments.
//
// Threading: a plain value without synchronisation; build it on one thread, then read it or copy it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plx::mervik {

class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(const std::wstring& text);
  explicit CommandLine(const wchar_t* text);

  // Replaces the whole content; with `program_first` the first token is the program path whatever its form.
  void Parse(const wchar_t* text, bool program_first);
  void Parse(const std::wstring& text, bool program_first) { Parse(text.c_str(), program_first); }
  void Clear();

  // The stored value of the option, or null when there is none.
  std::wstring* FindOption(const wchar_t* name, std::size_t length);
  const std::wstring* FindOption(const wchar_t* name, std::size_t length) const;
  bool HasOption(const wchar_t* name, std::size_t length) const { return FindOption(name, length) != nullptr; }
  bool HasOption(const std::wstring& name) const { return HasOption(name.data(), name.size()); }
  // The option's value, or a shared empty text when there is none.
  const std::wstring& GetValue(std::wstring_view name) const;

  // Appends the option, or replaces the value of the one already there (keeping its name and place).
  std::wstring& Add(std::wstring name, std::wstring value);
  // The option's value; a missing option is first appended with an empty value.
  std::wstring& GetOrAdd(const wchar_t* name, std::size_t length);
  std::wstring& GetOrAdd(const std::wstring& name) { return GetOrAdd(name.data(), name.size()); }
  // The string form of GetOrAdd that the setup state's callers use.
  std::wstring& GetOrAddString(const std::wstring& name) { return GetOrAdd(name); }

  // Drops the option (any ASCII case); false when there is none.
  bool Remove(const wchar_t* name, std::size_t length);
  bool Remove(const std::wstring& name) { return Remove(name.data(), name.size()); }

  // Appends a positional argument.
  void AddArgument(std::wstring argument) { arguments_.push_back(std::move(argument)); }
  // An empty path removes the program path.
  void SetProgramPath(const std::wstring& path);
  std::wstring ToString(bool include_program) const;

  const std::optional<std::wstring>& program_path() const { return program_path_; }
  const std::vector<std::pair<std::wstring, std::wstring>>& options() const { return options_; }
  const std::vector<std::wstring>& arguments() const { return arguments_; }

 private:
  std::optional<std::wstring> program_path_;
  std::vector<std::pair<std::wstring, std::wstring>> options_;
  std::vector<std::wstring> arguments_;
};

// One argument as a command line carries it: double quotes doubled, and the whole put in double quotes when
// it holds a blank, tab, carriage return or line feed.
std::wstring QuoteArgument(const std::wstring& text);

}  // namespace plx::mervik

#include "script/command_line/command_line.h"

#include <algorithm>
#include <cwchar>

namespace plx::mervik {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Classic-locale folding: ASCII letters only, every other character must be equal.
wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(const std::wstring& stored, const wchar_t* name, std::size_t length) {
  if (stored.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Fold(stored[i]) != Fold(name[i])) return false;
  }
  return true;
}

std::vector<std::wstring> Tokenize(const wchar_t* text) {
  std::vector<std::wstring> tokens;
  if (!text) return tokens;
  bool quoted = false;
  bool new_token = true;
  const auto append = [&](wchar_t c) {
    if (new_token) {
      tokens.emplace_back();
      new_token = false;
    }
    tokens.back().push_back(c);
  };
  for (const wchar_t* p = text; *p;) {
    if (!quoted && IsBlank(*p)) {
      while (*p && IsBlank(*p)) ++p;
      new_token = true;
    } else if (*p == L'"' && p[1] == L'"') {
      append(L'"');
      p += 2;
    } else if (*p == L'"') {
      quoted = !quoted;
      ++p;
    } else {
      append(*p++);
    }
  }
  return tokens;
}

// Name and value of an option token whose name starts at `start`: the first '=' or ':' separates them.
std::pair<std::wstring, std::wstring> SplitOption(const std::wstring& token, std::size_t start) {
  const std::size_t separator = token.find_first_of(L"=:", start);
  if (separator == std::wstring::npos) return {token.substr(start), std::wstring()};
  return {token.substr(start, separator - start), token.substr(separator + 1)};
}

// A blank or a double quote in a name can only come from quoting, and written back unquoted it would split
// the token or toggle quoting: such a token is an argument, not an option.
bool HoldsQuotingCharacter(const std::wstring& name) {
  for (const wchar_t c : name) {
    if (c == L'"' || IsBlank(c)) return true;
  }
  return false;
}

// Every later token is an argument: what ToString writes before arguments that would read as options.
constexpr wchar_t kEndOfOptions[] = L"--";

bool ReadsAsOption(const std::wstring& argument) {
  return (!argument.empty() && argument[0] == L'/') || argument.rfind(kEndOfOptions, 0) == 0;
}

// A name that ToString can write as it stands and that parses back as the same name.
bool IsWritableName(const std::wstring& name) {
  return !HoldsQuotingCharacter(name) && name.find_first_of(L"=:") == std::wstring::npos;
}

}  // namespace

CommandLine::CommandLine(const std::wstring& text) { Parse(text.c_str(), true); }

CommandLine::CommandLine(const wchar_t* text) { Parse(text, true); }

void CommandLine::Parse(const wchar_t* text, bool program_first) {
  Clear();
  std::vector<std::wstring> tokens = Tokenize(text);
  std::size_t first = 0;
  if (program_first && !tokens.empty()) {
    program_path_ = std::move(tokens.front());
    first = 1;
  }
  bool options_ended = false;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    std::wstring& token = tokens[i];
    if (options_ended) {
      arguments_.push_back(std::move(token));
      continue;
    }
    if (token == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    std::size_t name_start = 0;
    if (token[0] == L'/') {
      name_start = 1;
    } else if (token.size() >= 2 && token[0] == L'-' && token[1] == L'-') {
      name_start = 2;
    }
    if (name_start != 0) {
      auto [name, value] = SplitOption(token, name_start);
      if (!HoldsQuotingCharacter(name)) {
        Add(std::move(name), std::move(value));
        continue;
      }
    }
    arguments_.push_back(std::move(token));
  }
}

void CommandLine::Clear() {
  program_path_.reset();
  options_.clear();
  arguments_.clear();
}

std::wstring* CommandLine::FindOption(const wchar_t* name, std::size_t length) {
  for (auto& [stored, value] : options_) {
    if (SameName(stored, name, length)) return &value;
  }
  return nullptr;
}

const std::wstring* CommandLine::FindOption(const wchar_t* name, std::size_t length) const {
  return const_cast<CommandLine*>(this)->FindOption(name, length);
}

const std::wstring& CommandLine::GetValue(std::wstring_view name) const {
  static const std::wstring empty;
  const std::wstring* value = FindOption(name.data(), name.size());
  return value ? *value : empty;
}

std::wstring& CommandLine::Add(std::wstring name, std::wstring value) {
  if (std::wstring* existing = FindOption(name.data(), name.size())) {
    *existing = std::move(value);
    return *existing;
  }
  options_.emplace_back(std::move(name), std::move(value));
  return options_.back().second;
}

std::wstring& CommandLine::GetOrAdd(const wchar_t* name, std::size_t length) {
  if (std::wstring* existing = FindOption(name, length)) return *existing;
  options_.emplace_back(std::wstring(name, length), std::wstring());
  return options_.back().second;
}

bool CommandLine::Remove(const wchar_t* name, std::size_t length) {
  const auto found = std::find_if(options_.begin(), options_.end(),
                                  [&](const auto& option) { return SameName(option.first, name, length); });
  if (found == options_.end()) return false;
  options_.erase(found);
  return true;
}

void CommandLine::SetProgramPath(const std::wstring& path) {
  if (path.empty()) {
    program_path_.reset();
  } else {
    program_path_ = path;
  }
}

std::wstring CommandLine::ToString(bool include_program) const {
  std::wstring text;
  if (include_program && program_path_) text = QuoteArgument(*program_path_);
  for (const auto& [name, value] : options_) {
    // Only Add and GetOrAdd can give such a name; no text parses back to it, so it is left out.
    if (!IsWritableName(name)) continue;
    if (!text.empty()) text += L' ';
    text += L'/';
    text += name;
    if (!value.empty()) {
      text += L':';
      text += QuoteArgument(value);
    }
  }
  if (std::any_of(arguments_.begin(), arguments_.end(), ReadsAsOption)) {
    if (!text.empty()) text += L' ';
    text += kEndOfOptions;
  }
  for (const std::wstring& argument : arguments_) {
    if (!text.empty()) text += L' ';
    text += QuoteArgument(argument);
  }
  return text;
}

std::wstring QuoteArgument(const std::wstring& text) {
  std::wstring quoted;
  quoted.reserve(text.size() + 2);
  bool blank = false;
  for (const wchar_t c : text) {
    if (c == L'"') quoted += L'"';
    blank = blank || IsBlank(c);
    quoted += c;
  }
  if (blank) quoted = L'"' + quoted + L'"';
  return quoted;
}

}  // namespace plx::mervik

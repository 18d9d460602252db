#include "script/symbols/sym_hlp.h"

#include "base/log/front_end.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "5A31C0E2", line); }

// A token "%E<number>%" with a number above 0.
bool IsErrorToken(const std::wstring& token) {
  if (token.size() < 4 || token[1] != L'E') return false;
  std::size_t i = 2;
  bool non_zero = false;
  for (; i < token.size() && token[i] >= L'0' && token[i] <= L'9'; ++i) non_zero |= token[i] != L'0';
  return i > 2 && non_zero;
}

}  // namespace

bool SymHlp::SetSymbol(const std::wstring& name, const std::wstring& value, SymbolType type) {
  SymbolEntry entry{type, value};
  if (type == kSymbolPath && !entry.value.empty() && entry.value.back() != L'\\') entry.value += L'\\';
  mTable[name] = std::move(entry);
  return true;
}

std::wstring SymHlp::ExpandPath(const std::wstring& text, const wchar_t* file_name) {
  std::wstring result = text;
  std::size_t position = 0;
  Expand(false, position, result);
  if (file_name) {
    const std::size_t slash = result.rfind(L'\\');
    if (slash != std::wstring::npos) result = result.substr(0, slash + 1) + file_name;
  }
  if (!result.empty() && result.back() == L'\\') result.pop_back();
  return result;
}

bool SymHlp::Expand(bool nested, std::size_t& position, std::wstring& text) {
  const std::size_t bracket = position;  // just after the "[" in a nested call
  bool in_token = false;
  std::size_t start = 0;
  bool ok = true;
  std::size_t i = position;
  // Replaces text[from, to) by `value`, absorbing a backslash after a path; the scan goes on after it.
  const auto replace = [&](std::size_t from, std::size_t to, const SymbolEntry& entry) {
    if (entry.type == kSymbolPath && to < text.size() && text[to] == L'\\') ++to;
    text.replace(from, to - from, entry.value);
    i = from + entry.value.size();
  };
  while (ok && i < text.size()) {
    const wchar_t c = text[i];
    if (!in_token) {
      if (c == L'%') {
        in_token = true;
        start = i++;
      } else if (c == L']' && i + 1 < text.size() && text[i + 1] == L'%') {
        if (nested) {
          position = i + 1;
          return true;
        }
        log::Error(Site(__LINE__), L"SymHlp: redundant ]% at position {} in '{}'", i, text);
        ok = false;
      } else {
        ++i;
      }
      continue;
    }
    if (c == L'[') {
      in_token = false;
      std::size_t close = i + 1;
      if (mDepth >= kMaxNesting) {
        log::Error(Site(__LINE__), L"SymHlp: functional symbols nested too deep at position {} in '{}'", i, text);
        ok = false;
        break;
      }
      ++mDepth;
      const bool expanded = Expand(true, close, text);
      --mDepth;
      if (!expanded) {
        ok = false;
        break;
      }
      SymbolEntry result;
      if (ExpandFunction(text.substr(start, close + 1 - start), result)) {
        replace(start, close + 1, result);
      } else {
        i = close + 1;
      }
      continue;
    }
    if (c == L'%') {
      in_token = false;
      const std::wstring token = text.substr(start, i + 1 - start);
      if (IsErrorToken(token) || (token.size() >= 3 && token[1] == L'#')) {
        text.erase(start, token.size());
        i = start;
      } else if (const auto found = mTable.find(token); found != mTable.end()) {
        replace(start, i + 1, found->second);
      } else {
        ++i;
      }
      continue;
    }
    ++i;
  }
  if (!ok) return false;
  if (in_token) {
    log::Error(Site(__LINE__), L"SymHlp: missing % for % at position {} in '{}'", start, text);
    ok = false;
  }
  if (nested) {
    log::Error(Site(__LINE__), L"SymHlp: missing ]% for %+[ at position {} in '{}'", bracket, text);
    return false;
  }
  return ok;
}

}  // namespace plx::repository

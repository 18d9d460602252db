// The header map of the HTTP client: names to values (UTF-8), at most one entry per name, names compared
// without regard to the case of ASCII letters. Values are cleaned of surrounding blanks and control characters
// before they are stored; a repeated name gets its values joined with ",".
//
// Threading: a map belongs to one thread at a time (a request's maps are written by the handler while its task
// runs and read by the caller after it ended).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plx::net {

class HttpHeaders {
 public:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Map = std::map<std::string, std::string, NameLess>;

  static std::shared_ptr<HttpHeaders> Create() { return std::shared_ptr<HttpHeaders>(new HttpHeaders()); }

  // A new name is inserted; an existing one gets "," and the cleaned value appended when that is not empty.
  void Add(const std::string& name, const std::string& value);
  void Add(const std::wstring& name, const std::wstring& value);
  void Set(const std::string& name, const std::string& value);
  // The stored name and value, or two empty strings.
  std::pair<std::string, std::string> Find(const std::string& name) const;
  std::pair<std::wstring, std::wstring> Find(const std::wstring& name) const;
  // "name: value" per entry, in map order.
  std::vector<std::string> ToLines() const;
  // The lines of the entries whose names `other` does not hold.
  std::vector<std::string> LinesNotIn(const HttpHeaders& other) const;
  void Clear() { entries_.clear(); }
  const Map& Entries() const { return entries_; }

  // One raw response line as a name and a cleaned value; without a colon the whole line is the name.
  static std::pair<std::string, std::string> ParseLine(const std::string& line);
  // Blanks and tabs off both ends, then every character below 32 or equal to 127 except the tab.
  static std::string CleanValue(const std::string& value);

 private:
  HttpHeaders() = default;
  Map entries_;
};

}  // namespace plx::net

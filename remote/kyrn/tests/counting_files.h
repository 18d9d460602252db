// The machine's file-system wrapper with its whole-file reads counted, for the tests that must show a file
// read once, or not at all.
//
// Threading: the count is atomic; everything else is the wrapper's.
#pragma once

#include <atomic>
#include <memory>

#include "base/files_wrapper/files_wrapper.h"

namespace plx::kyrn::testing {

// Forwards each call with its arguments unchanged to a real wrapper and adds one to a counter when
// a whole file is read, with or without a lock. The factory below gives every caller the same
// object, so a test can hand the factory to the code under test and then look at the count through
// the factory's own member. Copies, writes and directory listings leave the count alone. If the
// interface gains another way to read a whole file, it has to count here too, or tests that expect
// no read would pass wrongly.
class counting_files final : public files::IFilesWrapper {
 public:
  // Nothing here sets it back to zero, so a test that shares the object between steps compares the
  // count before and after.
  std::atomic<int> reads{0};

  bool file_exists(const std::wstring& p) override { return real_.file_exists(p); }
  DWORD copy_file(const std::wstring& s, const std::wstring& t, bool o, std::uint8_t r) override {
    return real_.copy_file(s, t, o, r);
  }
  DWORD move_file(const std::wstring& s, const std::wstring& t, std::uint16_t a, bool r) override {
    return real_.move_file(s, t, a, r);
  }
  DWORD delete_file(const std::wstring& p, unsigned a) override { return real_.delete_file(p, a); }
  DWORD delete_file_at_reboot(const std::wstring& p) override { return real_.delete_file_at_reboot(p); }
  bool directory_exists(const std::wstring& p) override { return real_.directory_exists(p); }
  DWORD create_directories(const std::wstring& p) override { return real_.create_directories(p); }
  DWORD remove_directory(const std::wstring& p, std::uint32_t o) override { return real_.remove_directory(p, o); }
  std::vector<std::uint8_t> get_file_content(const std::wstring& p) override {
    // Raised before the real call, so a read that fails with an exception counts as an attempt.
    ++reads;
    return real_.get_file_content(p);
  }
  std::vector<std::uint8_t> get_file_content_with_lock(const std::wstring& p) override {
    // Shares the counter with the read without a lock: the sum is what tells whether a file was
    // touched.
    ++reads;
    return real_.get_file_content_with_lock(p);
  }
  void set_file_content(const std::wstring& p, const void* d, std::size_t n, DWORD disposition) override {
    real_.set_file_content(p, d, n, disposition);
  }
  void set_file_content(const std::wstring& p, const std::vector<std::uint8_t>& d, DWORD disposition) override {
    real_.set_file_content(p, d, disposition);
  }
  DWORD set_file_content_with_lock(const std::wstring& p, const void* d, std::size_t n, bool o) override {
    return real_.set_file_content_with_lock(p, d, n, o);
  }
  DWORD set_file_content_with_lock(const std::wstring& p, const std::vector<std::uint8_t>& d, bool o) override {
    return real_.set_file_content_with_lock(p, d, o);
  }
  std::wstring get_temp_folder() override { return real_.get_temp_folder(); }
  std::wstring get_unique_file_name(const std::wstring& f, const std::wstring& p, const std::wstring& e) override {
    return real_.get_unique_file_name(f, p, e);
  }
  std::uint64_t get_file_write_time_seconds(const std::wstring& p) override {
    return real_.get_file_write_time_seconds(p);
  }
  std::uint64_t get_file_write_time(const std::wstring& p) override { return real_.get_file_write_time(p); }
  std::uint64_t get_file_creation_time_seconds(const std::wstring& p) override {
    return real_.get_file_creation_time_seconds(p);
  }
  std::vector<std::wstring> enum_directory(const std::wstring& f, bool r) override { return real_.enum_directory(f, r); }
  std::vector<std::wstring> enum_directory(const std::wstring& f, const std::wstring& m, bool r,
                                           std::uint32_t o) override {
    return real_.enum_directory(f, m, r, o);
  }
  void enum_directory(const std::wstring& f, const std::wstring& m, const files::enum_callback& c,
                      std::uint32_t o) override {
    real_.enum_directory(f, m, c, o);
  }

 private:
  // A member and not a base class: calls the real wrapper makes to its own methods do not come
  // back through the overrides, so one read is not counted twice.
  files::CFilesWrapper real_;
};

// Hands out one shared counting wrapper.
class counting_files_factory final : public files::CFilesWrapper::Factory {
 public:
  // Created with the factory, so the count can be read before anyone has called Create. The shared
  // pointer keeps the object alive for callers that outlast the factory.
  std::shared_ptr<counting_files> files = std::make_shared<counting_files>();
  std::shared_ptr<files::IFilesWrapper> Create() const override { return files; }
};

}  // namespace plx::kyrn::testing

// The loopback DNS responder of the tests (see dns_responder.h).
#include "tests/support/network/dns_responder.h"
#include "tests/support/network/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace plx::testing::net {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const std::size_t length = std::min<std::size_t>(dot - start, 63);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(start + length));
    start = dot + 1;
  }
  out.push_back(0);
}

// The first question of a query: name, type, class; false when it cannot be read.
bool read_question(const std::vector<std::uint8_t>& q, std::string* name, std::uint16_t* type, std::uint16_t* klass) {
  if (q.size() < 12) return false;
  std::size_t at = 12;
  name->clear();
  while (at < q.size() && q[at] != 0) {
    const std::size_t length = q[at];
    if (length > 63 || at + 1 + length > q.size()) return false;
    if (!name->empty()) name->push_back('.');
    name->append(reinterpret_cast<const char*>(&q[at + 1]), length);
    at += 1 + length;
  }
  if (at + 5 > q.size()) return false;
  *type = static_cast<std::uint16_t>(q[at + 1] << 8 | q[at + 2]);
  *klass = static_cast<std::uint16_t>(q[at + 3] << 8 | q[at + 4]);
  return true;
}

}  // namespace

dns_responder::dns_responder(std::uint16_t port) {
  socket_ = bind_loopback_udp(port, &port_);
  if (socket_ < 0) throw std::runtime_error("dns_responder: no socket");
  thread_ = std::thread([this] { run(); });
}

dns_responder::~dns_responder() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.wake();
  thread_.join();
  ::close(socket_);
}

std::string dns_responder::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

void dns_responder::add_a(const std::string& name, const std::string& address) {
  record r{1, std::vector<std::uint8_t>(4)};
  if (inet_pton(AF_INET, address.c_str(), r.data.data()) != 1) throw std::invalid_argument(address);
  std::lock_guard guard(lock_);
  zone_.emplace(lower(name), r);
}

std::vector<std::string> dns_responder::addresses_of(const std::string& name) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> found;
  const auto [from, to] = zone_.equal_range(lower(name));
  for (auto it = from; it != to; ++it) {
    const auto& d = it->second.data;
    if (it->second.type != 1 || d.size() != 4) continue;
    found.push_back(std::to_string(d[0]) + "." + std::to_string(d[1]) + "." + std::to_string(d[2]) + "." +
                    std::to_string(d[3]));
  }
  return found;
}

void dns_responder::add_aaaa(const std::string& name, const std::string& address) {
  record r{28, std::vector<std::uint8_t>(16)};
  if (inet_pton(AF_INET6, address.c_str(), r.data.data()) != 1) throw std::invalid_argument(address);
  std::lock_guard guard(lock_);
  zone_.emplace(lower(name), r);
}

void dns_responder::add_cname(const std::string& name, const std::string& target) {
  std::lock_guard guard(lock_);
  zone_.emplace(lower(name), record{5, std::vector<std::uint8_t>(target.begin(), target.end())});
}

void dns_responder::set_fault(const std::string& name, fault f) {
  std::lock_guard guard(lock_);
  faults_[lower(name)] = f;
}

void dns_responder::release_late() {
  {
    std::lock_guard guard(lock_);
    late_released_ = true;
  }
  wake_.wake();
}

bool dns_responder::wait_for_queries(const std::string& name, std::size_t count, int real_ms) {
  std::unique_lock guard(lock_);
  const std::string key = lower(name);
  return changed_.wait_for(guard, std::chrono::milliseconds(real_ms), [&] {
    return static_cast<std::size_t>(std::count_if(queries_.begin(), queries_.end(),
                                                  [&](const query& q) { return lower(q.name) == key; })) >= count;
  });
}

std::vector<dns_responder::query> dns_responder::queries() const {
  std::lock_guard guard(lock_);
  return queries_;
}

std::vector<dns_responder::query> dns_responder::unexpected() const {
  std::lock_guard guard(lock_);
  return unexpected_;
}

std::size_t dns_responder::count(const std::string& name, std::uint16_t type) const {
  std::lock_guard guard(lock_);
  return static_cast<std::size_t>(std::count_if(queries_.begin(), queries_.end(), [&](const query& q) {
    return lower(q.name) == lower(name) && q.type == type;
  }));
}

// Called with the lock held.
std::vector<std::uint8_t> dns_responder::build(std::uint16_t id, const std::string& asked, std::uint16_t type,
                                               std::uint16_t klass, fault f) {
  std::vector<std::uint8_t> out;
  const std::string name = lower(asked);
  std::uint16_t rcode = 0;
  std::vector<std::pair<std::string, const record*>> answers;
  if (f == fault::name_error) {
    rcode = 3;
  } else if (f == fault::server_failure) {
    rcode = 2;
  } else if (zone_.count(name) == 0 && f != fault::malformed) {
    rcode = 5;  // refused: the name is not the test's
  } else {
    std::string current = name;
    std::vector<std::string> visited;
    for (int depth = 0; depth < 16; ++depth) {
      // A chain that comes back to a name ends there, as a server's does.
      if (std::find(visited.begin(), visited.end(), current) != visited.end()) break;
      visited.push_back(current);
      const record* alias = nullptr;
      auto [from, to] = zone_.equal_range(current);
      for (auto it = from; it != to; ++it) {
        if (it->second.type == 5) alias = &it->second;
        if (it->second.type == type) answers.emplace_back(current, &it->second);
      }
      if (!alias || type == 5) break;
      answers.emplace_back(current, alias);
      current = lower(std::string(alias->data.begin(), alias->data.end()));
    }
  }
  put16(out, id);
  put16(out, static_cast<std::uint16_t>(0x8180 | rcode));
  put16(out, 1);
  put16(out, static_cast<std::uint16_t>(answers.size()));
  put16(out, 0);
  put16(out, 0);
  put_name(out, asked);
  put16(out, type);
  put16(out, klass);
  for (const auto& [owner, r] : answers) {
    put_name(out, owner);
    put16(out, r->type);
    put16(out, 1);
    put16(out, 0);
    put16(out, 60);
    if (r->type == 5) {
      std::vector<std::uint8_t> target;
      put_name(target, std::string(r->data.begin(), r->data.end()));
      put16(out, static_cast<std::uint16_t>(target.size()));
      out.insert(out.end(), target.begin(), target.end());
    } else {
      put16(out, static_cast<std::uint16_t>(r->data.size()));
      out.insert(out.end(), r->data.begin(), r->data.end());
    }
  }
  if (f == fault::malformed) {
    // One more answer whose address is cut short.
    out[7] = static_cast<std::uint8_t>(out[7] + 1);
    put_name(out, asked);
    put16(out, 1);
    put16(out, 1);
    put16(out, 0);
    put16(out, 60);
    put16(out, 4);
    out.push_back(10);
    out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> dns_responder::answer(const std::vector<std::uint8_t>& request, bool record) {
  std::string name;
  std::uint16_t type = 0, klass = 0;
  if (!read_question(request, &name, &type, &klass)) return {};
  std::lock_guard guard(lock_);
  const std::string key = lower(name);
  const auto fit = faults_.find(key);
  const fault f = fit == faults_.end() ? fault::none : fit->second;
  if (record) {
    queries_.push_back({name, type});
    if (f == fault::none && zone_.count(key) == 0) unexpected_.push_back({name, type});
    changed_.notify_all();
  }
  if (f == fault::silence || (f == fault::late && !late_released_)) return {};
  const std::uint16_t id = static_cast<std::uint16_t>(request[0] << 8 | request[1]);
  return build(id, name, type, klass, f);
}

void dns_responder::run() {
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents & POLLIN) {
      wake_.drain();
      std::vector<held> late;
      {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        if (late_released_) late.swap(held_);
      }
      for (const held& h : late) {
        const std::vector<std::uint8_t> reply = answer(h.request, false);
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(h.from.data()),
                 static_cast<socklen_t>(h.from.size()));
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    std::vector<std::uint8_t> request(4096);
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const ssize_t got = ::recvfrom(socket_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                   &from_length);
    if (got <= 0) continue;
    request.resize(static_cast<std::size_t>(got));
    const std::vector<std::uint8_t> reply = answer(request);
    if (reply.empty()) {
      std::string name;
      std::uint16_t type = 0, klass = 0;
      std::lock_guard guard(lock_);
      const auto fit = read_question(request, &name, &type, &klass) ? faults_.find(lower(name)) : faults_.end();
      if (fit != faults_.end() && fit->second == fault::late) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(&from);
        held_.push_back({request, std::vector<std::uint8_t>(begin, begin + from_length)});
        // Released in the meantime: the wake-up answers it.
        if (late_released_) wake_.wake();
      }
      continue;
    }
    ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
  }
}

}  // namespace plx::testing::net

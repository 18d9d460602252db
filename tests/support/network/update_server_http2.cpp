// The HTTP/2 half of the local update server (see update_server.h): one TLS connection whose client chose "h2",
// served through nghttp2. Each request stream is kept like an HTTP/1.1 request (version "HTTP/2") and answered
// from the declared answers with their status, headers and body.
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "tests/support/network/answer_body.h"
#include "tests/support/network/update_server_connection.h"

namespace plx::testing::net {

namespace {

struct stream {
  http_request request;
  std::string body;  // the answer's
  std::size_t sent = 0;
  std::vector<std::string> texts;  // names and values the submitted header list points into
};

struct session_state {
  update_server* server;
  update_server::connection* c;
  bool over_ipv6;
  std::map<std::int32_t, std::unique_ptr<stream>> streams;
};

ssize_t send_bytes(nghttp2_session*, const uint8_t* data, size_t length, int, void* user) {
  auto* s = static_cast<session_state*>(user);
  return s->c->send(reinterpret_cast<const char*>(data), length) ? static_cast<ssize_t>(length)
                                                                  : static_cast<ssize_t>(NGHTTP2_ERR_CALLBACK_FAILURE);
}

int begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto* s = static_cast<session_state*>(user);
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
    auto made = std::make_unique<stream>();
    made->request.version = "HTTP/2";
    made->request.over_ipv6 = s->over_ipv6;
    s->streams[frame->hd.stream_id] = std::move(made);
  }
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t name_length,
              const uint8_t* value, size_t value_length, uint8_t, void* user) {
  auto* s = static_cast<session_state*>(user);
  const auto found = s->streams.find(frame->hd.stream_id);
  if (found == s->streams.end()) return 0;
  http_request& r = found->second->request;
  const std::string n(reinterpret_cast<const char*>(name), name_length);
  const std::string v(reinterpret_cast<const char*>(value), value_length);
  if (n == ":method") {
    r.method = v;
  } else if (n == ":path") {
    r.target = v;
  } else if (n == ":authority") {
    r.headers.emplace_back("Host", v);
  } else if (n.empty() || n[0] != ':') {
    r.headers.emplace_back(n, v);
  }
  return 0;
}

int on_data(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data, size_t length, void* user) {
  auto* s = static_cast<session_state*>(user);
  if (const auto found = s->streams.find(stream_id); found != s->streams.end()) {
    found->second->request.body.append(reinterpret_cast<const char*>(data), length);
  }
  return 0;
}

ssize_t read_body(nghttp2_session*, int32_t, uint8_t* buffer, size_t length, uint32_t* flags,
                        nghttp2_data_source* source, void*) {
  auto* st = static_cast<stream*>(source->ptr);
  const std::size_t n = std::min(length, st->body.size() - st->sent);
  std::memcpy(buffer, st->body.data() + st->sent, n);
  st->sent += n;
  if (st->sent == st->body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

}  // namespace

void update_server::serve_http2(connection& c, bool over_ipv6) {
  session_state state{this, &c, over_ipv6, {}};
  nghttp2_session_callbacks* callbacks = nullptr;
  if (nghttp2_session_callbacks_new(&callbacks) != 0) return;
  nghttp2_session_callbacks_set_send_callback(callbacks, send_bytes);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
  nghttp2_session_callbacks_set_on_frame_recv_callback(
      callbacks, [](nghttp2_session* session, const nghttp2_frame* frame, void* user) -> int {
        auto* s = static_cast<session_state*>(user);
        const bool ends = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                          (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
        const auto found = s->streams.find(frame->hd.stream_id);
        if (!ends || found == s->streams.end()) return 0;
        stream& st = *found->second;
        s->server->keep_request(st.request);
        const answer a = s->server->pick_answer(st.request);
        answer_body body(a.body, a.file, -1);
        st.body = body.all();
        st.texts = {":status", std::to_string(a.status), "content-length", std::to_string(st.body.size())};
        for (const auto& [n, v] : a.headers) {
          std::string lower = n;
          for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          if (lower == "content-length") continue;
          st.texts.push_back(lower);
          st.texts.push_back(v);
        }
        std::vector<nghttp2_nv> list;
        for (std::size_t i = 0; i + 1 < st.texts.size(); i += 2) {
          list.push_back({reinterpret_cast<uint8_t*>(st.texts[i].data()), reinterpret_cast<uint8_t*>(st.texts[i + 1].data()),
                          st.texts[i].size(), st.texts[i + 1].size(), NGHTTP2_NV_FLAG_NONE});
        }
        nghttp2_data_provider provider{};
        provider.source.ptr = &st;
        provider.read_callback = read_body;
        const bool head_only = st.request.method == "HEAD" || a.status == 204 || a.status == 304;
        nghttp2_submit_response(session, frame->hd.stream_id, list.data(), list.size(), head_only ? nullptr : &provider);
        return 0;
      });
  nghttp2_session_callbacks_set_on_stream_close_callback(
      callbacks, [](nghttp2_session*, int32_t stream_id, uint32_t, void* user) -> int {
        static_cast<session_state*>(user)->streams.erase(stream_id);
        return 0;
      });
  nghttp2_session* session = nullptr;
  const bool made = nghttp2_session_server_new(&session, callbacks, &state) == 0;
  nghttp2_session_callbacks_del(callbacks);
  if (!made) return;
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
  while (!stopped_ && nghttp2_session_send(session) == 0 &&
         (nghttp2_session_want_read(session) || nghttp2_session_want_write(session))) {
    char bytes[16384];
    const long long got = c.receive(bytes, sizeof bytes);
    if (got <= 0) break;
    if (nghttp2_session_mem_recv(session, reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(got)) < 0) break;
  }
  nghttp2_session_del(session);
}

}  // namespace plx::testing::net

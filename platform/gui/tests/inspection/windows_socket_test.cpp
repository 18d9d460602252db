// The windows socket as outside input: a malformed frame closes its own connection unanswered while the process
// goes on serving others, and input is taken only from the window's own session.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/gui/inspection/windows_socket.h"
#include "platform/gui/tests/desktops/session_window_support.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::platform::detail;

class WindowsSocket : public plx::testing::machine_test {
 protected:
  // Connects to this process's own windows socket, writes `bytes` and answers how many bytes came back
  // before the process closed the connection.
  std::size_t answer_to(const std::vector<std::uint8_t>& bytes) {
    const std::string folder_path = (machine().root() / "windows").string();
    const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folder, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(self_start_ticks()) + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd, SHUT_WR);  // a frame that announces more than it holds ends here
    std::size_t got = 0;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    ::close(folder);
    return got;
  }
};

TEST_F(WindowsSocket, MalformedFramesCloseOnlyTheirConnection) {
  const HWND window = plx::testing::make_plain_window(L"CSocketWindow", L"socket");
  ASSERT_NE(window, nullptr);  // published: the process listens
  window_request post;
  post.kind = frame_kind::message;
  post.handle = reinterpret_cast<std::uintptr_t>(window);
  post.message = 0x8123;
  post.wparam = 7;
  const std::vector<std::uint8_t> good = encode_request(post);

  std::vector<std::uint8_t> huge = good;
  const std::uint32_t length = 0xFFFFFFF0;
  std::memcpy(huge.data() + 8, &length, sizeof(length));  // announced, never sent
  std::vector<std::uint8_t> lying = good;
  const std::uint32_t text = 1000;
  std::memcpy(lying.data() + k_frame_header_size + 40, &text, sizeof(text));
  std::vector<std::uint8_t> short_body(good.begin(), good.end() - 3);
  for (const auto& bad : {huge, lying, short_body, std::vector<std::uint8_t>{'G', 'E', 'T', ' '}}) {
    EXPECT_EQ(answer_to(bad), 0u) << "closed unanswered";
  }
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing malformed was delivered";

  EXPECT_EQ(answer_to(good), k_frame_header_size + k_answer_fixed_size) << "the process still serves";
  plx::testing::expect_only_message(window, 0x8123, 7, 0);
}

TEST_F(WindowsSocket, InputComesOnlyFromTheWindowsSession) {
  const HWND window = plx::testing::make_plain_window(L"CInputWindow", L"input");
  ASSERT_NE(window, nullptr);
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  window_request click;
  click.kind = frame_kind::input;
  click.handle = reinterpret_cast<std::uintptr_t>(window);
  click.code = static_cast<std::uint32_t>(input_action::click);
  EXPECT_EQ(answer_request(click, session + 1).status, frame_status::refused);
  EXPECT_EQ(answer_request(click, std::nullopt).status, frame_status::refused) << "a peer of no known session";
  EXPECT_EQ(answer_request(click, session).status, frame_status::not_visible) << "its own session gets to the window";
}

}  // namespace

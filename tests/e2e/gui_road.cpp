// The road of the interactive installation (see gui_road.h).
#include "tests/e2e/gui_road.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/gui/detail/session_windows.h"
#include "tests/support/network/ipm_server.h"

namespace plx::e2e {

namespace net = plx::testing::net;

// Drives an interactive installation from outside and checks what it shows, requests and leaves
// behind. SetUp prepares the server and the release; a test then goes from the first page through
// its install button to the point where the run is held, and can wait for the toaster after that.
// Pages are recognised by the behaviour name in a window's dump, and remote offers by the start of
// the request line. Helpers that return a value report a failure themselves and give back nullopt
// or -1, so a caller has to look at the result before going on.
constexpr char kRemoteOffer[] = "GET /ipm/?";

// The request is one line of fields parted by tabs. The reply needs four fields: the second is 1
// when the request was handled, the third holds the JSON answer, and the fourth is printed when
// handling failed. A returned -1 comes with a recorded failure, which tells it from an answer of
// that value.
int AskToClose(event_routing::rpc::testing::endpoint_peer& peer, DWORD pid) {
  peer.send("request\tmervik " + std::to_string(pid) + "\tplx.mervik.close");
  const std::vector<std::string> fields = peer.next("request");
  if (fields.size() != 4 || fields[1] != "1") {
    ADD_FAILURE() << "the close request was not handled: " << (fields.size() > 3 ? fields[1] + " " + fields[3] : "");
    return -1;
  }
  Json::Value answer;
  std::istringstream in(fields[2]);
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!Json::parseFromStream(reader, in, &answer, &errors) || !answer["result"].isInt()) {
    ADD_FAILURE() << "the answer: " << fields[2];
    return -1;
  }
  return answer["result"].asInt();
}

void GuiRoad::SetUp() {
  Road::SetUp();
  // A fatal failure inside StartServer only leaves StartServer; the macro makes it end this setup
  // too, before a release is made.
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_TRUE(MakeRelease());
}

void GuiRoad::ShowOptionAUnchecked() {
  // Opened for appending, so the sections already in the file stay, and in binary mode, so the
  // line ends are written as given.
  std::ofstream(machine().host_c("Sfx/config.def"), std::ios::binary | std::ios::app)
      << "[Components]\r\nqis_opt_a=2\r\n";
}

std::optional<session_window> GuiRoad::FirstPage(const InteractiveRun& run, const std::string& picture) {
  std::string dump;
  const std::optional<session_window> intro = PageShowing(run, "PxBehav_Intro", &dump);
  if (!intro) return std::nullopt;
  // Both checks are needed: for a missing button the line is empty, and the search for :disabled
  // in it would find nothing and pass.
  EXPECT_NE(ElementLine(dump, "button#express_install"), "") << dump;
  EXPECT_EQ(ElementLine(dump, "button#express_install").find(":disabled"), std::string::npos) << dump;
  EXPECT_TRUE(Picture(*intro, picture));
  return intro;
}

// The window handed back is the one found before the click. A run that ends instead of reaching
// its hold is reported with the engine's log, since no window may be left to look at.
std::optional<session_window> GuiRoad::NextToTheProgress(InteractiveRun& run, const std::string& picture) {
  if (!run.started()) {
    ADD_FAILURE() << "the run did not start";
    return std::nullopt;
  }
  const std::optional<session_window> intro = FirstPage(run, picture);
  if (!intro || !Click(*intro, "#express_install")) return std::nullopt;
  if (!run.WaitHeld()) {
    ADD_FAILURE() << "the run ended before its hold\n" << EngineLog();
    return std::nullopt;
  }
  return intro;
}

// The dump is written only when the page was found; on nullopt the caller's string is unchanged.
std::optional<session_window> GuiRoad::PageShowing(const InteractiveRun& run, const std::string& behaviour,
                                                   std::string* dump) {
  const std::optional<session_window> page = run.WindowShowing("[" + behaviour + "]");
  if (!page) {
    // The code is printed in hexadecimal, so a run that is still alive shows as 103, which is
    // STILL_ACTIVE.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(run.process(), &code);
    std::string seen;
    for (const session_window& w : run.Windows()) seen += ToolName(w) + ":\n" + Dump(w) + "\n";
    ADD_FAILURE() << "no page of " << behaviour << "; the run's exit code: " << std::hex << code
                  << "; its windows:\n" << seen << EngineLog();
    return std::nullopt;
  }
  *dump = Dump(*page);
  return page;
}

std::vector<std::string> GuiRoad::RemoteOfferQueries() {
  std::vector<std::string> queries;
  for (const std::string& request : Requests()) {
    if (request.rfind(kRemoteOffer, 0) == 0) queries.push_back(request.substr(std::strlen(kRemoteOffer)));
  }
  return queries;
}

void GuiRoad::ExpectOneRemoteOfferRequest(const InteractiveRun& run) {
  // The page asks for the offer as it attaches; the request reaches the server a little later.
  std::vector<std::string> offers;
  // Queries are added up over the polls, which relies on each request being handed out only once;
  // a repeated one would be counted twice and break the check for exactly one.
  run.Eventually([&] {
    for (std::string& query : RemoteOfferQueries()) offers.push_back(std::move(query));
    return !offers.empty();
  });
  // Read once more after the wait, so that a second offer request that has arrived by now is
  // counted as well.
  for (std::string& query : RemoteOfferQueries()) offers.push_back(std::move(query));
  ASSERT_EQ(offers.size(), 1u) << EngineLog();
  const std::string& query = offers[0];
  EXPECT_EQ(net::query_value(query, "action"), "1") << query;
  EXPECT_EQ(net::query_value(query, "p_elm"), "76") << query;
  EXPECT_EQ(net::query_value(query, "p_scr"), "intro") << query;
  // Every key is one the address knows, in the address's order; those always there are all there.
  static const std::vector<std::string> kOrder = {
      "action", "p_elm",  "p_pro", "p_acp", "p_osv",  "p_cpua", "p_lid",  "repoid",     "p_lan",       "p_time",
      "p_age",  "p_lng",  "p_vep", "p_ves", "p_vbd",  "p_hid",  "p_bld",  "p_adp",      "p_midex",     "p_chs",
      "p_chr",  "p_gccc", "p_scr", "p_dsp", "p_sbi",  "p_ram",  "p_wndwidth", "p_wndheight", "p_srid", "p_pmpiv",
      "p_pmvs", "p_pav"};
  static const std::vector<std::string> kAlways = {"action", "p_elm", "p_pro", "p_osv", "p_cpua", "p_lid",
                                                   "p_lan",  "p_lng", "p_hid", "p_bld", "p_scr",  "p_sbi",
                                                   "p_wndwidth", "p_wndheight", "p_srid", "p_pav"};
  std::vector<std::string> always;
  std::size_t last = 0;
  for (const std::string& key : net::query_keys(query)) {
    const auto at = std::find(kOrder.begin(), kOrder.end(), key);
    ASSERT_NE(at, kOrder.end()) << key << " in " << query;
    // The position may equal the last one because the search starts at 0, where action itself
    // stands: 0 is accepted for it, then p_elm has to be at 0 or later.
    EXPECT_GE(std::size_t(at - kOrder.begin()), last) << key << " out of order in " << query;
    last = at - kOrder.begin();
    if (std::find(kAlways.begin(), kAlways.end(), key) != kAlways.end()) always.push_back(key);
  }
  // Compared as a sequence, so a required key that is missing or comes twice fails here. For this
  // kAlways has to list its keys in the order of kOrder.
  EXPECT_EQ(always, kAlways) << query;
}

// Waits until the run has one single window, topmost and with its lower right corner in that of
// the work area, while the taskbar button shows more than the given percent. Passing the last
// percent as the new limit thus demands progress. The output is set only on success.
std::optional<session_window> GuiRoad::SlidIn(const InteractiveRun& run, std::uint64_t above, std::uint64_t* percent) {
  RECT work{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  std::optional<session_window> toaster;
  std::uint64_t shown = 0;
  const bool settled = run.Eventually([&] {
    const std::vector<session_window> windows = run.Windows();
    // Cleared on each poll, so that the window and the percentage must both be right at the same
    // moment; a toaster seen earlier does not count.
    toaster.reset();
    if (windows.size() == 1 && windows[0].topmost && windows[0].rect.right == work.right &&
        windows[0].rect.bottom == work.bottom) {
      toaster = windows[0];
    }
    const std::optional<session_window> button = TaskbarButton(run.pid());
    // A missing button or a total other than 100 counts as 0 percent, which never exceeds the
    // limit.
    shown = button && button->taskbar_total == 100 ? button->taskbar_completed : 0;
    return toaster && shown > above;
  });
  if (!settled) {
    std::string seen;
    for (const session_window& w : run.Windows()) {
      seen += ToolName(w) + (w.topmost ? " topmost" : "") + " (" + std::to_string(w.rect.left) + "," +
              std::to_string(w.rect.top) + ")-(" + std::to_string(w.rect.right) + "," +
              std::to_string(w.rect.bottom) + ")\n";
    }
    ADD_FAILURE() << "no toaster beside the taskbar over a percent above " << above << " (last " << shown
                  << "); visible windows:\n" << seen << EngineLog();
    return std::nullopt;
  }
  *percent = shown;
  return toaster;
}

// To be called once the process has ended. The lists are compared with an empty vector, not asked
// for emptiness, so that a failure prints the lines that were left.
void GuiRoad::ExpectNothingLeftOf(DWORD pid) {
  EXPECT_EQ(ToolLinesOf("windows", pid), std::vector<std::string>{});
  EXPECT_EQ(ToolLinesOf("taskbar", pid), std::vector<std::string>{});
  EXPECT_EQ(ToolLinesOf("tray", pid), std::vector<std::string>{});
  // The machine drops the records of an ended process once the session's windows are listed.
  platform::detail::session_windows();
  for (const session_window& w : platform::detail::published_windows()) {
    EXPECT_NE(w.pid, pid) << "a record of the ended process stays: " << platform::to_utf8(w.class_name);
  }
}

}  // namespace plx::e2e

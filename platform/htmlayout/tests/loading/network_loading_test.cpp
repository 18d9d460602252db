// The engine's own loads of http and https pages: frames and requested content on the local update server
// completing later through the posted message, failures with their status (HTTP errors, no answer, an
// untrusted peer, a redirect to another scheme, URLs of other schemes refused before any request), a page
// framing itself, the body limit, the deadline in machine time, and a view or document that goes mid-load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/htmlayout/loading/network_loads.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/htmlayout/tree/element.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

using namespace plx::testing;
namespace tn = plx::testing::net;

// Expects one request for path by default. Two tests pass -1 instead of a count: the self-framing
// page, which counts the requests itself afterwards, and the stalled transfer, whose request may
// not reach the server at all.
tn::expectation get(const std::string& path, int times = 1) {
  tn::expectation e;
  e.path = path;
  e.times = times;
  return e;
}

// An answer with this body. The status changes nothing else, so page(text, 404) still sends its
// text, which lets a test show that the engine drops it.
tn::answer page(const std::string& body, int status = 200) {
  tn::answer a;
  a.status = status;
  a.body = body;
  return a;
}

// A 302 with an empty body. The location goes out as given, so a test can pass a path ("/landed"),
// a full address on another host or an address of another scheme.
tn::answer redirect(const std::string& location) {
  tn::answer a;
  a.status = 302;
  a.headers = {{"Location", location}};
  return a;
}

// Real-time wait for the workers of loads whose view went away (nothing else tells when they end).
bool workers_ended() {
  // 3000 polls 10 ms apart give the workers about 30 real seconds. The first poll that finds none
  // running ends the wait, so the usual cost is a few milliseconds.
  for (int i = 0; i < 3000; ++i) {
    if (plx::htmlayout::network_workers_running() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Joins three parts: the local server behind the name pages.dorad.test, an engine window, and
// res_, which serves res: pages and journals what the window is told. Tests load a main page from
// memory, let its frames go to the network, then compare the journal, the element tree and the
// server's requests.
class network_loading_test : public network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    dns().add_a("pages.dorad.test", "127.0.0.1");
    window_ = make_html_window();
    ASSERT_NE(window_, nullptr);
    // This body is 31 bytes long (9 for the opening tag, 18 of text, 4 for the closing tag), the
    // size expected later in "loaded res:part 200 31". Changing the text means changing that line
    // too.
    res_.pages[L"res:part"] = "<b #part>from the resources</b>";
    res_.serve(window_);
  }
  // The order matters. The window goes first, unless the test already destroyed it, so its loads
  // lose their view. Releasing the held answers then lets workers still waiting for one finish,
  // even when a test failed before its own release. Without that, the wait for the workers would
  // run to its limit. The base fixture is torn down after they have ended.
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    HTMLayoutSetDataLoader(nullptr, nullptr);
    server().release_held();
    EXPECT_TRUE(workers_ended());
    network_test::TearDown();
  }
  std::string named_url(const tn::update_server& s, const std::string& path) {
    return std::string(s.uses_tls() ? "https" : "http") + "://pages.dorad.test:" + std::to_string(s.port()) + path;
  }
  // Loads a main page under the address res:main and refreshes root_. Each load replaces the
  // document, so element handles taken from an earlier root_ belong to the old one.
  bool load(const std::string& body) {
    if (!load_page(window_, body, L"res:main")) return false;
    root_ = root_of(window_);
    return root_ != nullptr;
  }
  // The limit counts in machine milliseconds, not real ones. A fixture with a larger scale() has
  // to pass a larger limit to get the same real time.
  bool wait_for(const std::string& line, DWORD machine_ms = 120000) {
    return wait_for_gui([&] { return res_.saw(line); }, machine_ms);
  }
  // A page whose frame "late_frame" loads `url` (of "/held"), whose answer waits until the server releases it.
  void load_held_frame(const std::string& url) {
    // The body is 17 bytes (9 + 4 + 4), which is the size in the "200 17" line a later test waits
    // for.
    tn::answer held = page("<p #late>late</p>");
    held.held = true;
    server().expect(get("/held"), held);
    ASSERT_TRUE(load("<html><body><frame #late_frame src=\"" + url + "\"></frame></body></html>"));
    // Returning only after the request has reached the server guarantees that the load is really
    // under way. A caller that then destroys the window or replaces the document does so mid-load.
    // The fatal assertions here leave just this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(server().wait_for_requests(1));
  }
  // For a frame, the first child is the root of the document loaded into it. A frame without a
  // document leaves kid null, which is how tests tell that nothing was parsed.
  HELEMENT child_of(const wchar_t* id) {
    HELEMENT kid = nullptr;
    HTMLayoutGetNthChild(by_id(root_, id), 0, &kid);
    return kid;
  }
  // The journal's lines from the first one that starts with `prefix`.
  std::vector<std::string> journal_from(const std::string& prefix) {
    // rfind with position 0 matches at the start of the line and nowhere else. With no match the
    // result is empty, so callers can use empty() to check that a notification has not come.
    for (std::size_t i = 0; i < res_.journal.size(); ++i)
      if (res_.journal[i].rfind(prefix, 0) == 0) return {res_.journal.begin() + i, res_.journal.end()};
    return {};
  }

  HWND window_ = nullptr;
  HELEMENT root_ = nullptr;
  html_resources res_;
};

// Follows two kinds of load to their end: frames, which receive a document, and data requested for
// an element. Both must return before their content is there and finish while messages are pumped.
TEST_F(network_loading_test, FramesAndRequestedContentArriveThroughThePostedCompletion) {
  const std::string offer = "<html><body><p #remote>offer</p><include src=\"res:part\"></include></body></html>";
  server().expect(get("/offer"), page(offer));
  server().expect(get("/more"), page("<i #more>more</i>"));
  tn::update_server secure(tn::test_certificates().good);
  secure.expect(get("/secure"), page("<html><body><p #secret>tls</p></body></html>"));
  const std::string offer_url = named_url(server(), "/offer");
  const std::string secure_url = named_url(secure, "/secure");

  // No messages are pumped by the test between this load and the checks below, so they see the
  // state before any completion: the window was asked and the main document is complete, but the
  // frame is still empty.
  ASSERT_TRUE(load("<html><body><frame #offer src=\"" + offer_url + "\"></frame><frame #tls src=\"" + secure_url +
                   "\"></frame><div #target>old</div></body></html>"));
  EXPECT_TRUE(res_.saw("load " + offer_url + " 0")) << "the window was asked first";
  EXPECT_TRUE(res_.saw("document complete " + std::to_string(uid_of(root_))));
  EXPECT_EQ(child_of(L"offer"), nullptr) << "the document comes later, on the window's thread";
  EXPECT_TRUE(journal_from("loaded " + offer_url).empty());

  ASSERT_TRUE(wait_for("loaded " + offer_url + " 200 " + std::to_string(offer.size())));
  // The two frames finish in either order, so the TLS one needs a wait of its own. Its child
  // appearing shows that the document was parsed.
  ASSERT_TRUE(wait_for_gui([&] { return child_of(L"tls") != nullptr; }, 120000));
  HELEMENT frame_root = child_of(L"offer");
  ASSERT_NE(frame_root, nullptr);
  EXPECT_EQ(tag_of(frame_root), "html");
  EXPECT_EQ(text_of(by_id(root_, L"remote")), L"offer");
  const std::string frame_uid = std::to_string(uid_of(frame_root));
  const std::vector<std::string> after = journal_from("loaded " + offer_url);
  // The order is part of the contract: the arrival is told first, the page's own res:part loads
  // during parsing, and only then is the frame's document loaded and complete. Lines are compared
  // by index, so another load's line in between would fail the test.
  const std::vector<std::string> expected = {"loaded " + offer_url + " 200 " + std::to_string(offer.size()),
                                             "load res:part 0",
                                             "loaded res:part 200 31",
                                             "document loaded " + frame_uid,
                                             "document complete " + frame_uid};
  // Fatal, because the loop below indexes after up to the size of expected.
  ASSERT_GE(after.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(after[i].substr(0, expected[i].size()), expected[i]) << "line " << i;
  EXPECT_NE(by_id(root_, L"part"), nullptr) << "the remote page's own resources load too";
  EXPECT_EQ(text_of(by_id(root_, L"secret")), L"tls") << "over HTTPS with the machine's trusted roots";

  // A request for an element's data: accepted at once, the content and data arrived come with the completion.
  data_arrival got;
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, &data_arrival::proc, &got, HANDLE_DATA_ARRIVED), HL_OK);
  const std::string more_url = named_url(server(), "/more");
  ASSERT_EQ(HTMLayoutRequestElementData(by_id(root_, L"target"), plx::platform::from_utf8(more_url).c_str(),
                                        HLRT_DATA_HTML, root_),
            HL_OK);
  // Status 0 means that nothing has arrived yet. The wait below relies on it, as it ends when the
  // status becomes anything else.
  EXPECT_EQ(got.status, 0u);
  ASSERT_TRUE(wait_for_gui([&] { return got.status != 0; }, 120000));
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.data, "<i #more>more</i>");
  EXPECT_EQ(text_of(by_id(root_, L"target")), L"more");

  // Exactly the requests the pages named, with the names the machine resolved.
  const std::vector<tn::http_request> requests = server().requests();
  // Two, not three: the /secure request went to the other server, which keeps its own list and is
  // checked at the end.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/offer");
  EXPECT_EQ(requests[0].header("Host"), "pages.dorad.test:" + std::to_string(server().port()));
  EXPECT_EQ(requests[1].target, "/more");
  EXPECT_GE(dns().count("pages.dorad.test", 1), 1u);
  expect_server_satisfied(secure);
}

TEST_F(network_loading_test, FailedLoadsGiveTheirStatusAndNoDocument) {
  tn::update_server stopped;
  // The port is read while the server still runs. Once it has stopped, an address with this port
  // has nobody to answer it, which gives the "no answer" row.
  const std::uint16_t stopped_port = stopped.port();
  stopped.stop();
  tn::update_server untrusted(tn::test_certificates().untrusted);
  server().expect(get("/missing"), page("<p #error_page>not here</p>", 404));
  server().expect(get("/moved"), redirect("/landed"));
  server().expect(get("/landed"), page("<p #landed>landed</p>"));
  server().expect(get("/to_file"), redirect("file:///C:/Windows/win.ini"));
  // One frame per row. The three expectations are separate because a load can be offered to the
  // window and still fail, or fail without being offered.
  struct row {
    std::string url;
    std::string loaded;  // the data loaded line's status and size
    bool asked;          // the window's callback was asked (refused schemes are not even offered)
    bool parsed;
  };
  // An HTTP error keeps its status but reports size 0, although the server sent a body. Failures
  // without a usable answer report status 1. The redirect row reports the final answer: "<p
  // #landed>landed</p>" is 11 + 6 + 4 = 21 bytes. The upper-case FTP and the bare drive path show
  // that the refusal does not depend on how the scheme is spelled.
  const row rows[] = {
      {named_url(server(), "/missing"), "404 0", true, false},
      {"http://127.0.0.1:" + std::to_string(stopped_port) + "/gone", "1 0", true, false},
      {"https://127.0.0.1:" + std::to_string(untrusted.port()) + "/secret", "1 0", true, false},
      {named_url(server(), "/to_file"), "1 0", true, false},
      {named_url(server(), "/moved"), "200 21", true, true},
      {"file:///C:/Windows/win.ini", "1 0", false, false},
      {"FTP://pages.dorad.test/offer.html", "1 0", false, false},
      {"C:\\Windows\\win.ini", "1 0", false, false},
  };
  std::string frames;
  // The row's index becomes the frame's id, f0 to f7, and the loop after the waits finds each
  // frame again by it.
  for (std::size_t i = 0; i < std::size(rows); ++i)
    frames += "<frame #f" + std::to_string(i) + " src=\"" + rows[i].url + "\"></frame>";
  ASSERT_TRUE(load("<html><body>" + frames + "</body></html>"));
  // All rows are awaited before anything is checked. Otherwise a missing child could just mean
  // that the load had not finished yet.
  for (const row& r : rows)
    ASSERT_TRUE(wait_for("loaded " + r.url + " " + r.loaded)) << r.url;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const row& r = rows[i];
    EXPECT_EQ(res_.saw("load " + r.url + " 0"), r.asked) << r.url;
    const std::wstring id = L"f" + std::to_wstring(i);
    EXPECT_EQ(child_of(id.c_str()) != nullptr, r.parsed) << r.url;
  }
  EXPECT_EQ(by_id(root_, L"error_page"), nullptr) << "an error answer is no document";
  EXPECT_NE(by_id(root_, L"landed"), nullptr) << "a redirect to http is followed";
  // The sum is 5 × 2 + 3 × 1 + 2 × 2 = 17. A new row moves it: by one if refused, by two if
  // offered and failed, by four if its document is parsed.
  EXPECT_EQ(res_.journal.size(), 17u) << "load and loaded of the five frames offered, loaded of the three refused, "
                                         "document loaded and complete of the main document and the landed frame";
  EXPECT_TRUE(untrusted.requests().empty()) << "an untrusted peer gets no request";
  expect_server_satisfied(untrusted);
}

TEST_F(network_loading_test, ARemotePagesRelativeReferencesResolveAgainstItsAddress) {
  // A frame relative to the page's folder, a sheet by its absolute path; a path that names a drive is a
  // scheme of its own and stays refused.
  server().expect(get("/pages/offer.html"),
                  page("<html><head><link rel=\"stylesheet\" href=\"/css/offer.css\"></head><body>"
                       "<frame #inner src=\"inner.html\"></frame><include src=\"C:\\Windows\\win.ini\">"
                       "</include></body></html>"));
  server().expect(get("/css/offer.css"), page("p { color: red }"));
  server().expect(get("/pages/inner.html"), page("<html><body><p #deep>inner</p></body></html>"));
  const std::string offer_url = named_url(server(), "/pages/offer.html");
  const std::string inner_url = named_url(server(), "/pages/inner.html");
  ASSERT_TRUE(load("<html><body><frame #offer src=\"" + offer_url + "\"></frame></body></html>"));
  // The sheet and the inner frame load independently, so the inner text alone does not show that
  // the sheet was requested. The wait needs both conditions before the targets are compared.
  ASSERT_TRUE(wait_for_gui(
      [&] { return by_id(root_, L"deep") != nullptr && server().requests().size() == 3; }, 120000));
  EXPECT_TRUE(res_.saw("loaded C:\\Windows\\win.ini 1 0"));
  // Exactly the requests of the resolved addresses (the strict server fails the test on any other).
  std::vector<std::string> targets;
  for (const tn::http_request& r : server().requests()) targets.push_back(r.target);
  // Sorted because the sheet and the inner frame may be requested in either order.
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/css/offer.css", "/pages/inner.html", "/pages/offer.html"}));
  std::wstring url;
  HTMLayoutGetElementDocumentUrl(
      by_id(root_, L"deep"),
      [](LPCWSTR text, UINT length, LPVOID into) { static_cast<std::wstring*>(into)->assign(text, length); }, &url);
  EXPECT_EQ(url, plx::platform::from_utf8(inner_url)) << "the frame's document has the address it came from";
}

TEST_F(network_loading_test, ARedirectedFramesDocumentHasTheAddressThatAnsweredAndResolvesAgainstIt) {
  // Callers judge a remote page by its document's address: an HTTPS address that sends the frame on to plain
  // HTTP elsewhere gives a document of the plain address, whose relative references go there too.
  dns().add_a("other.dorad.test", "127.0.0.1");
  tn::update_server secure(tn::test_certificates().good);
  // Differs from the start address in scheme, host and port. An inner.html resolved against the
  // start address would go to the TLS server, which expects nothing but /start.
  const std::string landing_url = "http://other.dorad.test:" + std::to_string(server().port()) + "/land/page.html";
  secure.expect(get("/start"), redirect(landing_url));
  server().expect(get("/land/page.html"),
                  page("<html><body><p #landed>landed</p><frame #inner src=\"inner.html\"></frame></body></html>"));
  server().expect(get("/land/inner.html"), page("<html><body><p #deeper>inner</p></body></html>"));
  const std::string start_url = named_url(secure, "/start");
  ASSERT_TRUE(load("<html><body><frame #offer src=\"" + start_url + "\"></frame></body></html>"));
  ASSERT_TRUE(wait_for_gui([&] { return by_id(root_, L"deeper") != nullptr; }, 120000));
  // Gives the address of the document that holds e. The check inside is not fatal, so a failed
  // call is reported and the empty string then fails the comparison as well.
  const auto url_of = [](HELEMENT e) {
    std::wstring url;
    EXPECT_EQ(HTMLayoutGetElementDocumentUrl(
                  e, [](LPCWSTR text, UINT length, LPVOID into) { static_cast<std::wstring*>(into)->assign(text, length); },
                  &url),
              HL_OK);
    return url;
  };
  EXPECT_EQ(url_of(by_id(root_, L"landed")), plx::platform::from_utf8(landing_url));
  EXPECT_EQ(url_of(by_id(root_, L"deeper")),
            plx::platform::from_utf8("http://other.dorad.test:" + std::to_string(server().port()) + "/land/inner.html"));
  EXPECT_EQ(url_of(by_id(root_, L"offer")), L"res:main") << "the frame element is of the window's own page";
  EXPECT_FALSE(journal_from("loaded " + start_url + " 200 ").empty()) << "the notification names the address asked for";
  expect_server_satisfied(secure);
}

TEST_F(network_loading_test, APageFramingItselfOverTheNetworkEndsAtTheFrameNesting) {
  const std::string url = server().url("/loop");
  server().expect(get("/loop", -1), page("<html><body><frame src=\"" + url + "\"></frame></body></html>"));
  ASSERT_TRUE(load("<html><body><frame src=\"" + url + "\"></frame></body></html>"));
  // Counts the journal's arrivals for this address. Each comparison adds 0 or 1 to n.
  auto loaded = [&] {
    std::size_t n = 0;
    for (const std::string& line : res_.journal) n += line.rfind("loaded " + url, 0) == 0;
    return n;
  };
  // The main document's frame and sixteen nested ones ask; the last answer is not parsed.
  ASSERT_TRUE(wait_for_gui([&] { return loaded() == 17; }, 120000));
  // Seventeen arrivals could still be followed by another. Waiting for the workers and then
  // pumping what they posted gives an eighteenth load the chance to show up before the exact
  // counts.
  ASSERT_TRUE(workers_ended());
  pump_messages();
  EXPECT_EQ(loaded(), 17u);
  EXPECT_EQ(server().requests().size(), 17u);
  int frames = 0;
  // The visitor counts and returns FALSE so that the walk goes on. The total is one frame in the
  // main page plus one in each of the 16 parsed answers; the 17th answer adds none.
  HTMLayoutVisitElements(
      root_, "frame", nullptr, nullptr, [](HELEMENT, LPVOID n) -> BOOL { return ++*static_cast<int*>(n), FALSE; },
      &frames, 0);
  EXPECT_EQ(frames, 17);
}

TEST_F(network_loading_test, ABodyStopsAtTheLimitAsItArrives) {
  tn::answer big = page("");
  // The server fills the empty body up to 20 MiB (20,971,520 bytes), 4 MiB more than the 16 MiB
  // expected below. The load still reports status 200, so a receiver cannot tell a cut body by its
  // status.
  big.filler_to = 20u << 20;
  server().expect(get("/big"), big);
  ASSERT_TRUE(load("<html><body><div #target></div></body></html>"));
  data_arrival got;
  ASSERT_EQ(HTMLayoutAttachEventHandler(root_, &data_arrival::proc, &got, HANDLE_DATA_ARRIVED), HL_OK);
  const std::wstring url = plx::platform::from_utf8(named_url(server(), "/big"));
  ASSERT_EQ(HTMLayoutRequestElementData(by_id(root_, L"target"), url.c_str(), HLRT_DATA_IMAGE, root_), HL_OK);
  ASSERT_TRUE(wait_for_gui([&] { return got.status != 0; }, 300000));
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.data.size(), std::size_t{16} << 20);
  EXPECT_EQ(got.data.find_first_not_of('x'), std::string::npos) << "the body's own bytes, nothing else";
}

TEST_F(network_loading_test, AViewThatGoesMidLoadTakesItsLoadsWithIt) {
  const std::string url = named_url(server(), "/held");
  ASSERT_NO_FATAL_FAILURE(load_held_frame(url));
  const HELEMENT frame = by_id(root_, L"late_frame");
  ASSERT_NE(plx::htmlayout::element::from_handle(frame), nullptr);
  // The count is taken after the request went out and before the window goes, so any later line
  // would come from the abandoned load.
  const std::size_t lines = res_.journal.size();
  DestroyWindow(window_);
  // Released after the window is destroyed, so the answer reaches a worker whose view no longer
  // exists. The wait and the pump that follow let anything it might still post come through before
  // the journal is compared.
  server().release_held();
  EXPECT_TRUE(workers_ended());
  pump_messages();
  EXPECT_EQ(res_.journal.size(), lines) << "nothing is told after the view went";
  // The handle serves here as a lookup key: from_handle gives null once the element is gone, so a
  // load that still held its frame would show up.
  EXPECT_EQ(plx::htmlayout::element::from_handle(frame), nullptr) << "the load let its frame go with the view";
}

TEST_F(network_loading_test, ADocumentReplacedMidLoadTakesNoArrivalIntoItsOldFrame) {
  const std::string url = named_url(server(), "/held");
  ASSERT_NO_FATAL_FAILURE(load_held_frame(url));
  const HELEMENT old_frame = by_id(root_, L"late_frame");
  ASSERT_TRUE(load("<html><body><p #fresh>fresh</p></body></html>"));
  // Drops the lines of both page loads, so that the count of one below covers just what follows
  // the release.
  res_.journal.clear();
  server().release_held();
  ASSERT_TRUE(wait_for("loaded " + url + " 200 17")) << "the window still hears how its load ended";
  ASSERT_TRUE(workers_ended());
  pump_messages();
  EXPECT_EQ(res_.journal.size(), 1u) << "no document loaded or complete for the old frame";
  EXPECT_EQ(by_id(root_, L"late"), nullptr);
  EXPECT_NE(by_id(root_, L"fresh"), nullptr);
  EXPECT_EQ(plx::htmlayout::element::from_handle(old_frame), nullptr) << "the load let the old frame go";
}

// 30 machine seconds pass in 30 real milliseconds here.
class network_deadline_test : public network_loading_test {
 protected:
  // The factor also shrinks the waits: the default limit of 120000 machine milliseconds would be
  // 120 real ones here. The test below therefore passes 60000000, which is 60 real seconds.
  double scale() const override { return 1000; }
};

TEST_F(network_deadline_test, ATransferEndsAtThirtyMachineSeconds) {
  tn::answer held = page("<p>never</p>");
  held.held = true;
  server().expect(get("/stalled", -1), held);  // a loaded host may not even connect within the deadline
  const std::string url = server().url("/stalled");
  // Taken before the load starts, so the measured time cannot come out shorter than the transfer's
  // own. One real millisecond is 1000 machine milliseconds, hence 30000 - 1000 = 29000 as the
  // lower bound.
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(load("<html><body><frame #stalled src=\"" + url + "\"></frame></body></html>"));
  ASSERT_TRUE(wait_for("loaded " + url + " 1 0", 60000000));
  EXPECT_GE(GetTickCount64() - started, 29000u) << "not before the deadline (give or take a real millisecond)";
  EXPECT_EQ(child_of(L"stalled"), nullptr);
}

}  // namespace

// Page notifications: elements subscribe by id to codes 0 to 66; a notification reaches each subscribed
// element that still exists (the set copied first, so one unsubscribing meanwhile still hears it), none
// before the main document is complete, none for codes above 66; a pending notification is taken out of
// the store once and delivered with a copy of its payload, and a key without an entry is a plain code.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/html_view.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_event_proc.h"
#include "ui/window/notifications/page_notifications.h"

namespace {

using plx::testing::by_id;
using plx::testing::root_of;
using plx::ui_testing::core_test;
using plx::ui_testing::core_window;

// A payload that counts its delivery copies alive and keeps the text the handlers read.
class counted_payload : public PxNotificationPayload {
 public:
  explicit counted_payload(std::wstring text) : text(std::move(text)) {}
  ~counted_payload() override {
    if (copy) --alive;
  }
  PxNotificationPayload* CloneForDelivery() const override {
    auto* made = new counted_payload(text);
    made->copy = true;
    ++alive;
    ++made_copies;
    return made;
  }
  std::wstring text;
  bool copy = false;
  static inline int alive = 0;
  static inline int made_copies = 0;
};

// A behaviour on a subscribed element: the notifications it hears ("<id> 202 <code>", "<id> 203 <code>
// <payload text>"), and an action to run on the first one.
class listener : public htmlayout::event_handler {
 public:
  listener(std::vector<std::wstring>& heard, std::wstring id) : event_handler(HANDLE_BEHAVIOR_EVENT), heard_(heard),
                                                                 id_(std::move(id)) {}
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    if (p.code == PX_NOTIFICATION_EVENT) {
      heard_.push_back(id_ + L" 202 " + std::to_wstring(p.reason));
    } else if (p.code == PX_NOTIFICATION_WITH_DATA_EVENT) {
      const auto* record = reinterpret_cast<const PxNotificationRecord*>(p.reason);
      const auto* payload = static_cast<const counted_payload*>(record->payload);
      heard_.push_back(id_ + L" 203 " + std::to_wstring(record->code) + L" " + payload->text +
                       (payload->copy ? L" (copy)" : L" (original)"));
    } else {
      return FALSE;
    }
    if (on_first) std::exchange(on_first, nullptr)();
    return TRUE;
  }
  std::function<void()> on_first;

 private:
  std::vector<std::wstring>& heard_;
  std::wstring id_;
};

class page_notifications_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    ASSERT_EQ(attach(L"IDR_HTM_WINDOW_EVENTS"), 0u);
    on_gui([&] {
      for (const wchar_t* id : {L"subscriber_a", L"subscriber_b"}) listen(element(id), id);
      // The twins share an id: the listener sits on the second one, which no lookup by id meets.
      HELEMENT second_twin = nullptr;
      HTMLayoutGetNextSibling(element(L"twin"), &second_twin);
      listen(element(L"twin"), L"first twin");
      listen(second_twin, L"second twin");
    });
  }
  void TearDown() override {
    on_gui([&] {
      for (auto& [e, l] : listeners_) HTMLayoutDetachEventHandler(e.get(), &PxElementEventProc, l.get());
      listeners_.clear();
    });
    core_test::TearDown();
  }
  HELEMENT element(const wchar_t* id) { return by_id(root_of(window().GetHwnd()), id); }
  listener& listen(HELEMENT e, const std::wstring& name) {
    auto made = std::make_unique<listener>(heard, name);
    HTMLayoutAttachEventHandler(e, &PxElementEventProc, made.get(), made->subscription());
    listener& l = *made;
    listeners_.emplace_back(htmlayout::dom_element(e), std::move(made));
    return l;
  }
  listener& listener_of(const std::wstring& name) {
    for (auto& [e, l] : listeners_)
      if (plx::testing::attribute_of(e.get(), "id") == name) return *l;
    return *listeners_.front().second;
  }
  std::vector<std::wstring> heard;

 private:
  std::vector<std::pair<htmlayout::dom_element, std::unique_ptr<listener>>> listeners_;
};

TEST_F(page_notifications_test, SubscribedElementsHearTheirCodesOnly) {
  on_gui([&] {
    PxHtm_Base& core = window();
    core.Subscribe(3, element(L"subscriber_a"));
    core.Subscribe(3, element(L"subscriber_a"));  // once per id
    core.Subscribe(3, element(L"subscriber_b"));
    core.Subscribe(66, element(L"subscriber_b"));
    core.Subscribe(67, element(L"subscriber_a"));  // out of range
    core.Subscribe(4, element(L"twin"));
    core.Subscribe(5, plx::testing::select_one(root_of(core.GetHwnd()), L"span.no_id"));  // no id: no subscription
    EXPECT_EQ(core.Subscribers(3), (std::set<std::wstring>{L"subscriber_a", L"subscriber_b"}));
    EXPECT_TRUE(core.Subscribers(5).empty());
    EXPECT_TRUE(core.Subscribers(67).empty());
    for (std::uint32_t code : {3u, 66u, 67u, 0xFFFFFFFFu, 4u, 5u}) core.Notify(code, 0x1234);
  });
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"subscriber_a 202 3", L"subscriber_b 202 3", L"subscriber_b 202 66",
                                              L"first twin 202 4"}));
}

TEST_F(page_notifications_test, ASetIsCopiedBeforeDeliveryAndGoneElementsAreSkipped) {
  on_gui([&] {
    PxHtm_Base& core = window();
    for (const wchar_t* id : {L"subscriber_a", L"subscriber_b", L"twin"}) core.Subscribe(9, element(id));
    // The first to hear it unsubscribes the next one, which still hears this delivery (not the next).
    listener_of(L"subscriber_a").on_first = [&] { core.Unsubscribe(element(L"subscriber_b"), 9); };
    core.Notify(9, 0);
    // Both twins gone: the subscribed id names nothing and is skipped.
    HTMLayoutDeleteElement(element(L"twin"));
    HTMLayoutDeleteElement(element(L"twin"));
    core.Notify(9, 0);
  });
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"subscriber_a 202 9", L"subscriber_b 202 9", L"first twin 202 9",
                                              L"subscriber_a 202 9"}));
}

TEST_F(page_notifications_test, UnsubscribingByCodeOrFromAllCodes) {
  on_gui([&] {
    PxHtm_Base& core = window();
    HELEMENT a = element(L"subscriber_a");
    for (std::uint32_t code : {0u, 1u, 2u, 66u}) core.Subscribe(code, a);
    core.Unsubscribe(a, 1);
    EXPECT_TRUE(core.Subscribers(1).empty());
    EXPECT_EQ(core.Subscribers(2).size(), 1u);
    core.Unsubscribe(a, 67);   // out of range: ignored
    core.Unsubscribe(a, -2);
    core.Unsubscribe(plx::testing::select_one(root_of(core.GetHwnd()), L"span.no_id"), -1);  // no id
    EXPECT_EQ(core.Subscribers(66).size(), 1u);
    core.Unsubscribe(a, -1);
    for (std::uint32_t code : {0u, 2u, 66u}) EXPECT_TRUE(core.Subscribers(code).empty()) << code;
  });
}

TEST_F(page_notifications_test, PendingNotificationsAreDeliveredOnceWithACopy) {
  counted_payload::alive = 0;
  counted_payload::made_copies = 0;
  PxPendingNotifications::Deposit(700, 12, std::make_shared<counted_payload>(L"state"));
  PxPendingNotifications::Deposit(701, 67, std::make_shared<counted_payload>(L"too high"));
  on_gui([&] {
    PxHtm_Base& core = window();
    core.Subscribe(12, element(L"subscriber_a"));
    core.Subscribe(12, element(L"subscriber_b"));
    core.Subscribe(8, element(L"subscriber_b"));
    core.NotifyPending(700);
    core.NotifyPending(700);  // taken: the key is now a plain code above 66
    core.NotifyPending(701);  // a code above 66 delivers nothing
    core.NotifyPending(8);    // no entry: code 8
  });
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"subscriber_a 203 12 state (copy)", L"subscriber_b 203 12 state (copy)",
                                              L"subscriber_b 202 8"}));
  EXPECT_EQ(counted_payload::made_copies, 1) << "one copy per delivery";
  EXPECT_EQ(counted_payload::alive, 0) << "the copy is deleted afterwards";
  EXPECT_FALSE(PxPendingNotifications::Take(701).has_value()) << "taken even though nothing was delivered";
}

// Notifications while the page loads, before its main document is complete, are lost.
class loading_window : public core_window {
 public:
  DWORD InitDocument(UINT root_uid) override {
    const DWORD result = core_window::InitDocument(root_uid);
    HELEMENT a = GetElementById(L"subscriber_a");
    if (a && !attached) {
      HTMLayoutAttachEventHandler(a, &PxElementEventProc, &hears, hears.subscription());
      attached = a;
      Subscribe(2, a);
      Notify(2, 0);
      PxPendingNotifications::Deposit(702, 2, std::make_shared<counted_payload>(L"early"));
      NotifyPending(702);
    }
    return result;
  }
  std::vector<std::wstring> heard;
  listener hears{heard, L"subscriber_a"};
  HELEMENT attached = nullptr;
};

TEST_F(page_notifications_test, NothingIsDeliveredBeforeTheMainDocumentCompletes) {
  on_gui([&] {
    loading_window early;
    ASSERT_TRUE(early.Create(0, 0, 200, 100));
    early.Notify(2, 0);  // no document yet
    ASSERT_EQ(early.Attach(L"IDR_HTM_WINDOW_EVENTS", nullptr, false, nullptr), 0u);
    ASSERT_NE(early.attached, nullptr);
    EXPECT_TRUE(early.heard.empty());
    early.Notify(2, 0);
    early.NotifyPending(702);
    EXPECT_EQ(early.heard, (std::vector<std::wstring>{L"subscriber_a 202 2", L"subscriber_a 203 2 early (copy)"}))
        << "the pending entry stayed in the store until the document was ready";
    HTMLayoutDetachEventHandler(early.attached, &PxElementEventProc, &early.hears);
    early.DestroyWindow();
  });
}

}  // namespace

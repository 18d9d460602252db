// The shared binding and context handle of the product's service, against the service as a real process on
// "plxPxsm": counting of users, opening, reopening and closing of the context, the service's account, the
// call time-out and the text procedures' handling of what comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/product/service/service_binding.h"
#include "settings/product/service/settings_rpc.h"
#include "settings/product/tests/service_peer_fixture.h"

namespace {

namespace av = plx::projects::settings_av::rpc;

constexpr std::int32_t k_store = 1;

struct int_read {
  std::int32_t result;
  std::int32_t value;
  std::int32_t status;
};

int_read GetInt(const wchar_t* key, std::int32_t fallback = -1) {
  int_read r{0, fallback, -7};
  r.result = av::CallWithContext([&](av::client::context handle) {
    return av::client::GetInt32(handle, k_store, L"settings", L"Common", key, &r.value, &r.status);
  });
  return r;
}

std::int32_t SetInt(const wchar_t* key, std::int32_t value) {
  std::int32_t status = -7;
  const std::int32_t result = av::CallWithContext([&](av::client::context handle) {
    return av::client::SetInt32(handle, k_store, L"settings", L"Common", key, value, &status);
  });
  return result != 0 ? result : status;
}

std::int32_t SetText(const wchar_t* key, const wchar_t* value) {
  std::int32_t status = -7;
  const std::int32_t result = av::CallWithContext([&](av::client::context handle) {
    return av::client::SetString(handle, k_store, L"settings", L"Common", key, value, &status);
  });
  return result != 0 ? result : status;
}

class ServiceBinding : public plx::testing::service_peer_test {
 protected:
  void TearDown() override {
    av::ReleaseServiceBinding(true);
    service_peer_test::TearDown();
  }
};

TEST_F(ServiceBinding, UsersShareOneContextAndTheLastReleaseClosesIt) {
  ASSERT_TRUE(serve());
  EXPECT_EQ(av::ServiceEndpointName(), L"plxPxsm");
  ASSERT_TRUE(av::AcquireServiceBinding());
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(SetInt(L"Answer", 42), 0);
  const int_read read = GetInt(L"Answer");
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.value, 42);
  EXPECT_EQ(read.status, 0);
  const int_read missing = GetInt(L"Missing", 9);
  EXPECT_EQ(missing.value, 9) << "the caller's value stays";
  EXPECT_EQ(missing.status, 3);
  const int_read defaulted = GetInt(L"LimitedModePopup", 9);
  EXPECT_EQ(defaulted.value, 0) << "the product's default";
  EXPECT_EQ(defaulted.status, 3567);
  EXPECT_EQ(opened(), 1);

  EXPECT_TRUE(av::ReleaseServiceBinding(false));
  EXPECT_EQ(closed(), 0) << "one user is left";
  EXPECT_EQ(GetInt(L"Answer").value, 42);
  EXPECT_TRUE(av::ReleaseServiceBinding(false));
  EXPECT_EQ(closed(), 1);
  EXPECT_FALSE(av::ReleaseServiceBinding(false)) << "a release at count 0";
  EXPECT_EQ(closed(), 0);

  // Bound again from nothing: a new binding and a new context.
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(GetInt(L"Answer").value, 42);
  EXPECT_EQ(opened(), 1);
}

TEST_F(ServiceBinding, AServiceThatIsNotRunningFailsTheCallUntilItRuns) {
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(GetInt(L"Answer").result, av::k_call_failed);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(av::k_context_unavailable));
  EXPECT_EQ(GetInt(L"Answer").result, av::k_call_failed) << "tried again";
  ASSERT_TRUE(serve());
  EXPECT_EQ(SetInt(L"Answer", 5), 0);
  EXPECT_EQ(GetInt(L"Answer").value, 5);
  EXPECT_EQ(opened(), 1);
}

TEST_F(ServiceBinding, AStaleHandleAfterARestartIsReopenedOnceAndTheCallRepeated) {
  HANDLE service = serve();
  ASSERT_TRUE(service);
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(SetInt(L"Answer", 5), 0);
  ASSERT_TRUE(plx::testing::kill_hard(service));
  ASSERT_TRUE(serve());
  // The new service does not know the handle; the repeated call reaches its store, which kept the value.
  const int_read read = GetInt(L"Answer", 3);
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.value, 5);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(opened(), 2);
  EXPECT_EQ(SetInt(L"Answer", 6), 0);
  EXPECT_EQ(GetInt(L"Answer").value, 6);
  EXPECT_EQ(opened(), 0) << "the reopened handle serves on";
}

struct refusal_case {
  const wchar_t* how;
  bool as_bob;
  std::int32_t result;
  DWORD last_error;
  int opened;
};

TEST_F(ServiceBinding, WhatTheServiceRefusesEndsTheCallWithItsCode) {
  const refusal_case cases[] = {
      {L"no-context", false, av::k_no_context, static_cast<DWORD>(av::k_no_context), 0},
      // Refused again after its one reopening, rather than looping while the service refuses.
      {L"forget", false, av::k_call_failed, 6, 2},
      // A process of another account serving the name opens nothing.
      {L"", true, av::k_call_failed, static_cast<DWORD>(av::k_context_unavailable), 0},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.how << (c.as_bob ? " as Bob" : ""));
    HANDLE service = serve(c.how, c.as_bob);
    ASSERT_TRUE(service);
    ASSERT_TRUE(av::AcquireServiceBinding());
    EXPECT_EQ(GetInt(L"Answer").result, c.result);
    EXPECT_EQ(GetLastError(), c.last_error);
    EXPECT_EQ(opened(), c.opened);
    av::ReleaseServiceBinding(true);
    closed();
    ASSERT_TRUE(plx::testing::kill_hard(service));
  }
}

TEST_F(ServiceBinding, AProcessOfAnotherAccountThatTakesTheNameWhileTheServiceIsDownGetsNoCall) {
  HANDLE service = serve();
  ASSERT_TRUE(service);
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(SetInt(L"Answer", 5), 0);
  EXPECT_EQ(opened(), 1);
  ASSERT_TRUE(plx::testing::kill_hard(service));
  ASSERT_TRUE(serve(L"", true));
  EXPECT_EQ(SetInt(L"Answer", 6), av::k_call_failed);
  EXPECT_EQ(GetLastError(), 1825u);
  EXPECT_EQ(opened(), 0);
}

TEST_F(ServiceBinding, TextsComeBackOnlyWithAStoredOrDefaultStatus) {
  ASSERT_TRUE(serve());
  ASSERT_TRUE(av::AcquireServiceBinding());
  ASSERT_EQ(SetText(L"Name", L"stored"), 0);
  std::int32_t status = 0;
  struct text_case {
    const wchar_t* location;
    const wchar_t* key;
    std::int32_t status;
    const wchar_t* text;
  };
  const text_case cases[] = {
      {L"settings", L"Name", 0, L"stored"},
      {L"settings", L"LoggingLevelPlxLog", 3567, L"5"},  // the product's default
      {L"settings", L"Other", 3, L"mine"},                // a text that came with another status is not taken
      {L"registry://HKEY_LOCAL_MACHINE\\SOFTWARE", L"Name", 5, L"mine"},  // refused by the path rules
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.location << " " << c.key);
    std::wstring text = L"mine";
    std::int32_t read_status = 0;
    EXPECT_EQ(av::FetchStringWithDefault(k_store, c.location, L"Common", c.key, text, read_status), 0);
    EXPECT_EQ(read_status, c.status);
    EXPECT_EQ(text, c.text);
  }
  std::wstring untouched = L"mine";
  EXPECT_EQ(av::FetchStringWithDefault(k_store, L"settings", L"Common", nullptr, untouched, status),
            av::k_call_failed);
  EXPECT_EQ(GetLastError(), 1780u) << "a null key is refused before it is sent";
  EXPECT_EQ(status, static_cast<std::int32_t>(0x80004005));
  EXPECT_EQ(untouched, L"mine");
}

TEST_F(ServiceBinding, AStringIntoABufferIsNeverWrittenPastItsCount) {
  ASSERT_TRUE(serve());
  ASSERT_TRUE(av::AcquireServiceBinding());
  ASSERT_EQ(SetText(L"Name", L"ninechars"), 0);
  std::int32_t status = 0;
  struct buffer_case {
    std::int32_t count;
    std::int32_t result;
    const wchar_t* text;
  };
  const buffer_case cases[] = {{5, av::k_call_failed, L"abc"}, {9, 0, L"ninechars"}};
  for (const buffer_case& c : cases) {
    SCOPED_TRACE(c.count);
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);
    std::wcscpy(buffer, L"abc");
    EXPECT_EQ(av::CallWithContext([&](av::client::context handle) {
                return av::client::GetStringToBuffer(handle, k_store, L"settings", L"Common", L"Name", buffer, c.count,
                                                     &status);
              }),
              c.result);
    if (c.result != 0) {
      EXPECT_EQ(GetLastError(), 1783u);
    }
    EXPECT_STREQ(buffer, c.text);
    for (int i = c.count + 1; i < 16; ++i) EXPECT_EQ(buffer[i], L'#') << i;
  }
}

void MyTranslator(unsigned int, EXCEPTION_POINTERS*) {}

TEST_F(ServiceBinding, TheCallersTranslatorIsInPlaceAfterEveryCall) {
  const _se_translator_function before = _set_se_translator(&MyTranslator);
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(GetInt(L"Answer").result, av::k_call_failed) << "no service";
  EXPECT_EQ(_set_se_translator(&MyTranslator), &MyTranslator);
  ASSERT_TRUE(serve());
  EXPECT_EQ(GetInt(L"Answer").result, 0);
  EXPECT_EQ(_set_se_translator(before), &MyTranslator);
}

class ServiceBindingOnAFastClock : public ServiceBinding {
 protected:
  double scale() const override { return 10; }
};

TEST_F(ServiceBindingOnAFastClock, AServiceThatNeverAnswersFailsTheCallAtTheTimeOut) {
  ASSERT_TRUE(serve(L"hold"));
  ASSERT_TRUE(av::AcquireServiceBinding());
  EXPECT_EQ(GetInt(L"Answer").result, av::k_call_failed);
  EXPECT_EQ(GetLastError(), 1818u);
  EXPECT_EQ(opened(), 1);
}

}  // namespace

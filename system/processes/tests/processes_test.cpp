// Processes: the snapshot walk and detailed records, pseudo processes, parents and images, the descendants
// of a real process tree and its termination, and the owner of a process.
#include <algorithm>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/process_object.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/wide.h"
#include "system/processes/processes.h"
#include "system/processes/tests/process_fixture.h"

namespace plx::systools {
namespace {

using testing::k_peer;

class Processes : public testing::process_machine_test {};

bool contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(Processes, DetailedRecordsByExecutableName) {
  const PROCESS_INFORMATION peer = start_waiting();
  const auto all = EnumerateProcessesWithDetails(L"");
  EXPECT_EQ(all.size(), EnumerateProcesses().size());
  EXPECT_TRUE(contains(EnumerateProcesses(), GetCurrentProcessId()));

  const auto found = EnumerateProcessesWithDetails(L"PEER.EXE");
  ASSERT_EQ(found.size(), 1u);
  const plx_PROCESSENTRY32& r = found[0];
  EXPECT_EQ(r.process_id, peer.dwProcessId);
  EXPECT_EQ(r.parent_process_id, GetCurrentProcessId());
  EXPECT_EQ(r.executable_name, L"peer.exe");
  EXPECT_TRUE(r.image_path.starts_with(L"\\Device\\")) << plx::platform::to_utf8(r.image_path);
  EXPECT_TRUE(r.image_path.ends_with(L"\\Program Files\\Test\\peer.exe"));
  EXPECT_EQ(r.owner, L"\\\\DORAD-PC\\User");
  EXPECT_EQ(r.priority_class, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_NE(r.creation_time.dwHighDateTime, 0u);
  EXPECT_GT(r.memory_counters.WorkingSetSize, 0u);

  EXPECT_TRUE(EnumerateProcessesWithDetails(L"peer").empty()) << "a prefix is not the name";
  EXPECT_TRUE(EnumerateProcessesWithDetails(L"peer.exe.x").empty());
}

TEST_F(Processes, PseudoProcessesAreNamedNotOpened) {
  struct pseudo {
    DWORD pid;
    const wchar_t* name;
  };
  for (const pseudo& p : {pseudo{0, L"System Idle Process"}, pseudo{4, L"System"}}) {
    bool is_pseudo = false;
    EXPECT_EQ(GetProcessImageNtPath(p.pid, &is_pseudo), p.name);
    EXPECT_TRUE(is_pseudo);
    EXPECT_EQ(GetProcessImageName(p.pid), p.name);
    EXPECT_EQ(GetProcessImagePath(p.pid), p.name);
  }
}

TEST_F(Processes, ImagesAndParents) {
  const PROCESS_INFORMATION peer = start_waiting();
  bool is_pseudo = true;
  EXPECT_TRUE(GetProcessImageNtPath(peer.dwProcessId, &is_pseudo).ends_with(L"\\Program Files\\Test\\peer.exe"));
  EXPECT_FALSE(is_pseudo);
  EXPECT_EQ(GetProcessImageName(peer.dwProcessId), L"peer.exe");
  EXPECT_EQ(GetProcessImagePath(peer.dwProcessId), k_peer);

  process_handle handle = OpenProcessHandle(peer.dwProcessId, PROCESS_QUERY_LIMITED_INFORMATION);
  EXPECT_EQ(GetParentProcessId(handle.get()), GetCurrentProcessId());

  // A tree_peer started by a tree_peer has the same image; an other_peer started by one has not.
  const PROCESS_INFORMATION same = start_tree(1);
  const std::vector<DWORD> same_child = GetProcessDescendants(same.dwProcessId);
  ASSERT_EQ(same_child.size(), 1u);
  EXPECT_FALSE(IsParentImageDifferent(same_child[0]));
  const PROCESS_INFORMATION other = start_tree(1, testing::k_other_peer);
  const std::vector<DWORD> other_child = GetProcessDescendants(other.dwProcessId);
  ASSERT_EQ(other_child.size(), 1u);
  EXPECT_TRUE(IsParentImageDifferent(other_child[0]));

  try {
    GetProcessImageNtPath(0x7FFFFFF0);
    FAIL() << "no such process";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to open process 2147483632!");
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_PARAMETER));
  }
  try {
    OpenProcessHandle(0x7FFFFFF0, PROCESS_TERMINATE);
    FAIL() << "no such process";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to get handle for pid: 2147483632!");
  }
}

TEST_F(Processes, DescendantsOfAThreeLevelTreeAndItsTermination) {
  const PROCESS_INFORMATION root = start_tree(3);
  const std::vector<DWORD> descendants = GetProcessDescendants(root.dwProcessId);
  ASSERT_EQ(descendants.size(), 3u);
  // Pass by pass: child, grandchild, great-grandchild, each the parent of the next.
  DWORD parent = root.dwProcessId;
  for (DWORD pid : descendants) {
    process_handle h = OpenProcessHandle(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    EXPECT_EQ(GetParentProcessId(h.get()), parent);
    parent = pid;
  }
  EXPECT_TRUE(GetProcessDescendants(descendants.back()).empty());

  std::vector<process_handle> handles;
  for (DWORD pid : descendants) handles.push_back(OpenProcessHandle(pid, SYNCHRONIZE | PROCESS_QUERY_INFORMATION));
  TerminateProcessTree(root.dwProcessId, 0xC0DE0007);
  for (const process_handle& h : handles) {
    ASSERT_EQ(WaitForSingleObject(h.get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(h.get(), &code));
    EXPECT_EQ(code, 0xC0DE0007u);
  }
  ASSERT_EQ(WaitForSingleObject(root.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(root.hProcess, &code);
  EXPECT_EQ(code, 0xC0DE0007u);
}

TEST_F(Processes, AReusedParentIdAdoptsNoOlderProcess) {
  const PROCESS_INFORMATION older = start_waiting();
  const PROCESS_INFORMATION newer = start_waiting();
  {
    // The older process names the newer one's id as its parent, as when its real parent's id was reused.
    auto mapping = plx::platform::detail::kernel();
    plx::platform::detail::kernel_lock lock(*mapping);
    plx::platform::detail::find_process(lock.region(), static_cast<std::int32_t>(older.dwProcessId))->parent_pid =
        static_cast<std::int32_t>(newer.dwProcessId);
  }
  EXPECT_TRUE(GetProcessDescendants(newer.dwProcessId).empty());
  TerminateProcessTree(newer.dwProcessId, 9);
  EXPECT_EQ(WaitForSingleObject(older.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the older process survives";
}

TEST_F(Processes, NothingIsTerminatedWhenTheRootCannotBeOpened) {
  const PROCESS_INFORMATION peer = start_waiting();
  EXPECT_NO_THROW(TerminateProcessTree(0x7FFFFFF0, 1));
  EXPECT_EQ(WaitForSingleObject(peer.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(Processes, OwnersOfProcesses) {
  EXPECT_EQ(GetProcessOwner(GetCurrentProcessId()), L"\\\\DORAD-PC\\User");
  EXPECT_EQ(GetProcessOwner(0x7FFFFFF0), L"") << "an owner that cannot be found out is empty";
  process_handle token = OpenProcessTokenById(GetCurrentProcessId());
  const auto [name, domain] = GetTokenUserNameAndDomain(token.get());
  EXPECT_EQ(name, L"User");
  EXPECT_EQ(domain, L"DORAD-PC");
}

// A process of another user cannot be asked for its owner by a standard user: the record says nothing.
class ProcessesOfAStandardUser : public Processes {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.user_is_admin = false;
    p.elevated = false;
    return p;
  }
};

TEST_F(ProcessesOfAStandardUser, AnElevatedProcessHasNoOwnerForThem) {
  const PROCESS_INFORMATION peer = start_waiting();
  {
    auto mapping = plx::platform::detail::kernel();
    plx::platform::detail::kernel_lock lock(*mapping);
    auto* e = plx::platform::detail::find_process(lock.region(), static_cast<std::int32_t>(peer.dwProcessId));
    plx::platform::detail::token_identity local_system;
    local_system.kind = plx::platform::detail::token_kind::system;
    local_system.user = plx::platform::detail::make_sid(5, {18});
    plx::platform::detail::record_token(*e, local_system);
  }
  const auto found = EnumerateProcessesWithDetails(L"peer.exe");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].owner, L"");
  EXPECT_EQ(found[0].executable_name, L"peer.exe");
}

}  // namespace
}  // namespace plx::systools

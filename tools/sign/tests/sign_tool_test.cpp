// The sign tool as tests and repository builders run it: signing machine and host files in place with every
// kind, and its verify command's verdict, output and exit code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tools/sign/tests/run_tool.h"

namespace {

plx::tools_test::run_result run_sign(const std::string& arguments) {
  return plx::tools_test::run_tool("sign", arguments);
}

class SignTool : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ::setenv("DORAD_MACHINE_ROOT", machine().root().c_str(), 1);
  }
  void write(const std::string& name, const std::string& content) {
    std::ofstream(machine().host_c(name), std::ios::binary) << content;
  }
};

TEST_F(SignTool, EveryKindItWritesPassesItsCheck) {
  struct {
    const char* kind;
    const char* options;
    const char* flags;
    const char* printed;
  } cases[] = {{"0", "", "2", "kind 0 key 2 passed"},         {"1", "--key 1", "2", "kind 1 key 1 passed"},
               {"2", "", "3", "kind 2 key 0 passed"},         {"4", "", "2", "kind 4 key 5 passed"},
               {"5", "--key 17", "0x1004", "kind 5 key 17 passed"}, {"6", "--xml-comment", "2", "kind 6 key 19 passed"},
               {"7", "", "5", "kind 7 key 19 passed"},         {"5+1", "", "2", "kind 5 key 5 passed"},
               {"7+5+1", "", "1", "kind 7 key 19 passed"},     {"0+0", "--text-mode 0x40", "0x42", "kind 0 key 2 passed"}};
  for (const auto& c : cases) {
    write("file.ini", "[Section]\r\nKey=Value\r\n");
    const auto signed_run = run_sign(std::string("--kind ") + c.kind + " " + c.options + " 'C:\\file.ini'");
    ASSERT_EQ(signed_run.exit_code, 0) << signed_run.output;
    const auto verify = run_sign(std::string("verify 'C:\\file.ini' --flags ") + c.flags);
    EXPECT_EQ(verify.exit_code, 0) << c.kind << ": " << verify.output;
    EXPECT_EQ(verify.output, std::string(c.printed) + "\n");
  }
}

TEST_F(SignTool, ATamperedOrUnsignedFileFailsWithExitCodeOne) {
  write("file.bin", std::string(1000, 'x'));
  ASSERT_EQ(run_sign("--kind 5 'C:\\file.bin'").exit_code, 0);
  EXPECT_EQ(run_sign("verify 'C:\\file.bin'").exit_code, 0);
  {
    std::fstream f(machine().host_c("file.bin"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put('y');
  }
  const auto verify = run_sign("verify 'C:\\file.bin'");
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_EQ(verify.output, "kind 5 key 16 failed\n") << "the last key tried";
  write("plain.bin", "nothing signed");
  EXPECT_EQ(run_sign("verify 'C:\\plain.bin'").exit_code, 1);
}

TEST_F(SignTool, HostFilesAndBadArguments) {
  const auto host = machine().root() / "outside.bin";
  std::ofstream(host, std::ios::binary) << std::string(500, 'z');
  ASSERT_EQ(run_sign("--kind 7 '" + host.string() + "'").exit_code, 0);
  EXPECT_EQ(run_sign("verify '" + host.string() + "' --flags 5").output, "kind 7 key 19 passed\n");
  EXPECT_EQ(run_sign("--kind 3 '" + host.string() + "'").exit_code, 2) << "no kind 3";
  EXPECT_EQ(run_sign("--kind 5 --key 30 '" + host.string() + "'").exit_code, 2) << "no key 30";
  EXPECT_EQ(run_sign("").exit_code, 2);
}

TEST_F(SignTool, AHostFileOfFourGibibytesOrMoreIsRefusedNotCutShort) {
  // A signed head followed by a sparse tail: cutting the size to 32 bits would check the signed 500 bytes.
  const auto host = machine().root() / "big.bin";
  std::ofstream(host, std::ios::binary) << std::string(500, 'z');
  ASSERT_EQ(run_sign("--kind 7 '" + host.string() + "'").exit_code, 0);
  const auto head = std::filesystem::file_size(host);
  std::filesystem::resize_file(host, 0x100000000ull + head);
  const auto verify = run_sign("verify '" + host.string() + "' --flags 5");
  EXPECT_EQ(verify.exit_code, 2) << verify.output;
  EXPECT_NE(verify.output.find("too large to check"), std::string::npos) << verify.output;
}

TEST_F(SignTool, RegistryFootersOfEveryFormPassTheirKeySetAndATamperedOneFails) {
  struct {
    const char* options;
    const char* key_set;
  } cases[] = {{"--footer 2A", "10"}, {"--footer 2B --key 14", "10"}, {"--footer 3A --xml-comment", "10"},
               {"--footer 3B --key 21", "8"}};
  for (const auto& c : cases) {
    write("lumic.ini", "[dorad-av]\r\ninstalled=1\r\n");
    const auto signed_run = run_sign(std::string(c.options) + " 'C:\\lumic.ini'");
    ASSERT_EQ(signed_run.exit_code, 0) << c.options << ": " << signed_run.output;
    const auto verify = run_sign(std::string("verify-footer 'C:\\lumic.ini' --key-set ") + c.key_set);
    EXPECT_EQ(verify.exit_code, 0) << c.options << ": " << verify.output;
    EXPECT_EQ(verify.output, std::string("key set ") + c.key_set + " passed\n");
  }
  std::fstream file(machine().host_c("lumic.ini"), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(13);
  file.put('0');
  file.close();
  EXPECT_EQ(run_sign("verify-footer 'C:\\lumic.ini' --key-set 8").exit_code, 1);
  EXPECT_EQ(run_sign("--footer 4B 'C:\\lumic.ini'").exit_code, 2) << "no such form";
  EXPECT_EQ(run_sign("--footer 2B --kind 5 'C:\\lumic.ini'").exit_code, 2) << "a footer or a kind";
}

TEST_F(SignTool, AFooterForAKeySetPassesThatSetAndNotTheEnginesOthers) {
  struct {
    const char* set;
    const char* passes;
    const char* fails;
  } cases[] = {{"0", "0", "1"}, {"2", "2", "0"}, {"4", "4", "1"}, {"1", "1", "4"}};
  for (const auto& c : cases) {
    write("setup.exe", "program");
    const auto signed_run = run_sign(std::string("--footer 3B --key-set ") + c.set + " 'C:\\setup.exe'");
    ASSERT_EQ(signed_run.exit_code, 0) << c.set << ": " << signed_run.output;
    EXPECT_EQ(run_sign(std::string("verify-footer 'C:\\setup.exe' --key-set ") + c.passes).exit_code, 0) << c.set;
    EXPECT_EQ(run_sign(std::string("verify-footer 'C:\\setup.exe' --key-set ") + c.fails).exit_code, 1) << c.set;
  }
  EXPECT_EQ(run_sign("--footer 3B --key-set 1 --key 5 'C:\\setup.exe'").exit_code, 2) << "a key or a key set";
}

}  // namespace

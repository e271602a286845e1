// CUT_FTPClient against pyftpdlib on 127.0.0.1:21 (ftp_server.py, serving
// FTP_ROOT), in the test's own network namespace.
#include "TestEnv.h"

#include <zerth/CUT_FTPClient.h>
#include <zerth/CZerthUtility.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

class FtpServerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_ftp.Connect("127.0.0.1", "ann", "secret", ""), 0); }
  std::vector<std::string> Replies() const {
    std::vector<std::string> lines;
    for (int i = 0; *m_ftp.GetMultiLineResponse(i); ++i) lines.emplace_back(m_ftp.GetMultiLineResponse(i));
    return lines;
  }

  const fs::path m_root = std::getenv("FTP_ROOT");
  testenv::TempDir m_local;
  CUT_FTPClient m_ftp;
};

}  // namespace

TEST(FtpLoginTest, ResultsForEachAnswerAndAccountOnlyAfter300) {
  const struct {
    const char *host, *user, *password, *account;
    int result;
  } cases[] = {
      {"127.0.0.1", "ann", "secret", nullptr, 0},   {"127.0.0.1", "ann", "wrong", "", 8},
      {"127.0.0.1", "acct", "secret", "dept", 0},   {"127.0.0.1", "acct", "secret", "other", 10},
      {"127.0.0.1", "need332", "secret", "x", 0},   {"127.0.0.1", "ann\r\nPASS secret", "secret", "", 6},
      {"no-such-host.invalid", "ann", "secret", "", 1}, {"127.0.0.3", "ann", "secret", "", 2},
  };
  for (const auto& c : cases) {
    CUT_FTPClient ftp;
    EXPECT_EQ(ftp.Connect(c.host, c.user, c.password, c.account), c.result) << c.user << " " << c.password;
    if (std::string(c.user) == "need332") {
      EXPECT_STREQ(ftp.GetMultiLineResponse(5), "332 Need account for login.");
    }
  }
}

TEST_F(FtpServerTest, MultiLineReplyReplacesTheListAndSingleLinesAreAppended) {
  const std::vector<std::string> login = {"220-Tarvo test server.", "220-The greeting goes on,", " 220 and on,",
                                          "220 ready.", "331 Username ok, send password.", "230 Login successful.",
                                          "200 Type set to: ASCII.", "200 Transfer mode set to: S",
                                          "200 File transfer structure set to: F."};
  EXPECT_EQ(Replies(), login);
  ASSERT_EQ(m_ftp.GetHelp(nullptr), 0);
  const auto help = Replies();
  EXPECT_EQ(help.front(), "214-The following commands are recognized:");
  EXPECT_EQ(help.back(), "214 Help command successful.");
  EXPECT_STREQ(m_ftp.GetLastResponse(), "214 Help command successful.");
  EXPECT_STREQ(m_ftp.GetLastResonse(), m_ftp.GetLastResponse());
  char line[8];
  EXPECT_EQ(m_ftp.GetMultiLineResponse(0, line, sizeof line), 0);
  EXPECT_STREQ(line, "214-The");
  EXPECT_EQ(m_ftp.GetMultiLineResponse(static_cast<int>(help.size()), line, sizeof line), 1);
}

TEST_F(FtpServerTest, BinaryFilesMoveByteForByteInActiveAndPassiveMode) {
  const std::string bytes = Pattern(300000);
  const std::string up = (m_local.path() / "up.bin").string(), down = (m_local.path() / "down.bin").string();
  testenv::WriteFile(up, bytes);
  ASSERT_EQ(m_ftp.SetTransferType(1), 0);
  for (int passive : {0, 1}) {
    m_ftp.SetFireWallMode(passive);
    const std::string remote = "file" + std::to_string(passive) + ".bin";
    EXPECT_EQ(m_ftp.SendFile(up.c_str(), remote.c_str()), 0) << passive;
    EXPECT_EQ(testenv::ReadFile(m_root / remote), bytes) << passive;
    EXPECT_EQ(m_ftp.ReceiveFile(remote.c_str(), down.c_str()), 0) << passive;
    EXPECT_EQ(testenv::ReadFile(down), bytes) << passive;
    // Bytes that did not all move are not a success, whatever the server says.
    EXPECT_EQ(m_ftp.ReceiveFile(remote.c_str(), (m_local.str() + "/no/such/dir").c_str()), 5) << passive;
    EXPECT_EQ(m_ftp.SendFile((m_local.str() + "/missing").c_str(), "never.bin"), 5) << passive;
    m_ftp.SetSendCallBackFunction([](long) { return 0; });  // cancels after the first block
    EXPECT_EQ(m_ftp.SendFile(up.c_str(), "cut.bin"), 5) << passive << ": the server stored a part with 226";
    m_ftp.SetSendCallBackFunction(nullptr);
    EXPECT_FALSE(fs::exists(m_root / "never.bin"));
    EXPECT_EQ(m_ftp.ReceiveFile("missing.bin", down.c_str()), 3) << passive;
  }
}

TEST_F(FtpServerTest, ListingOfTheRealServerInActiveAndPassiveMode) {
  const fs::path dir = m_root / "listed";
  testenv::WriteFile(dir / "alpha.txt", std::string(1234, 'a'));
  testenv::WriteFile(dir / "recent.bin", "r");
  fs::create_directory(dir / "beta");
  const utimbuf old{946123200, 946123200};  // 1999-12-25 12:00 UTC
  ASSERT_EQ(::utime((dir / "alpha.txt").c_str(), &old), 0);
  const std::time_t recent = std::time(nullptr) - 86400;
  const utimbuf yesterday{recent, recent};
  ASSERT_EQ(::utime((dir / "recent.bin").c_str(), &yesterday), 0);
  ASSERT_EQ(m_ftp.ChDir("listed"), 0);
  const std::tm gmt = *std::gmtime(&recent);
  const std::time_t now = std::time(nullptr);
  const int year = std::localtime(&now)->tm_year + 1900;

  for (int passive : {0, 1}) {
    m_ftp.SetFireWallMode(passive);
    ASSERT_EQ(m_ftp.GetDirInfo(), 0) << passive;
    ASSERT_EQ(m_ftp.GetDirInfoCount(), 3);
    CUT_DIRINFOTag e[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_ftp.GetDirEntry(i, &e[i]), 0);
    EXPECT_EQ(m_ftp.GetDirEntry(3, &e[0]), 1);
    EXPECT_STREQ(e[0].fileName, "alpha.txt");
    EXPECT_EQ(std::vector<long>({e[0].fileSize, e[0].isDir, e[0].day, e[0].month, e[0].year, e[0].hour}),
              std::vector<long>({1234, 0, 25, 12, 1999, 0}));
    EXPECT_STREQ(e[1].fileName, "beta");
    EXPECT_EQ(e[1].isDir, 1);
    EXPECT_STREQ(e[2].fileName, "recent.bin");
    EXPECT_EQ(std::vector<int>({e[2].day, e[2].month, e[2].year, e[2].hour, e[2].minute}),
              std::vector<int>({gmt.tm_mday, gmt.tm_mon + 1, year, gmt.tm_hour, gmt.tm_min}));
    char name[5];
    EXPECT_EQ(m_ftp.GetDirEntry(0, name, sizeof name), 0);
    EXPECT_STREQ(name, "alph");
  }
}

TEST_F(FtpServerTest, DirectoryAndFileCommandsWithTheirResultCodes) {
  testenv::WriteFile(m_root / "a.txt", "a");
  char dir[64] = "unchanged";
  const std::string longName(260, 'n');
  const struct {
    int result, expected;
  } steps[] = {
      {m_ftp.MkDir("d"), 0},          {m_ftp.MkDir("d"), 2},          {m_ftp.ChDir("d"), 0},
      {m_ftp.GetCurDir(dir, sizeof dir), 0}, {m_ftp.CdUp(), 0},      {m_ftp.ChDir("nope"), 2},
      {m_ftp.RenameFile("a.txt", "b.txt"), 0}, {m_ftp.RenameFile("a.txt", "c.txt"), 2},
      {m_ftp.DeleteFileA("b.txt"), 0}, {m_ftp.DeleteFileA("b.txt"), 2}, {m_ftp.RmDir("d"), 0},
      {m_ftp.RmDir("d"), 2},          {m_ftp.NoOp(), 0},
      {m_ftp.SetTransferType(2), 1},  {m_ftp.SetTransferMode(3), 1},  {m_ftp.SetTransferStructure(3), 1},
      {m_ftp.SetTransferType(1), 0},  {m_ftp.SetTransferMode(1), 3},  {m_ftp.SetTransferStructure(1), 3},
      // Names that would add a command of their own or be cut are never sent.
      {m_ftp.MkDir("x\r\nMKD y"), 2}, {m_ftp.MkDir(longName.c_str()), 2},
      {m_ftp.ReceiveFile("a\nDELE keep", "k"), 3},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(steps[i].result, steps[i].expected) << "step " << i;
  EXPECT_STREQ(dir, "/d");
  EXPECT_EQ(std::vector<bool>({fs::exists(m_root / "x"), fs::exists(m_root / "y"), fs::exists(m_root / longName.substr(0, 200))}),
            std::vector<bool>({false, false, false}));
  EXPECT_EQ(m_ftp.GetCurDir(dir, 2), 0);
  EXPECT_STREQ(dir, "/");
}

TEST_F(FtpServerTest, VerboseModeShowsEachOperationBeforeItRuns) {
  testenv::TempDir config;
  testenv::ScopedEnv home("XDG_CONFIG_HOME", config.str());
  const std::string file = (m_local.path() / "v.txt").string();
  testenv::WriteFile(file, "v");
  CZerthUtility::SetVerboseFlag(1);
  testing::internal::CaptureStderr();
  m_ftp.Connect("127.0.0.1", "ann", "secret", "");
  m_ftp.SendFile(file.c_str(), "v.txt");
  m_ftp.ReceiveFile("v.txt", file.c_str());
  m_ftp.ChDir("/pub");
  m_ftp.CdUp();
  m_ftp.NoOp();
  const std::string shown = testing::internal::GetCapturedStderr();
  CZerthUtility::SetVerboseFlag(0);
  const std::string trace = "Network Verbose Mode\nAction: ";
  EXPECT_EQ(shown, trace + "Connect to FTP server\nDetails: ftp://ann:secret@127.0.0.1\n" + trace +
                       "Send file to FTP server\nDetails: " + file + "\r\n=>\r\nv.txt\n" + trace +
                       "Receive file from FTP server\nDetails: v.txt\r\n=>\r\n" + file + "\n" + trace +
                       "Change directory on FTP server\nDetails: /pub\n" + trace +
                       "Go up one directory on FTP server\nDetails: \n");
}

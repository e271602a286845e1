// CUT_FTPClient against pyftpdlib on 127.0.0.1:21 (ftp_server.py, serving
// FTP_ROOT), in the test's own network namespace.
#include "TestEnv.h"

#include <zerth/CUT_FTPClient.h>
#include <zerth/CZerthUtility.h>

#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FtpServerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_ftp.Connect("127.0.0.1", "ann", "secret", ""), 0); }
  std::vector<std::string> Replies() const {
    std::vector<std::string> lines;
    for (int i = 0; *m_ftp.GetMultiLineResponse(i); ++i) lines.emplace_back(m_ftp.GetMultiLineResponse(i));
    return lines;
  }
  std::string Local(const char* name) const { return (m_local.path() / name).string(); }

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
      {"127.0.0.1", "ann", "secret", nullptr, 0},  {"127.0.0.1", "ann", "wrong", "", 8},
      {"127.0.0.1", "acct", "secret", "dept", 0},  {"127.0.0.1", "acct", "secret", "other", 10},
      {"127.0.0.1", "need332", "secret", "x", 0},  {"127.0.0.1", "ann\r\nPASS secret", "secret", "", 6},
      {"no-such-host.invalid", "ann", "", "", 1}, {"127.0.0.3", "ann", "secret", "", 2},
  };
  for (const auto& c : cases) {
    CUT_FTPClient ftp;
    EXPECT_EQ(ftp.Connect(c.host, c.user, c.password, c.account), c.result) << c.user << " " << c.password;
    if (c.account && *c.account == 'x') {
      EXPECT_STREQ(ftp.GetMultiLineResponse(5), "332 Need account for login.");
    }
  }
}

TEST_F(FtpServerTest, MultiLineReplyReplacesTheListAndSingleLinesAreAppended) {
  EXPECT_EQ(Replies(), std::vector<std::string>({"220-Tarvo test server.", "220-The greeting goes on,", " 220 and on,",
                                                 "220 ready.", "331 Username ok, send password.",
                                                 "230 Login successful.", "200 Type set to: ASCII.",
                                                 "200 Transfer mode set to: S", "200 File transfer structure set to: F."}));
  ASSERT_EQ(m_ftp.GetHelp(nullptr), 0);
  const auto help = Replies();
  EXPECT_EQ(help.front(), "214-The following commands are recognized:");
  EXPECT_EQ(help.back(), "214 Help command successful.");
  EXPECT_STREQ(m_ftp.GetLastResonse(), "214 Help command successful.");
  char line[8];
  EXPECT_EQ(m_ftp.GetMultiLineResponse(0, line, sizeof line), 0);
  EXPECT_STREQ(line, "214-The");
  EXPECT_EQ(m_ftp.GetMultiLineResponse(static_cast<int>(help.size()), line, sizeof line), 1);
}

TEST_F(FtpServerTest, BinaryFilesMoveByteForByteInActiveAndPassiveMode) {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 256);
  testenv::WriteFile(Local("up"), bytes);
  ASSERT_EQ(m_ftp.SetTransferType(1), 0);
  for (int passive : {0, 1}) {
    m_ftp.SetFireWallMode(passive);
    const std::string remote = "file" + std::to_string(passive);
    EXPECT_EQ(m_ftp.SendFile(Local("up").c_str(), remote.c_str()), 0) << passive;
    EXPECT_EQ(testenv::ReadFile(m_root / remote), bytes) << passive;
    EXPECT_EQ(m_ftp.ReceiveFile(remote.c_str(), Local("down").c_str()), 0) << passive;
    EXPECT_EQ(testenv::ReadFile(Local("down")), bytes) << passive;
    // Bytes that did not all move are no success, whatever the server says.
    EXPECT_EQ(m_ftp.ReceiveFile(remote.c_str(), Local("no/dir").c_str()), 5) << passive;
    EXPECT_EQ(m_ftp.SendFile(Local("missing").c_str(), "never"), 5) << passive;
    EXPECT_FALSE(fs::exists(m_root / "never"));
    m_ftp.SetSendCallBackFunction([](long) { return 0; });  // cancels after the first block
    EXPECT_EQ(m_ftp.SendFile(Local("up").c_str(), "cut"), 5) << passive << ": the server stored a part with 226";
    m_ftp.SetSendCallBackFunction(nullptr);
    m_ftp.SetRecvCallBackFunction([](long) { return 0; });
    EXPECT_EQ(m_ftp.ReceiveFile(remote.c_str(), Local("up").c_str()), 5) << passive;
    EXPECT_EQ(testenv::ReadFile(Local("up")), bytes) << passive << ": the local file was kept";
    m_ftp.SetRecvCallBackFunction(nullptr);
    EXPECT_EQ(m_ftp.ReceiveFile("missing", Local("down").c_str()), 3) << passive;
  }
}

TEST_F(FtpServerTest, ListingOfTheRealServerInActiveAndPassiveMode) {
  testenv::WriteFile(m_root / "d/alpha.txt", std::string(1234, 'a'));
  testenv::WriteFile(m_root / "d/recent", "r");
  fs::create_directory(m_root / "d/beta");
  const std::time_t recent = std::time(nullptr) - 86400, now = std::time(nullptr);
  const utimbuf old{946123200, 946123200}, yesterday{recent, recent};  // 1999-12-25 12:00 UTC
  ASSERT_EQ(::utime((m_root / "d/alpha.txt").c_str(), &old) + ::utime((m_root / "d/recent").c_str(), &yesterday), 0);
  const std::tm gmt = *std::gmtime(&recent);
  ASSERT_EQ(m_ftp.ChDir("d"), 0);
  for (int passive : {0, 1}) {
    m_ftp.SetFireWallMode(passive);
    ASSERT_EQ(m_ftp.GetDirInfo(), 0) << passive;
    ASSERT_EQ(m_ftp.GetDirInfoCount(), 3);
    CUT_DIRINFOTag e[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_ftp.GetDirEntry(i, &e[i]), 0);
    EXPECT_EQ(m_ftp.GetDirEntry(3, &e[0]), 1);
    EXPECT_EQ(std::vector<std::string>({e[0].fileName, e[1].fileName, e[2].fileName}),
              std::vector<std::string>({"alpha.txt", "beta", "recent"}));
    EXPECT_EQ(std::vector<long>({e[0].fileSize, e[0].isDir, e[0].day, e[0].month, e[0].year, e[0].hour, e[1].isDir}),
              std::vector<long>({1234, 0, 25, 12, 1999, 0, 1}));
    EXPECT_EQ(std::vector<int>({e[2].day, e[2].month, e[2].year, e[2].hour, e[2].minute}),
              std::vector<int>({gmt.tm_mday, gmt.tm_mon + 1, std::localtime(&now)->tm_year + 1900, gmt.tm_hour,
                                gmt.tm_min}));
    char name[5];
    EXPECT_EQ(m_ftp.GetDirEntry(0, name, sizeof name), 0);
    EXPECT_STREQ(name, "alph");
  }
}

TEST_F(FtpServerTest, DirectoryAndFileCommandsWithTheirResultCodes) {
  testenv::WriteFile(m_root / "a.txt", "a");
  char dir[64] = "unchanged";
  const std::string longName(260, 'n');
  const int steps[][2] = {
      {m_ftp.MkDir("m"), 0}, {m_ftp.MkDir("m"), 2}, {m_ftp.ChDir("m"), 0}, {m_ftp.GetCurDir(dir, sizeof dir), 0},
      {m_ftp.CdUp(), 0}, {m_ftp.ChDir("nope"), 2}, {m_ftp.RenameFile("a.txt", "b.txt"), 0},
      {m_ftp.RenameFile("a.txt", "c.txt"), 2}, {m_ftp.DeleteFileA("b.txt"), 0}, {m_ftp.DeleteFileA("b.txt"), 2},
      {m_ftp.RmDir("m"), 0}, {m_ftp.RmDir("m"), 2}, {m_ftp.NoOp(), 0}, {m_ftp.SetTransferType(2), 1},
      {m_ftp.SetTransferMode(3), 1}, {m_ftp.SetTransferStructure(3), 1}, {m_ftp.SetTransferType(1), 0},
      {m_ftp.SetTransferMode(1), 3}, {m_ftp.SetTransferStructure(1), 3},
      // Names that would add a command of their own or be cut are never sent.
      {m_ftp.MkDir("x\r\nMKD y"), 2}, {m_ftp.MkDir(longName.c_str()), 2}, {m_ftp.ReceiveFile("a\nDELE keep", "k"), 3},
  };
  for (const auto& step : steps) EXPECT_EQ(step[0], step[1]) << "step " << &step - steps;
  EXPECT_STREQ(dir, "/m");
  EXPECT_FALSE(fs::exists(m_root / "x") || fs::exists(m_root / "y") || fs::exists(m_root / longName.substr(0, 200)));
  EXPECT_EQ(m_ftp.GetCurDir(dir, 2), 0);
  EXPECT_STREQ(dir, "/");
}

TEST_F(FtpServerTest, VerboseModeShowsEachOperationBeforeItRuns) {
  testenv::TempDir config;
  testenv::ScopedEnv home("XDG_CONFIG_HOME", config.str());
  const std::string file = Local("v.txt"), trace = "Network Verbose Mode\nAction: ";
  testenv::WriteFile(file, "v");
  CZerthUtility::SetVerboseFlag(1);
  testing::internal::CaptureStderr();
  m_ftp.Connect("127.0.0.1", "ann", "secret", "");
  m_ftp.SendFile(file.c_str(), "v.txt");
  m_ftp.ReceiveFile("v.txt", file.c_str());
  m_ftp.ChDir("/pub");
  m_ftp.CdUp();
  m_ftp.NoOp();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            trace + "Connect to FTP server\nDetails: ftp://ann:secret@127.0.0.1\n" + trace +
                "Send file to FTP server\nDetails: " + file + "\r\n=>\r\nv.txt\n" + trace +
                "Receive file from FTP server\nDetails: v.txt\r\n=>\r\n" + file + "\n" + trace +
                "Change directory on FTP server\nDetails: /pub\n" + trace + "Go up one directory on FTP server\nDetails: \n");
}

// CUT_FTPClient in the test's own network namespace against pyftpdlib on
// 127.0.0.1:21 (ftp_server.py, serving FTP_ROOT) and misbehaving_ftp.py on
// 127.0.0.2:21; the active data port rule; the listing parsers.
#include "TestEnv.h"

#include <zerth/CUT_FTPClient.h>
#include <zerth/CZerthUtility.h>
#include <zplatform/UniqueFd.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <utime.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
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

// The listing parsers through the client's own entry points (the line in
// m_szBuf): DOS lines of Windows servers, UNIX lines of "ls -l".
// Entry: name, size, day, month, year, hour, minute, isDir.
using Entry = std::tuple<std::string, long, int, int, int, int, int, int>;
struct ListingLine : CUT_FTPClient {
  Entry Parse(const char* line, bool dos) {
    std::strncpy(m_szBuf, line, sizeof m_szBuf - 1);
    CUT_DIRINFOTag e;
    std::memset(&e, 0x5A, sizeof e);  // every field must be set, also when the line lacks it
    dos ? GetInfoInDOSFormat(&e) : GetInfoInUNIXFormat(&e);
    return {e.fileName, e.fileSize, e.day, e.month, e.year, e.hour, e.minute, e.isDir};
  }
};

struct Misbehaving : CUT_FTPClient {
  explicit Misbehaving(const std::string& user, int passive = 0) {
    EXPECT_EQ(Connect("127.0.0.2", user.c_str(), "x", ""), 0);
    SetFireWallMode(passive);
  }
};

}  // namespace

TEST(FtpLoginTest, ResultsForEachAnswerAndAccountOnlyAfter300) {
  const struct { const char *host, *user, *password, *account; int result; } cases[] = {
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
  const std::string file = Local("v.txt");
  testenv::WriteFile(file, "v");
  CZerthUtility::SetVerboseFlag(1);
  testing::internal::CaptureStderr();
  m_ftp.Connect("127.0.0.1", "ann", "secret", "");
  m_ftp.SendFile(file.c_str(), "v.txt"), m_ftp.ReceiveFile("v.txt", file.c_str());
  m_ftp.ChDir("/pub"), m_ftp.CdUp(), m_ftp.NoOp();
  std::string expected;
  for (const auto& [action, details] : std::vector<std::pair<std::string, std::string>>{
           {"Connect to FTP server", "ftp://ann:secret@127.0.0.1"}, {"Send file to FTP server", file + "\r\n=>\r\nv.txt"},
           {"Receive file from FTP server", "v.txt\r\n=>\r\n" + file}, {"Change directory on FTP server", "/pub"},
           {"Go up one directory on FTP server", ""}})
    expected += "Network Verbose Mode\nAction: " + action + "\nDetails: " + details + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST(FtpFaultTest, ALongReplyLineIsCutAndTheNextReplyStillReadsRight) {
  Misbehaving ftp("longline");
  EXPECT_EQ(ftp.NoOp(), 0);
  EXPECT_EQ(std::string(ftp.GetLastResponse()), "200 " + std::string(251, 'x')) << "cut to the 255-byte line buffer";
  EXPECT_EQ(ftp.NoOp(), 0);
  EXPECT_STREQ(ftp.GetLastResponse(), "200 OK.");
}

TEST(FtpFaultTest, EndlessReplyLinesAndRepliesEndTheConnectionNotTheMemory) {
  for (const char* user : {"endless", "endless-ml"}) {
    Misbehaving ftp(user);
    EXPECT_EQ(ftp.NoOp(), 1) << user;
    EXPECT_EQ(ftp.NoOp(), 1) << user << ": the control connection is closed";
  }
}

TEST(FtpFaultTest, BadPasvRepliesFailWithTheirCodes) {
  const std::pair<const char*, int> cases[] = {
      {"Entering Passive Mode 127,0,0,1,4,1", 3}, {"(127,0,0,1,4)", 3}, {"(127,0,0,1,4,", 3},
      {"(127,0,0,1,0,0)", 5}, {"(127,0,0,1,4,256)", 5}, {"(127,0,0,1,x,1)", 5}, {"(127,0,0,256,4,1)", 4},
      {"(255,255,255,255,4,1)", 4}, {"(127,0,0,1,0,1) ok", 6},
  };
  for (const auto& [reply, result] : cases) {
    Misbehaving ftp(std::string("pasv:") + reply, 1);
    EXPECT_EQ(ftp.GetDirInfo(), result) << reply;
    EXPECT_EQ(ftp.NoOp(), 0) << reply << ": still in step";
  }
}

TEST(FtpFaultTest, ListingsBeyondTheBoundsAreCutAndFailThoughTheServerSaysDone) {
  for (const auto& [user, count] : {std::pair{"list-many", CUT_FTPClient::kMaxDirEntries}, {"list-longline", 0ul}}) {
    Misbehaving ftp(user, 1);
    EXPECT_EQ(ftp.GetDirInfo(), 4) << user;
    EXPECT_EQ(ftp.GetDirInfoCount(), static_cast<int>(count)) << user;
  }
}

TEST_F(FtpServerTest, ActiveModeTriesOneHundredAndTwentyEightDataPorts) {
  std::vector<zplatform::UniqueFd> taken;  // listening sockets on ports 20000 to 20127
  for (int port = 20000; port < 20128; ++port) {
    taken.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address{AF_INET, htons(static_cast<std::uint16_t>(port)), {}, {}};
    ASSERT_EQ(::bind(taken.back().get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken.back().get(), 1), 0);
  }
  m_ftp.SetDataPort(20000);
  EXPECT_EQ(m_ftp.GetDirInfo(), 1);
  taken.back().close();
  m_ftp.SetDataPort(20000);
  EXPECT_EQ(m_ftp.GetDirInfo(), 0) << "the 128th port is free";
}

TEST(FtpListingTest, DosAndUnixLinesWithTheirYearRulesAndDefaults) {
  const std::time_t now = std::time(nullptr);
  const int year = std::localtime(&now)->tm_year + 1900;
  const struct { bool dos; const char* line; Entry entry; } cases[] = {
      {true, "12-25-99  10:30AM       <DIR>          Windows", {"Windows", 0, 25, 12, 1999, 10, 30, 1}},
      {true, "01-02-69  09:05PM              1234567 setup.exe", {"setup.exe", 1234567, 2, 1, 2069, 9, 5, 0}},
      {true, "01-02-70  11:59AM                   17 read me.txt", {"read", 17, 2, 1, 1970, 11, 59, 0}},
      {true, "07-04-2023  01:15PM      <dir> Four digit year", {"Four", 0, 4, 7, 2023, 1, 15, 1}},
      {true, "3-9-24 9:15PM 5 short.txt", {"short.txt", 5, 9, 3, 1900, 9, 15, 0}},
      {true, "5", {"", 0, 1, 5, 1900, 12, 0, 0}},
      {true, "01-01-00 10:00AM 99999999999999999999999 huge", {"huge", LONG_MAX, 1, 1, 2000, 10, 0, 0}},
      {false, "-rw-r--r--   1 ann  ann  4096 Dec 25 10:30 notes.txt", {"notes.txt", 4096, 25, 12, year, 10, 30, 0}},
      {false, "drwxr-xr-x   2 ann  ann  4096 dec 25  1999 old dir", {"old", 4096, 25, 12, 1999, 0, 0, 1}},
      {false, "Drwx------ 1 a b 0 Foo 07 07:05 x", {"x", 0, 7, 1, year, 7, 5, 1}},
      {false, "lrwxrwxrwx 1 a b 3 Mar 01 2020 link -> target", {"link", 3, 1, 3, 2020, 0, 0, 0}},
      {false, "-rw-r--r-- 1 a b 12 Jun", {"", 12, 1, 6, 1900, 0, 0, 0}},
  };
  ListingLine parser;
  for (const auto& c : cases) EXPECT_EQ(parser.Parse(c.line, c.dos), c.entry) << c.line;
}

// CVerboseDlg on the offscreen platform: its controls, "&Copy", "&Open" and
// the ways to close it.
#include "CVerboseDlg.h"
#include "GuiApp.h"

#include <zplatform/DialogUnits.h>
#include <zplatform/UiServices.h>

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zplatform::DluRect;

namespace {

class CVerboseDlgTest : public ::testing::Test {
protected:
  CVerboseDlgTest() {
    m_hooks.shellOpen = [this](const std::string& target) {
      m_opened.push_back(target);
      return true;
    };
    zplatform::SetUiHooks(&m_hooks);
  }
  ~CVerboseDlgTest() override { zplatform::SetUiHooks(nullptr); }

  // The dialog shown (not modal), filled as the trace fills it.
  void Show(const std::string& action, const std::string& details, int enableOpen) {
    m_dlg.SetAction(action);
    m_dlg.SetDetails(details);
    m_dlg.SetOpenEnabled(enableOpen);
    m_dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
  }

  template <typename T>
  T* Control(int id) {
    return m_dlg.findChild<T*>(QString::number(id));
  }

  GuiApp m_app;
  zplatform::UiHooks m_hooks;
  CVerboseDlg m_dlg;
  std::vector<std::string> m_opened;
};

}  // namespace

TEST_F(CVerboseDlgTest, ControlsSitAtTheirTemplatePositions) {
  EXPECT_EQ(m_dlg.windowTitle(), "Network Verbose Mode");
  EXPECT_EQ(m_dlg.size(), DluRect(0, 0, 236, 71).size());

  // Two controls prove the dialog-unit conversion.
  EXPECT_EQ(Control<QWidget>(CVerboseDlg::IDC_DETAILS)->geometry(), DluRect(7, 31, 162, 33));
  EXPECT_EQ(Control<QWidget>(CVerboseDlg::IDC_OPEN)->geometry(), DluRect(179, 50, 50, 14));

  QStringList labels;
  for (const QLabel* label : m_dlg.findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"Action:", "", "Details:"}));
  EXPECT_EQ(Control<QPushButton>(IDOK)->text(), "OK");
  EXPECT_EQ(Control<QPushButton>(CVerboseDlg::IDC_COPY)->text(), "&Copy");
  EXPECT_EQ(Control<QPushButton>(CVerboseDlg::IDC_OPEN)->text(), "&Open");
  EXPECT_TRUE(Control<QPlainTextEdit>(CVerboseDlg::IDC_DETAILS)->isReadOnly());
  EXPECT_EQ(Control<QLabel>(CVerboseDlg::IDC_ACTION)->textFormat(), Qt::PlainText);  // no markup from servers
}

TEST_F(CVerboseDlgTest, CopyPutsExactlyTheDetailsOnTheClipboardAndLeavesNothingSelected) {
  const std::string details = "/pub/r\xC3\xA9sum\xC3\xA9.txt\r\n=>\r\n/home/ann/r\xC3\xA9sum\xC3\xA9.txt";
  Show("Receive file from FTP server", details, 0);
  auto* edit = Control<QPlainTextEdit>(CVerboseDlg::IDC_DETAILS);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");

  // The edit must not repaint while its text is selected for the copy.
  std::vector<bool> updatesWhileCopying;
  QObject::connect(clipboard, &QClipboard::dataChanged,
                   [&] { updatesWhileCopying.push_back(edit->updatesEnabled()); });
  QTest::mouseClick(Control<QPushButton>(CVerboseDlg::IDC_COPY), Qt::LeftButton);

  EXPECT_EQ(clipboard->text().toStdString(), details);
  EXPECT_EQ(updatesWhileCopying, std::vector<bool>{false});
  EXPECT_TRUE(edit->updatesEnabled());
  EXPECT_FALSE(edit->textCursor().hasSelection());
  EXPECT_TRUE(m_dlg.isVisible());
}

TEST_F(CVerboseDlgTest, OpenHandsTheDetailsToTheShellOnlyWhenEnabled) {
  const std::string url = "ftp://ann:secret@ftp.example.org";
  Show("Connect to FTP server", url, 1);
  QTest::mouseClick(Control<QPushButton>(CVerboseDlg::IDC_OPEN), Qt::LeftButton);
  EXPECT_EQ(m_opened, std::vector<std::string>{url});
  EXPECT_TRUE(m_dlg.isVisible());

  m_dlg.SetOpenEnabled(0);
  EXPECT_FALSE(Control<QPushButton>(CVerboseDlg::IDC_OPEN)->isEnabled());
}

TEST_F(CVerboseDlgTest, EnterAndEscapeClose) {
  struct Closing {
    const char* how;
    std::function<void(CVerboseDlg&)> act;
  };
  const Closing ways[] = {
      {"Enter", [](CVerboseDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Return); }},
      {"Escape", [](CVerboseDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
  };
  for (const Closing& way : ways) {
    Show("HTTP get request", "http://www.example.org/", 1);
    way.act(m_dlg);
    EXPECT_FALSE(m_dlg.isVisible()) << way.how;
  }
  EXPECT_TRUE(m_opened.empty());
}

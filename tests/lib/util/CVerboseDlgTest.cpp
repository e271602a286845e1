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

  std::vector<std::string> m_opened;

private:
  GuiApp m_app;
  zplatform::UiHooks m_hooks;

protected:
  CVerboseDlg m_dlg;
};

QStringList LabelTexts(const QWidget& dlg) {
  QStringList texts;
  for (const QLabel* label : dlg.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

}  // namespace

TEST_F(CVerboseDlgTest, ControlsSitAtTheirTemplatePositions) {
  EXPECT_EQ(m_dlg.windowTitle(), "Network Verbose Mode");
  EXPECT_EQ(m_dlg.size(), DluRect(0, 0, 236, 71).size());

  struct Placed {
    int id;
    QRect rect;
  };
  const Placed controls[] = {
      {IDOK, DluRect(179, 7, 50, 14)},          {CVerboseDlg::IDC_ACTION, DluRect(35, 7, 133, 8)},
      {CVerboseDlg::IDC_DETAILS, DluRect(7, 31, 162, 33)}, {CVerboseDlg::IDC_COPY, DluRect(179, 31, 50, 14)},
      {CVerboseDlg::IDC_OPEN, DluRect(179, 50, 50, 14)},
  };
  for (const Placed& c : controls) {
    const QWidget* widget = Control<QWidget>(c.id);
    ASSERT_NE(widget, nullptr) << c.id;
    EXPECT_EQ(widget->geometry(), c.rect) << c.id;
  }

  EXPECT_EQ(LabelTexts(m_dlg), (QStringList{"Action:", "", "Details:"}));
  EXPECT_EQ(Control<QPushButton>(IDOK)->text(), "OK");
  EXPECT_TRUE(Control<QPushButton>(IDOK)->isDefault());
  EXPECT_EQ(Control<QPushButton>(CVerboseDlg::IDC_COPY)->text(), "&Copy");
  EXPECT_EQ(Control<QPushButton>(CVerboseDlg::IDC_OPEN)->text(), "&Open");
  EXPECT_TRUE(Control<QPushButton>(CVerboseDlg::IDC_OPEN)->isEnabled());  // until told otherwise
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
  QTest::mouseClick(Control<QPushButton>(CVerboseDlg::IDC_OPEN), Qt::LeftButton);
  EXPECT_EQ(m_opened.size(), 1u);
}

TEST_F(CVerboseDlgTest, OkEnterAndEscapeClose) {
  struct Closing {
    const char* how;
    std::function<void(CVerboseDlg&)> act;
  };
  const Closing ways[] = {
      {"OK clicked", [](CVerboseDlg& dlg) {
         QTest::mouseClick(dlg.findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
       }},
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

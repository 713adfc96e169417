// What the shell's tests share: one offscreen Qt application for the process with its profile
// in a scratch folder, small BMP files made on the spot, and a fixture that starts the program
// (InitInstance) under the scripted host.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/LumatraApp.h"
#include "app/MainFrm.h"
#include "common/ScriptedHost.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"

namespace apptest {

// A 24-bit BMP of width x height whose pixel (x, y), counted from the top, is
// (red x, green y, blue 77), both mod 256.
std::string Bmp24(int width, int height);
// An 8-bit BMP with a grey colour table; pixel (x, y) is index (x + y) mod 256.
std::string Bmp8(int width, int height);
// The 16 x 16 mid-grey JPP stream: six header bytes and four of coded data.
std::string GreyJpp16();
// Writes the file into the test's scratch folder and returns its full path.
std::string MakeFile(const std::string& dir, const std::string& name, const std::string& contents);

// Deletes what closed frames and documents left for later, as the event loop would.
void ProcessDeferred();

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CMainFrame& Frame() const { return *static_cast<CMainFrame*>(m_app->m_pMainWnd); }
  // Opens a file as Open would after the dialog; the child frame that shows it.
  CMDIChildWnd* Open(const std::string& path);
  // Runs a command from the current menu bar's item, as a click on it does; false if no item.
  bool ClickMenu(UINT nID);
  std::string PaneText(int index) const;

  CScriptedHost m_host;
  std::unique_ptr<ScopedHost> m_scoped;
  std::unique_ptr<CLumatraApp> m_app;
  std::string m_dir;
};

}  // namespace apptest

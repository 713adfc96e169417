#include <gtest/gtest.h>

#include "common/ScriptedHost.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/Host.h"
#include "platform/Mbs.h"
#include "platform/ModulePath.h"

namespace {

TEST(Host, ScriptedHostRecordsBoxesInOrderWithCaptions) {
  CScriptedHost host;
  ScopedHost installed(host);
  AfxMessageBox("first");
  MessageBoxA(GetActiveWindow(), "second", "JPEG Error", MB_OK | MB_ICONERROR);
  ASSERT_EQ(host.Boxes().size(), 2u);
  EXPECT_EQ(host.Boxes()[0].text, "first");
  // The first call gave neither caption nor style, so this and MB_OK are the defaults.
  EXPECT_EQ(host.Boxes()[0].caption, "Lumatra");
  EXPECT_EQ(host.Boxes()[0].style, MB_OK);
  EXPECT_EQ(host.Boxes()[1].caption, "JPEG Error");
  EXPECT_EQ(host.Boxes()[1].style, MB_OK | MB_ICONERROR);
  EXPECT_TRUE(host.Failures().empty());
}

TEST(Host, FileDialogAnswersAndSurprises) {
  CScriptedHost host;
  ScopedHost installed(host);
  host.ExpectFileDialog("/tmp/some.dir/photo.JPG");
  CFileDialog dialog(FALSE, "bmp", "tmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "BMP Files (*.bmp)|*.bmp||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName().str(), "/tmp/some.dir/photo.JPG");
  EXPECT_EQ(dialog.GetFileExt().str(), "JPG");
  ASSERT_EQ(host.FileDialogs().size(), 1u);
  // OFN_HIDEREADONLY (4) | OFN_OVERWRITEPROMPT (2) = 6.
  EXPECT_EQ(host.FileDialogs()[0].flags, 6u);

  // The one queued answer is used up, so this dialog is cancelled and counted as a failure.
  CFileDialog unexpected(FALSE);
  EXPECT_EQ(unexpected.DoModal(), IDCANCEL);
  EXPECT_EQ(host.Failures().size(), 1u);
}

TEST(Host, FileExtensionOfNameWithoutDotIsEmpty) {
  CScriptedHost host;
  ScopedHost installed(host);
  // The only dot is in the folder name; searching the whole path for the last dot would give
  // "b/name".
  host.ExpectFileDialog("/tmp/a.b/name");
  CFileDialog dialog(FALSE);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetFileExt().str(), "");
}

struct FixedClock : CTestClock {
  LONGLONG ticks = 0;
  LONGLONG Frequency() override { return 1000; }
  LONGLONG Counter() override { return ticks; }
};

TEST(Platform, PerformanceCounterIsMonotonicAndReplaceable) {
  LARGE_INTEGER f{}, a{}, b{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GT(f.QuadPart, 0);
  QueryPerformanceCounter(&a);
  QueryPerformanceCounter(&b);
  // Two reads may fall on the same tick, so equality passes.
  EXPECT_GE(b.QuadPart, a.QuadPart);
  FixedClock clock;
  clock.ticks = 42;
  CTestClock* previous = SetTestClock(&clock);
  QueryPerformanceCounter(&a);
  QueryPerformanceFrequency(&f);
  // Must happen before the local clock is destroyed, or later counter reads would use a dangling
  // pointer.
  SetTestClock(previous);
  EXPECT_EQ(a.QuadPart, 42);
  EXPECT_EQ(f.QuadPart, 1000);
}

TEST(Platform, ModuleFileNameIsTheRunningExecutable) {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buffer[0], '/');
  // Ties the test to the executable's name: renaming the binary breaks it.
  EXPECT_NE(std::string(buffer).find("platform_tests"), std::string::npos);
  EXPECT_EQ(GetModuleFilePath().substr(0, n), std::string(buffer));
}

TEST(Platform, MbsHelpersFindLastSeparatorAndCompareExactly) {
  const auto* path = reinterpret_cast<const unsigned char*>("/a/b/c.exe");
  // Separators stand at offsets 0, 2 and 4; the last one wins.
  EXPECT_EQ(_mbsrchr(path, '/'), path + 4);
  EXPECT_EQ(_mbsrchr(path, '\\'), nullptr);
  EXPECT_EQ(_mbscmp(reinterpret_cast<const unsigned char*>("jpg"), reinterpret_cast<const unsigned char*>("jpg")), 0);
  EXPECT_NE(_mbscmp(reinterpret_cast<const unsigned char*>("Jpg"), reinterpret_cast<const unsigned char*>("jpg")), 0);
}

}  // namespace

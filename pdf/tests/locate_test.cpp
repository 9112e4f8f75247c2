#include "process_harness.hpp"

#include <qm/pdf/engine.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using qm::pdf::LocateInputs;
using qm::pdf::locate_pdfium;
using qm::pdf_test::fresh_dir;

namespace {

// The folders come first because ofstream creates none. One byte is no loadable library, so these
// cases hold only while the search goes by path, not content.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

struct Layout {
  fs::path root;
  fs::path exe;
};

// root/a/b/c/bin/program, with library copies placed per case.
Layout layout() {
  Layout l{fresh_dir("tree"), {}};
  l.exe = l.root / "a" / "b" / "c" / "bin" / "program";
  touch(l.exe);
  return l;
}

TEST(Locate, EnvironmentWinsOverTheExecutableFolder) {
  Layout l = layout();
  touch(l.exe.parent_path() / "libpdfium.so");
  touch(l.root / "elsewhere" / "engine.so");
  LocateInputs in{(l.root / "elsewhere" / "engine.so").string(), l.exe, std::nullopt};
  EXPECT_EQ(locate_pdfium(in), l.root / "elsewhere" / "engine.so");
}

TEST(Locate, EnvironmentNamingNothingOrNotUnicodeIsSkipped) {
  Layout l = layout();
  touch(l.exe.parent_path() / "libpdfium.so");
  // A value that is set but unusable must fall through to the next candidate, not end the search.
  for (std::string bad : {(l.root / "missing.so").string(), std::string("\xff\xfe/libpdfium.so"), std::string()}) {
    LocateInputs in{bad, l.exe, std::nullopt};
    EXPECT_EQ(locate_pdfium(in), l.exe.parent_path() / "libpdfium.so") << bad;
  }
}

TEST(Locate, EnvironmentNamingAFolderPassesTheSearch) {
  Layout l = layout();
  LocateInputs in{l.root.string(), l.exe, std::nullopt};
  // Existence is enough here: the folder itself comes back, not a library inside it.
  EXPECT_EQ(locate_pdfium(in), l.root);
}

TEST(Locate, LibFolderBesideTheExecutable) {
  Layout l = layout();
  touch(l.exe.parent_path() / "lib" / "libpdfium.so");
  touch(l.root / "vendor" / "pdfium" / "libpdfium.so");
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, std::nullopt}), l.exe.parent_path() / "lib" / "libpdfium.so");
}

TEST(Locate, UpwardWalkFindsVendorFolderLevelsAbove) {
  Layout l = layout();
  touch(l.root / "a" / "vendor" / "pdfium" / "libpdfium.so");  // three levels above bin/
  // One level above a/, so the expected result shows that the nearest copy wins.
  touch(l.root / "vendor" / "pdfium" / "libpdfium.so");
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, std::nullopt}), l.root / "a" / "vendor" / "pdfium" / "libpdfium.so");
}

TEST(Locate, UpwardWalkStartsAtTheExecutablesOwnFolder) {
  Layout l = layout();
  touch(l.exe.parent_path() / "vendor" / "pdfium" / "libpdfium.so");
  // A walk that began one level up, at c/, would return this copy instead.
  touch(l.root / "a" / "vendor" / "pdfium" / "libpdfium.so");
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, std::nullopt}),
            l.exe.parent_path() / "vendor" / "pdfium" / "libpdfium.so");
}

TEST(Locate, BuildFallbackLastThenNothing) {
  Layout l = layout();
  fs::path fallback = l.root / "build" / "bin" / "libpdfium.so";
  // The fallback must exist too: the same inputs give nothing until the file is created.
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, fallback}), std::nullopt);
  touch(fallback);
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, fallback}), fallback);
  EXPECT_EQ(locate_pdfium({std::nullopt, std::nullopt, std::nullopt}), std::nullopt);
}

// A test executable lives in build/tests, away from the engine: it finds the
// one built in this tree, which the program itself never looks for.
TEST(Locate, TestExecutablesFindTheEngineBuiltInTheTree) {
  const LocateInputs in = qm::pdf::locate_inputs();
  ASSERT_TRUE(in.build_fallback);
  EXPECT_TRUE(fs::equivalent(*in.build_fallback, QM_ENGINE_PATH));
  // A path set in the environment would win, and the search below would no longer test the
  // fallback.
  ASSERT_FALSE(in.pdfium_path_env);
  const auto found = qm::pdf::locate_pdfium_for_render();
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(*found, QM_ENGINE_PATH));
}

TEST(Locate, NeverTheCurrentFolder) {
  Layout l = layout();
  fs::path cwd_lib = fs::current_path() / "libpdfium.so";
  ASSERT_FALSE(fs::exists(cwd_lib));
  EXPECT_EQ(locate_pdfium({std::nullopt, l.exe, std::nullopt}), std::nullopt);
}

TEST(EngineErrors, EveryCodeHasItsMeaning) {
  EXPECT_EQ(qm::pdf::engine_error_text(3), "file not in PDF format or corrupted");
  EXPECT_EQ(qm::pdf::engine_error_text(4), "password required or incorrect password");
  // An unknown code such as 77 shares the text of code 1.
  EXPECT_EQ(qm::pdf::engine_error_text(77), qm::pdf::engine_error_text(1));
  for (unsigned long code = 0; code <= 6; ++code) EXPECT_FALSE(qm::pdf::engine_error_text(code).empty());
}

TEST(EngineLock, OneLockForTheProcessThatAFailedJobReleases) {
  std::mutex& a = qm::pdf::pdf_engine_lock();
  EXPECT_EQ(&a, &qm::pdf::pdf_engine_lock());
  try {
    // Unwinding destroys the guard before the handler runs, so try_lock must then succeed.
    std::lock_guard g(a);
    throw std::runtime_error("job failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(a.try_lock());
  // The mutex is shared by the whole process; left locked, it would block its next user.
  a.unlock();
}

}  // namespace

// Binding in fresh processes: a probe program is copied into folder layouts
// and run with a chosen environment.
#include "process_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace qm::pdf_test;

namespace {

struct ProbeDir {
  fs::path dir;
  fs::path exe;
};

// The probe alone in a fresh folder, optionally with the engine beside it.
ProbeDir probe(bool engine_beside) {
  ProbeDir s{fresh_dir("bin"), {}};
  s.exe = s.dir / "probe";
  copy_into(QM_PROBE_PATH, s.exe);
  if (engine_beside) copy_into(QM_ENGINE_PATH, s.dir / "libpdfium.so");
  return s;
}

// The path found is bound at the first try, so stderr holds the one success line, and "installed"
// means the returned table is the one pdfium() reports.
TEST(RenderBinding, EngineBesideTheExecutable) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"render"}, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "bound installed\n");
  EXPECT_EQ(r.err, "[render] pdfium.dll loaded: " + (s.dir / "libpdfium.so").string() + "\n");
}

// The engine sits beside the probe too, so only the order of the search can make the other copy
// win.
TEST(RenderBinding, PdfiumPathTakesPrecedence) {
  ProbeDir s = probe(true);
  fs::path other = fresh_dir("other") / "engine-copy.so";
  copy_into(QM_ENGINE_PATH, other);
  RunResult r = run(s.exe, {"render"}, {{"PDFIUM_PATH", other.string()}});
  EXPECT_EQ(r.err, "[render] pdfium.dll loaded: " + other.string() + "\n");
}

// A path whose metadata cannot be read drops out of the search, so no failed bind is logged.
TEST(RenderBinding, PdfiumPathThatDoesNotExistIsSkipped) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"render"}, {{"PDFIUM_PATH", (s.dir / "nothing-here.so").string()}});
  EXPECT_EQ(r.err, "[render] pdfium.dll loaded: " + (s.dir / "libpdfium.so").string() + "\n");
}

// The stub exists, so the search returns it, and binding then fails on a missing export. The
// default binding tries the engine beside the probe, which is the one installed.
TEST(RenderBinding, LibraryLackingAnExportFallsBackToTheDefault) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"render"}, {{"PDFIUM_PATH", QM_STUB_ENGINE_PATH}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "bound installed\n");
  EXPECT_NE(r.err.find(std::string("[render] pdfium.dll at ") + QM_STUB_ENGINE_PATH + " could not be bound"),
            std::string::npos)
      << r.err;
  // Loading stops at the first missing name, so this is the only one reported.
  EXPECT_NE(r.err.find("missing export FPDF_DestroyLibrary"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("trying system library\n"), std::string::npos);
}

// The walk checks z, y, x and then root for vendor/pdfium.
TEST(RenderBinding, VendorFolderThreeLevelsUp) {
  fs::path root = fresh_dir("tree");
  fs::path exe = root / "x" / "y" / "z" / "probe";
  copy_into(QM_PROBE_PATH, exe);
  copy_into(QM_ENGINE_PATH, root / "vendor" / "pdfium" / "libpdfium.so");
  RunResult r = run(exe, {"render"}, {});
  EXPECT_EQ(r.err, "[render] pdfium.dll loaded: " + (root / "vendor" / "pdfium" / "libpdfium.so").string() + "\n");
}

// Passes only where the system's library search path has no engine, no folder above the probe has
// vendor/pdfium and the probe has no build fallback.
TEST(RenderBinding, NoLibraryAnywhere) {
  ProbeDir s = probe(false);
  RunResult r = run(s.exe, {"render"}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "error No Pdfium library found\n");
  EXPECT_EQ(r.err, "[render] pdfium.dll not found next to exe, trying system library\n");
}

// The search checks only that the file exists, so this one is found and then rejected by dlopen.
// Only the start of stderr is compared, because the loader's own text follows.
TEST(RenderBinding, CorruptLibraryIsReportedThenTheSystemIsTried) {
  ProbeDir s = probe(false);
  std::ofstream(s.dir / "libpdfium.so") << "not a library";
  RunResult r = run(s.exe, {"render"}, {});
  EXPECT_EQ(r.out, "error No Pdfium library found\n");
  EXPECT_EQ(r.err.rfind("[render] pdfium.dll at " + (s.dir / "libpdfium.so").string() + " could not be bound", 0), 0u)
      << r.err;
}

// The last attempt uses a bare file name, which dlopen looks up in the library search path and not
// in the working folder.
TEST(RenderBinding, NeverFromTheCurrentFolder) {
  ProbeDir s = probe(false);
  fs::path cwd = fresh_dir("cwd");
  copy_into(QM_ENGINE_PATH, cwd / "libpdfium.so");
  // A library planted in the working folder is never picked up.
  RunResult r = run(s.exe, {"render"}, {}, cwd);
  EXPECT_EQ(r.out, "error No Pdfium library found\n");
}

// The same search and fallback as the render role, so stdout matches, but both outcomes leave
// stderr empty.
TEST(DocumentThreadBinding, Silent) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"document"}, {});
  EXPECT_EQ(r.out, "bound installed\n");
  EXPECT_EQ(r.err, "");
  ProbeDir none = probe(false);
  RunResult r2 = run(none.exe, {"document"}, {});
  EXPECT_EQ(r2.out, "error No Pdfium library found\n");
  EXPECT_EQ(r2.err, "");
}

TEST(WorkerBinding, ThumbnailWorkerLines) {
  ProbeDir none = probe(false);
  RunResult r = run(none.exe, {"thumb"}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "[thumb-worker] pdfium.dll not found\n");
  ProbeDir s = probe(false);
  // This role has no fallback, so the stub's failure is final.
  RunResult r2 = run(s.exe, {"thumb"}, {{"PDFIUM_PATH", QM_STUB_ENGINE_PATH}});
  EXPECT_EQ(r2.exit_code, 1);
  EXPECT_EQ(r2.err.rfind("[thumb-worker] bind failed: ", 0), 0u) << r2.err;
  ProbeDir ok = probe(true);
  EXPECT_EQ(run(ok.exe, {"thumb"}, {}).out, "bound installed\n");
}

TEST(WorkerBinding, BufferWorkerNotFound) {
  ProbeDir none = probe(false);
  RunResult r = run(none.exe, {"buf"}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "[buf-worker] không thấy pdfium\n");
  ProbeDir s = probe(true);
  EXPECT_EQ(run(s.exe, {"buf"}, {}).out, (s.dir / "libpdfium.so").string() + "\n");
}

// The second call returns the cached handle, so the success line appears once.
TEST(ExportBinding, SecondCallSearchesNothingAndPrintsNothing) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"export"}, {});
  EXPECT_EQ(r.out, "export same\n");
  EXPECT_EQ(r.err, "[export] pdfium bound: " + (s.dir / "libpdfium.so").string() + "\n");
}

// Export logs only a bind of the path the search found. Here that path is the stub, so the
// fallback engine is installed with nothing on stderr.
TEST(ExportBinding, StubFallsBackSilentlyAndNothingFails) {
  ProbeDir s = probe(true);
  RunResult r = run(s.exe, {"export"}, {{"PDFIUM_PATH", QM_STUB_ENGINE_PATH}});
  EXPECT_EQ(r.out, "export same\n");
  EXPECT_EQ(r.err, "");
  ProbeDir none = probe(false);
  RunResult r2 = run(none.exe, {"export"}, {});
  EXPECT_EQ(r2.out, "error No Pdfium library found\n");
}

// Each round needs a new process, since a binding cannot be undone. Half of the 8 threads take the
// document role and half export; "agree 8" means each got the installed table.
TEST(ExportBinding, ThreadsRacingToBindEndOnOneTable) {
  ProbeDir s = probe(true);
  for (int round = 0; round < 5; ++round) {
    RunResult r = run(s.exe, {"race"}, {});
    EXPECT_EQ(r.out, "agree 8\n");
    const std::string line = "[export] pdfium bound: " + (s.dir / "libpdfium.so").string() + "\n";
    // Empty when a document thread installed its table before export tried; otherwise one line,
    // because the export handle is then cached.
    EXPECT_TRUE(r.err.empty() || r.err == line) << r.err;
  }
}

// Raw loading takes its library path as an argument, so the probe needs no engine beside it, and
// pdfium() stays null.
TEST(RawLoading, OwnTableNeverInstalled) {
  ProbeDir s = probe(false);
  fs::path pdf = fresh_dir("pdf") / "three.pdf";
  ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(3)));
  RunResult r = run(s.exe, {"raw", QM_ENGINE_PATH, pdf.string()}, {});
  EXPECT_EQ(r.out, "pages 3\ninstalled no\n");
  EXPECT_EQ(r.err, "");
}

struct RawCase {
  const char* name;
  std::string content;  // of the PDF file; "-" for no file at all
  std::string err;
};

// Codes 3 and 4 are FPDF_ERR_FORMAT and FPDF_ERR_PASSWORD. The missing file fails earlier, at the
// read, so its line carries the system's text.
TEST(RawLoading, FailureLines) {
  ProbeDir s = probe(false);
  fs::path dir = fresh_dir("pdf");
  for (const RawCase& c : {RawCase{"missing", "-", "[rawdoc] đọc tệp lỗi: No such file or directory\n"},
                           RawCase{"empty", "", "[rawdoc] LoadMemDocument64 null, FPDF_GetLastError=3\n"},
                           RawCase{"password", qm::fixtures::user_password_encrypted(1),
                                   "[rawdoc] LoadMemDocument64 null, FPDF_GetLastError=4\n"}}) {
    fs::path pdf = dir / (std::string(c.name) + ".pdf");
    if (c.content != "-") {
      ASSERT_TRUE(qm::fixtures::write_pdf(pdf, c.content));
    }
    RunResult r = run(s.exe, {"raw", QM_ENGINE_PATH, pdf.string()}, {});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  RunResult bad_lib = run(s.exe, {"raw", QM_STUB_ENGINE_PATH, (dir / "empty.pdf").string()}, {});
  EXPECT_EQ(bad_lib.err.rfind("[rawdoc] bind lỗi: ", 0), 0u) << bad_lib.err;
}

// The probe installs a binding first and exits with 3 if that fails, so exit code 1 shows that the
// raw load itself was refused.
TEST(RawLoading, RefusedOnceABindingIsInstalled) {
  ProbeDir s = probe(false);
  fs::path pdf = fresh_dir("pdf") / "one.pdf";
  ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
  RunResult r = run(s.exe, {"bound-raw", QM_ENGINE_PATH, pdf.string()}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "[rawdoc] bind lỗi: the PDF engine is already bound in this process\n");
}

}  // namespace

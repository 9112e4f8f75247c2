// Pages built to exhaust the engine: each call on them must fail in bounded
// time and memory. Run in a child process under an address-space and a CPU
// limit, so that a regression fails the test instead of taking the machine.
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_sanitized = true;  // the sanitizer reserves terabytes of address space
#else
constexpr bool k_sanitized = false;
#endif

constexpr rlim_t k_address_space = rlim_t{1536} << 20;
constexpr rlim_t k_cpu_seconds = 10;

// Runs `body` in a child with the limits; its return value is the exit code.
void in_limited_child(const std::function<int()>& body, rlim_t address_space = k_address_space) {
  if (k_sanitized) GTEST_SKIP() << "address-space limit meaningless under the sanitizer";
  api();  // the library is loaded before the fork, outside the limit
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit as{address_space, address_space};
    rlimit cpu{k_cpu_seconds, k_cpu_seconds};
    ::setrlimit(RLIMIT_AS, &as);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::_exit(body());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bit mask)";
}

bool all_white(const Pixels& px) {
  return std::all_of(px.data.begin(), px.data.end(), [](std::uint8_t b) { return b == 255; });
}

TEST(Bombs, FlateBombContentFailsCountingAndDrawing) {
  const std::string bytes = fx::flate_bomb(2, 3);
  in_limited_child([&] {
    Doc d = open_bytes(bytes);
    if (!d || api().FPDF_GetPageCount(d.doc) != 3) return 64;
    int failed = 0;
    {
      Page bomb = load_page(d, 1);
      if (!bomb) return 65;
      if (api().FPDFPage_CountObjects(bomb.page) != -1) failed |= 1;
      if (api().FPDF_GetLastError() != FPDF_ERR_PAGE) failed |= 2;
      if (api().FPDFPage_GetObject(bomb.page, 0) != nullptr) failed |= 4;
      if (!all_white(render(bomb, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT))) failed |= 8;
    }
    {
      // A fresh load of the page is refused by drawing alone as well.
      Page bomb = load_page(d, 1);
      if (!bomb || !all_white(render(bomb, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT))) failed |= 16;
      if (api().FPDF_GetLastError() != FPDF_ERR_PAGE) failed |= 32;
    }
    for (int other : {0, 2}) {
      Page p = load_page(d, other);
      if (!p || api().FPDFPage_CountObjects(p.page) != 1) failed |= 64;
      if (p && all_white(render(p, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT))) failed |= 128;
    }
    return failed;
  });
}

// The same bomb anywhere MuPDF runs a content stream: the page is refused
// before any of it runs.
TEST(Bombs, BombsInFormsPatternsGlyphsAndAppearancesAreRefusedToo) {
  for (fx::BombPlace place : {fx::BombPlace::form, fx::BombPlace::pattern, fx::BombPlace::type3_glyph,
                              fx::BombPlace::annotation}) {
    SCOPED_TRACE(static_cast<int>(place));
    const std::string bytes = fx::flate_bomb(1, 2, fx::bomb_default_bytes, place);
    in_limited_child([&] {
      Doc d = open_bytes(bytes);
      if (!d) return 64;
      int failed = 0;
      Page bomb = load_page(d, 0);
      if (!bomb) return 65;
      if (!all_white(render(bomb, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT))) failed |= 1;
      if (api().FPDF_GetLastError() != FPDF_ERR_PAGE) failed |= 2;
      if (api().FPDFPage_CountObjects(bomb.page) != -1) failed |= 4;
      Page other = load_page(d, 1);
      if (!other || all_white(render(other, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT))) failed |= 8;
      return failed;
    });
  }
}

TEST(Bombs, DrawingBeyondTheCallBudgetFailsThatDrawOnly) {
  // Eight nested groups at 6000 x 8486 px: a 204 MB buffer per level, past
  // the budget of one call; the bitmap itself is the caller's.
  const std::string bytes = fx::nested_groups(8);
  in_limited_child(
      [&] {
        Doc d = open_bytes(bytes);
        Page p = load_page(d, 0);
        if (!p) return 64;
        int failed = 0;
        if (api().FPDFPage_CountObjects(p.page) != 1) failed |= 1;
        Pixels small = render(p, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT);
        if (all_white(small) || api().FPDF_GetLastError() != FPDF_ERR_SUCCESS) failed |= 2;
        FPDF_BITMAP big = api().FPDFBitmap_Create(6000, 8486, 1);
        if (!big) return 65;
        api().FPDF_RenderPageBitmap(big, p.page, 0, 0, 6000, 8486, 0, FPDF_ANNOT);
        api().FPDFBitmap_Destroy(big);
        if (api().FPDF_GetLastError() != FPDF_ERR_PAGE) failed |= 4;
        // The next call has its own budget again.
        render(p, 200, 283, 0, 0, 200, 283, 0, FPDF_ANNOT);
        if (api().FPDF_GetLastError() == FPDF_ERR_PAGE) failed |= 8;
        return failed;
      },
      rlim_t{2560} << 20);
}

// A large draw is looked over before it starts; one whose layers fit the
// budget is drawn as usual.
TEST(Bombs, LargeDrawsWhoseLayersFitTheBudgetAreDrawn) {
  const std::string bytes = fx::nested_groups(1);
  in_limited_child(
      [&] {
        Doc d = open_bytes(bytes);
        Page p = load_page(d, 0);
        if (!p) return 64;
        int failed = 0;
        FPDF_BITMAP big = api().FPDFBitmap_Create(2900, 5800, 0);
        if (!big) return 65;
        api().FPDFBitmap_FillRect(big, 0, 0, 2900, 5800, 0xFFFFFFFF);
        api().FPDF_RenderPageBitmap(big, p.page, 0, 0, 2900, 5800, 0, FPDF_ANNOT);
        if (api().FPDF_GetLastError() != FPDF_ERR_SUCCESS) failed |= 1;
        // The middle of the page lies under the translucent rectangle.
        const auto* px = static_cast<const std::uint8_t*>(api().FPDFBitmap_GetBuffer(big)) +
                         std::size_t(2900) * api().FPDFBitmap_GetStride(big) + 1450 * 4;
        if (px[0] == 255 && px[1] == 255 && px[2] == 255) failed |= 2;
        api().FPDFBitmap_Destroy(big);
        return failed;
      },
      rlim_t{2560} << 20);
}

}  // namespace

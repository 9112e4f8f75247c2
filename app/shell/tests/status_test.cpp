/*
 * Checks how a technical error text is turned into a short reason for the user. The classifier
 * searches the detail for known phrases or system error numbers and returns the first class that
 * fits, so the order of its checks is part of the result. A second function joins an action label
 * and the translated reason into one message. The interface language is shared state, which the
 * last test switches and sets back.
 */
#include "qm/shell/status.hpp"

#include "qm/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

using qm::shell::write_error_reason;
using qm::shell::write_error_text;

TEST(WriteErrorText, ReasonClassesInOrder)
{
    struct Row {
        const char* detail;
        const char* reason;
    };
    // Several details fit more than one class, and these rows pin down which wins. The export
    // module row also contains "No such file or directory", yet must not be reported as a missing
    // target folder. Permission denied means the target after a write step such as "ghi", but the
    // source after "read source pdf", "load pdf" or "mở". The mp4 in a file name must not count as
    // a video failure.
    const Row rows[] = {
        {"compose slide 3: Cannot allocate memory", "không đủ bộ nhớ"},
        {"ghi /x: Permission denied (os error 13)", "không có quyền ghi ở đó"},
        {"rename /x: Read-only file system", "không có quyền ghi ở đó"},
        {"ghi /x: No space left on device", "ổ đĩa đầy"},
        {"open: (os error 32)", "tệp đang mở ở app khác"},
        {"tạo /x: No such file or directory", "không thấy thư mục đích"},
        {"mp4 encoder refused", "không dựng được video"},
        {"pdf export module: /x/libqm-vector-pdf.so: cannot open shared object file: No such file or directory",
         "không nạp được phần xuất PDF"},
        {"png: something odd", "không ghi được tệp"},
        // Memory is checked before every other class.
        {"Permission denied while out of memory", "không đủ bộ nhớ"},
        // The source PDF could not be read: the cause is the read's, not the destination's.
        {"read source pdf: Permission denied (os error 13)", "không có quyền đọc PDF nguồn"},
        {"read source pdf: Is a directory (os error 21)", "không đọc được PDF nguồn"},
        {"read source pdf: No such file or directory (os error 2)", "không đọc được PDF nguồn"},
        {"load pdf: /x/a.pdf: Permission denied", "không có quyền đọc PDF nguồn"},
        {"load pdf: /x/a.pdf: Is a directory", "không đọc được PDF nguồn"},
        {"mở /x/a.pdf: Is a directory", "không đọc được PDF nguồn"},
        {"mở /x/a.pdf: Permission denied", "không có quyền đọc PDF nguồn"},
        {"zip start source.pdf: /x/a.pdf: No such file or directory", "không đọc được PDF nguồn"},
        {"read source pdf: Cannot allocate memory (os error 12)", "không đủ bộ nhớ"},
        // Writing, the same causes stay the destination's.
        {"tạo /x/.quillmere-1-0.tmp: Permission denied", "không có quyền ghi ở đó"},
        {"zip finish: No space left on device", "ổ đĩa đầy"},
        // A pipe or a device where the file would go, a video's included.
        {"write /x/talk.pdfqm: not a regular file", "không ghi được tệp"},
        {"ghi /x/slides.mp4: not a regular file", "không ghi được tệp"},
        {"rename /x/.slides.mp4.1-0-0123abcd.tmp: not a regular file", "không ghi được tệp"},
        // A source written in place since it opened says so, before anything else.
        {"PDF nguồn đã thay đổi trên đĩa kể từ khi mở", "PDF nguồn đã thay đổi trên đĩa kể từ khi mở"},
        {"read source pdf: PDF nguồn đã thay đổi trên đĩa kể từ khi mở (out of memory)",
         "PDF nguồn đã thay đổi trên đĩa kể từ khi mở"},
    };
    // The comparison is on the untranslated Vietnamese reason; its translation is covered by the
    // last test.
    for (const auto& r : rows)
        EXPECT_EQ(write_error_reason(r.detail), r.reason) << r.detail;
}

// The writer's failures carry the system's text and number: each class knows both.
TEST(WriteErrorText, SystemErrorsByNumberAndText)
{
    // The numbers come from the system's own constants. They must match whole: on Linux EPERM is 1
    // and EBUSY is 16, so a search for "os error 1" without its closing bracket would report a
    // busy file as a missing permission.
    const std::pair<int, const char*> rows[] = {
        {EACCES, "không có quyền ghi ở đó"}, {EPERM, "không có quyền ghi ở đó"}, {EROFS, "không có quyền ghi ở đó"},
        {ENOSPC, "ổ đĩa đầy"},               {EDQUOT, "ổ đĩa đầy"},
        {ETXTBSY, "tệp đang mở ở app khác"}, {EBUSY, "tệp đang mở ở app khác"},
        {ENOENT, "không thấy thư mục đích"}, {ENOTDIR, "không thấy thư mục đích"},
    };
    for (const auto& [code, reason] : rows) {
        // Each error is tried in three forms, text with number, number alone and text alone, so
        // that neither half can hide a gap in the other.
        EXPECT_EQ(write_error_reason(fmt::format("rename /x: {} (os error {})", std::strerror(code), code)), reason)
            << code;
        EXPECT_EQ(write_error_reason(fmt::format("write failed (os error {})", code)), reason) << code;
        EXPECT_EQ(write_error_reason(fmt::format("write failed: {}", std::strerror(code))), reason) << code;
    }
}

TEST(WriteErrorText, LabelAndReasonAreTranslated)
{
    // The language is set explicitly, so the result does not depend on which tests ran before.
    qm::i18n::set_english_ui(false);
    EXPECT_EQ(write_error_text("Xuất", "x: Cannot allocate memory"), "Xuất thất bại: không đủ bộ nhớ");
    qm::i18n::set_english_ui(true);
    // The label goes in already translated, as "Export"; the function itself supplies the words
    // for the failure and the reason in the current language.
    EXPECT_EQ(write_error_text(qm::i18n::translation_lookup(true, "Xuất"), "No space left on device"),
              "Export failed: disk full");
    // The shared constant is used as the detail here, which ties the text that reports a changed
    // source to both its class and its translation.
    EXPECT_EQ(write_error_text(qm::i18n::translation_lookup(true, "Lưu"), qm::shell::k_source_changed_text),
              "Save failed: the source PDF changed on disk since it was opened");
    // Puts Vietnamese back, because the setting outlives this test and would reach later ones in
    // the same process.
    qm::i18n::set_english_ui(false);
}

// An edit that would make a slide hold more than a slide may is not made: the
// status line says so, and the slide, the selection and the history stay.
#include "internal.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"

namespace qm::editor {

// Answers, before an edit is made, whether it would break a limit, and puts the reason on the
// status line if so. Callers must ask before filing their undo step and stop on true. For a single
// mark or page the project's limit is tested before the slide's, so one message appears even when
// both are reached. A slide index past the end is not refused here.
bool slide_refuses_mark(const UiTarget& ui, std::size_t s, std::size_t points)
{
    const auto& project = shell::editor_state().project;
    const auto& slides = project.slides;
    if (s >= slides.size())
        return false;
    if (!core::project_takes(project, 1, 0)) {
        shell::set_status_and_log(*ui.bridge, i18n::tr("Không thêm được: một dự án giữ nhiều nhất {} đánh dấu",
                                                       core::max_project_marks));
        return true;
    }
    if (core::slide_takes_mark(slides[s], points))
        return false;
    // Picks the message only. A slide full by count gets the mark message, even if the stroke's
    // points would not fit either.
    const bool by_count = slides[s].marks.size() >= core::max_slide_marks;
    shell::set_status_and_log(*ui.bridge, by_count
                                              ? i18n::tr("Không thêm được: một slide giữ nhiều nhất {} đánh dấu",
                                                         core::max_slide_marks)
                                              : i18n::tr("Không thêm được: các nét của một slide có nhiều nhất {} điểm",
                                                         core::max_slide_points));
    return true;
}

bool slide_refuses_page(const UiTarget& ui, std::size_t s)
{
    const auto& project = shell::editor_state().project;
    const auto& slides = project.slides;
    if (s >= slides.size())
        return false;
    // The two numbers are the marks and pages to be added, here no mark and one page.
    if (!core::project_takes(project, 0, 1)) {
        shell::set_status_and_log(*ui.bridge, i18n::tr("Không đặt được: một dự án giữ nhiều nhất {} trang PDF",
                                                       core::max_project_pages));
        return true;
    }
    if (core::slide_takes_page(slides[s]))
        return false;
    shell::set_status_and_log(*ui.bridge,
                              i18n::tr("Không đặt được: một slide giữ nhiều nhất {} trang PDF", core::max_slide_pages));
    return true;
}

// Asks for all of the slide's marks and pages at once, so a copy is refused whole, never cut
// short. Slide limits aren't tested, since the copy holds just what its source does.
bool project_refuses_copy(const UiTarget& ui, const core::Slide& slide)
{
    const auto& project = shell::editor_state().project;
    if (core::project_takes(project, slide.marks.size(), slide.items.size()))
        return false;
    shell::set_status_and_log(*ui.bridge, i18n::tr("Không nhân đôi được: một dự án giữ nhiều nhất {} đánh dấu và {} trang PDF",
                                                   core::max_project_marks, core::max_project_pages));
    return true;
}

} // namespace qm::editor

// The slide list and slide selection on the real window.
#include "editor_support.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/results/thumb_memory.hpp"

#include <QPointer>
#include <algorithm>
#include <functional>
#include <set>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

// A placed page or a mark that differs from the default by its id alone.
core::PlacedPage page_with_id(std::uint64_t id)
{
    core::PlacedPage page;
    page.id = id;
    return page;
}
core::Mark mark_with_id(std::uint64_t id)
{
    core::Mark mark;
    mark.id = id;
    return mark;
}

class Slides : public EditorCase {
protected:
    // Counts, models and slide_count all follow the project's slides.
    void expect_in_step()
    {
        const auto n = project().slides.size();
        EXPECT_EQ(state().page_row_models.size(), n);
        EXPECT_EQ(state().mark_row_models.size(), n);
        EXPECT_EQ(static_cast<std::size_t>(bridge().slide_count()), n);
        ASSERT_EQ(static_cast<std::size_t>(bridge().slide_page_counts()->count()), n);
        ASSERT_EQ(static_cast<std::size_t>(bridge().slide_mark_counts()->count()), n);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NE(page_model(i), nullptr);
            EXPECT_EQ(static_cast<std::size_t>(page_model(i)->count()), project().slides[i].items.size()) << i;
            EXPECT_EQ(bridge().slide_page_counts()->get(static_cast<int>(i)).toInt(),
                      static_cast<int>(project().slides[i].items.size()))
                << i;
        }
    }
    void place_on(int slide, int page)
    {
        nav().slide_nav_go_to(slide, 1);
        window().invoke_place_pdf_page(page, 1, 1);
    }
};

TEST_F(Slides, AddingMakesTheNewSlideCurrent)
{
    window().invoke_add_slide();
    window().invoke_add_slide();
    window().invoke_add_slide();
    EXPECT_EQ(project().slides.size(), 4u);
    EXPECT_EQ(nav().current_slide(), 3);
    EXPECT_EQ(nav().slide_direction(), 1);
    EXPECT_EQ(state().current_slide, 3u);
    EXPECT_EQ(state().history.undo.size(), 3u);
    expect_in_step();
}

TEST_F(Slides, SelectionPublishesTheSlidesOwnModelsAndAsksForMissingPictures)
{
    fake_document(3);
    window().invoke_place_pdf_page(0);
    window().invoke_add_slide();
    window().invoke_place_pdf_page(1);
    ASSERT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(bridge().page_rows_a(), page_model(1));
    EXPECT_EQ(bridge().page_rows_b(), page_model(0));
    EXPECT_EQ(bridge().mark_rows_a(), mark_model(1));
    EXPECT_EQ(bridge().mark_rows_b(), mark_model(0));

    // Slide 0 was left: after the second, its rows show thumbnails and wait.
    run_timers();
    EXPECT_EQ(rows(0).value(0, "ready").toInt(), 0);
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 1);
    take_page_requests();

    nav().slide_nav_go_to(0, -1);
    EXPECT_EQ(bridge().page_rows_a(), page_model(0));
    EXPECT_EQ(bridge().page_rows_b(), page_model(1));
    EXPECT_EQ(bridge().slide_page_count_fallback(), 1);
    EXPECT_EQ(bridge().selected_page(), -1);
    EXPECT_EQ(bridge().slide_change_time(), 0);
    const auto requests = take_page_requests();
    ASSERT_EQ(requests.size(), 1u);  // only the row without its picture
    EXPECT_EQ(qm::render::key_high(requests[0].key), 0u);
    // The slide left keeps its picture for the transition, until the release runs.
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 1);
    run_timers();
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 0);
    EXPECT_EQ(rows(1).value(0, "image").value<QImage>().cacheKey(),
              bridge().pdf_page_rows()->value(1, "image").value<QImage>().cacheKey());
}

TEST_F(Slides, OnlyTheLatestSelectionsReleaseActs)
{
    fake_document(3);
    window().invoke_add_slide();
    window().invoke_add_slide();
    place_on(0, 0);
    place_on(1, 1);
    place_on(2, 2);
    timers.clear();
    nav().slide_nav_go_to(1, -1);  // leaves slide 2
    auto first = std::move(timers.back());
    timers.clear();
    nav().slide_nav_go_to(0, -1);  // leaves slide 1
    ASSERT_EQ(rows(1).value(0, "ready").toInt(), 1);
    first();  // the earlier selection's release: no longer current
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 1);
    run_timers();
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 0);
}

TEST_F(Slides, SelectClampsItsIndices)
{
    for (int i = 0; i < 4; ++i)
        window().invoke_add_slide();
    window().invoke_select_slide(7, -3);
    EXPECT_EQ(state().current_slide, 4u);
    EXPECT_EQ(bridge().page_rows_a(), page_model(4));
    EXPECT_EQ(bridge().page_rows_b(), page_model(0));
}

TEST_F(Slides, EditsKeepModelsAndCountsInStep)
{
    fake_document(4);
    window().invoke_place_pdf_page(0);
    window().invoke_add_slide();
    window().invoke_place_pdf_page(1);
    window().invoke_place_pdf_page(2, 1, 1);
    window().invoke_add_slide();
    expect_in_step();
    qm::ui::RowModel* const model0 = page_model(0);

    window().invoke_slide_action(QStringLiteral("duplicate"), 1);
    expect_in_step();
    EXPECT_EQ(nav().current_slide(), 2);
    EXPECT_EQ(page_model(0), model0);  // models stay in their place
    EXPECT_TRUE(bridge().slide_strip_focused());

    window().invoke_slide_action(QStringLiteral("left"), 2);
    expect_in_step();
    EXPECT_EQ(nav().current_slide(), 1);
    window().invoke_slide_action(QStringLiteral("left"), 0);  // nothing to the left
    window().invoke_slide_action(QStringLiteral("right"), 3);  // nothing to the right

    window().invoke_move_slide(0, 4);
    expect_in_step();
    EXPECT_EQ(project().slides[3].items.size(), 1u);

    window().invoke_slide_action(QStringLiteral("delete"), 3);  // has a page: asks first
    EXPECT_EQ(project().slides.size(), 4u);
    window().invoke_slide_action(QStringLiteral("delete"), 2);  // empty: at once
    expect_in_step();
    EXPECT_EQ(project().slides.size(), 3u);
    EXPECT_EQ(page_model(0), model0);
}

TEST_F(Slides, MovingKeepsTheCurrentSlideCurrent)
{
    for (int i = 0; i < 4; ++i)
        window().invoke_add_slide();
    nav().slide_nav_go_to(2, -1);
    project().slides[2].items.push_back(page_with_id(99));
    const auto steps = state().history.undo.size();
    window().invoke_move_slide(1, 4);
    EXPECT_EQ(project().slides[1].items.size(), 1u);
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    // Dropped onto its own place: nothing happens.
    window().invoke_move_slide(1, 1);
    window().invoke_move_slide(1, 2);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
}

// Moves and slide actions build again only the rows of the slides whose
// place changed: the other slides' models announce nothing and ask for no
// picture, whatever the length of the project.
TEST_F(Slides, SlideEditsBuildOnlyTheSlidesThatChangedPlace)
{
    constexpr int n = 12;
    fake_document(n);
    for (int s = 1; s < n; ++s)
        window().invoke_add_slide();
    for (int s = 0; s < n; ++s)
        place_on(s, s);
    nav().slide_nav_go_to(0, -1);

    struct Edit {
        const char* what;
        std::function<void()> run;
        int first, last;  // the slides whose place changed
    };
    const std::vector<Edit> edits{
        {"move 1 to 4", [&] { window().invoke_move_slide(1, 4); }, 1, 3},
        {"move 9 to 6", [&] { window().invoke_move_slide(9, 6); }, 6, 9},
        {"left 5", [&] { window().invoke_slide_action(QStringLiteral("left"), 5); }, 4, 5},
        {"right 7", [&] { window().invoke_slide_action(QStringLiteral("right"), 7); }, 7, 8},
        {"duplicate 8", [&] { window().invoke_slide_action(QStringLiteral("duplicate"), 8); }, 9, n},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // From slide 0, every other slide's pictures already let go.
        nav().slide_nav_go_to(0, -1);
        run_timers();
        take_page_requests();
        QObject scope;  // the models outlive the edit: the counters go with it
        std::vector<int> announced(static_cast<std::size_t>(state().page_row_models.size()), 0);
        for (std::size_t s = 0; s < announced.size(); ++s) {
            int* count = &announced[s];
            QObject::connect(page_model(s), &QAbstractItemModel::modelReset, &scope, [count] { ++*count; });
            QObject::connect(page_model(s), &QAbstractItemModel::layoutChanged, &scope, [count] { ++*count; });
            QObject::connect(page_model(s), &QAbstractItemModel::dataChanged, &scope, [count] { ++*count; });
            QObject::connect(page_model(s), &QAbstractItemModel::rowsInserted, &scope, [count] { ++*count; });
            QObject::connect(page_model(s), &QAbstractItemModel::rowsRemoved, &scope, [count] { ++*count; });
        }
        e.run();
        expect_in_step();
        const auto requests = take_page_requests();
        std::set<std::size_t> asked;
        for (const auto& r : requests)
            asked.insert(static_cast<std::size_t>(qm::render::key_high(r.key)));
        for (std::size_t s = 0; s < announced.size(); ++s) {
            const bool moved = static_cast<int>(s) >= e.first && static_cast<int>(s) <= e.last;
            // The slide shown before and after is built again too, like undo.
            const bool shown = s == 0 || static_cast<int>(s) == nav().current_slide();
            if (!moved && !shown) {
                EXPECT_EQ(announced[s], 0) << s;
                EXPECT_FALSE(asked.contains(s)) << s;
            }
            // Each slide shows its own page (the page number follows the slide).
            EXPECT_EQ(rows(s).value(0, "page").toInt(), static_cast<int>(project().slides[s].items[0].page)) << s;
        }
        // A slide that took another's place shows that slide's page.
        EXPECT_GT(announced[static_cast<std::size_t>(e.first)], 0);
    }
}

// A slide that changes place keeps the pictures its pages already had, and a
// page still waiting for its render shows the strip's picture of it meanwhile,
// never an empty frame.
TEST_F(Slides, ASlideThatChangesPlaceKeepsItsPictures)
{
    constexpr int n = 4;
    fake_document(n);
    for (int s = 1; s < n; ++s)
        window().invoke_add_slide();
    for (int s = 0; s < n; ++s)
        place_on(s, s);
    const auto image_of = [&](std::size_t s) { return rows(s).value(0, "image").value<QImage>(); };
    const auto thumbnail = [&](std::size_t s) {
        return bridge().pdf_page_rows()->value(static_cast<int>(project().slides[s].items[0].page), "image").value<QImage>();
    };
    QImage rendered(300, 212, QImage::Format_RGBA8888);
    rendered.fill(Qt::green);

    struct Edit {
        const char* what;
        int from;  // the slide shown, with its render, before the edit
        std::function<void()> run;
        int lands;  // where it is after the edit
    };
    const std::vector<Edit> edits{
        {"move 1 to slot 3", 1, [&] { window().invoke_move_slide(1, 3); }, 2},
        {"move 3 to slot 0", 3, [&] { window().invoke_move_slide(3, 0); }, 0},
        {"right 1", 1, [&] { window().invoke_slide_action(QStringLiteral("right"), 1); }, 2},
        {"left 2", 2, [&] { window().invoke_slide_action(QStringLiteral("left"), 2); }, 1},
        {"undo", 2, [&] { window().invoke_undo(); }, 1},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        nav().slide_nav_go_to(e.from, 1);
        run_timers();  // the other slides' pictures let go
        const std::uint64_t id = project().slides[static_cast<std::size_t>(e.from)].items[0].id;
        qm::results::apply_slide_item_image(
            *results, (static_cast<qm::render::RenderKey>(e.from) << 32) | static_cast<std::uint32_t>(id),
            project().slides[static_cast<std::size_t>(e.from)].items[0].page, rendered);
        ASSERT_EQ(rows(static_cast<std::size_t>(e.from)).value(0, "ready").toInt(), 1);
        take_page_requests();

        e.run();
        const auto lands = static_cast<std::size_t>(e.lands);
        ASSERT_EQ(project().slides[lands].items[0].id, id);
        EXPECT_EQ(rows(lands).value(0, "ready").toInt(), 1);
        EXPECT_EQ(image_of(lands), rendered);
        for (const auto& r : take_page_requests())
            EXPECT_NE(qm::render::key_low(r.key), static_cast<std::uint32_t>(id)) << "asked again for its picture";
        for (std::size_t s = 0; s < project().slides.size(); ++s) {
            if (s == lands)
                continue;
            EXPECT_FALSE(image_of(s).isNull()) << s;
            if (rows(s).value(0, "ready").toInt() == 0) {
                EXPECT_EQ(image_of(s), thumbnail(s)) << s;
            }
        }
    }
}

// Quick slide edits one after another, each while the pictures of the slides
// it moved are let go: the slide shown after an edit is the first, and the
// only one, to ask for pictures (and the next one while presenting), so its
// render never waits behind those of slides nobody sees. So also when every
// slide is built again.
TEST_F(Slides, AfterEachOfQuickSlideEditsTheShownSlideAsksFirst)
{
    constexpr int n = 9;
    fake_document(n);
    for (int s = 1; s < n; ++s)
        window().invoke_add_slide();
    for (int s = 0; s < n; ++s)
        place_on(s, s);
    // A second page on some slides, so a slide asks more than once.
    place_on(3, 0);
    place_on(6, 1);
    nav().slide_nav_go_to(0, -1);
    const auto confirm_delete = [&](int index) {
        window().invoke_slide_action(QStringLiteral("delete"), index);
        auto confirm = std::move(state().pending_confirm);
        state().pending_confirm = nullptr;
        ASSERT_TRUE(confirm);
        confirm();
    };

    struct Edit {
        const char* what;
        std::function<void()> run;
        bool presenting;
    };
    const std::vector<Edit> burst{
        {"right 3", [&] { window().invoke_slide_action(QStringLiteral("right"), 3); }, false},
        {"move 1 to slot 7", [&] { window().invoke_move_slide(1, 7); }, false},
        {"undo", [&] { window().invoke_undo(); }, false},
        {"redo", [&] { window().invoke_redo(); }, false},
        {"left 6", [&] { window().invoke_slide_action(QStringLiteral("left"), 6); }, false},
        {"duplicate 2", [&] { window().invoke_slide_action(QStringLiteral("duplicate"), 2); }, false},
        {"delete 3", [&] { confirm_delete(3); }, false},
        {"move 8 to slot 0", [&] { window().invoke_move_slide(8, 0); }, false},
        {"undo while presenting", [&] { window().invoke_undo(); }, true},
        {"right 4 while presenting", [&] { window().invoke_slide_action(QStringLiteral("right"), 4); }, true},
        // Every slide built again, as a project opened or a source replaced does.
        {"every slide rebuilt, slide 5 shown", [&] { go_to_slide(ui(), *ed, 5); }, false},
        {"every slide rebuilt while presenting, slide 2 shown", [&] { go_to_slide(ui(), *ed, 2); }, true},
    };
    for (const Edit& e : burst) {
        SCOPED_TRACE(e.what);
        bridge().set_presenting(e.presenting);
        // Every slide has let its pictures go, so each edit leaves the shown
        // slide waiting for some (a quick edit comes before any render).
        release_offscreen_page_images(ui(), *ed, {});
        take_page_requests();
        e.run();
        const auto requests = take_page_requests();
        const auto cur = static_cast<std::size_t>(nav().current_slide());
        std::vector<std::uint32_t> waiting;  // the shown slide's rows without their picture
        for (int r = 0; r < rows(cur).count(); ++r)
            if (rows(cur).value(r, "ready").toInt() == 0)
                waiting.push_back(static_cast<std::uint32_t>(rows(cur).value(r, "id").toInt()));
        ASSERT_FALSE(waiting.empty()) << "the case shows no slide that needs a picture";
        ASSERT_GE(requests.size(), waiting.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto slide = qm::render::key_high(requests[i].key);
            // The shown slide's own first, then only the next one's while presenting.
            if (i < waiting.size()) {
                EXPECT_EQ(slide, cur) << i;
                EXPECT_NE(std::find(waiting.begin(), waiting.end(), qm::render::key_low(requests[i].key)),
                          waiting.end())
                    << i;
            } else {
                EXPECT_TRUE(e.presenting) << i;
                EXPECT_EQ(slide, cur + 1) << i;
            }
        }
        if (e.presenting && cur + 1 < project().slides.size()) {
            EXPECT_EQ(requests.size(), waiting.size() + static_cast<std::size_t>(rows(cur + 1).count()));
        }
    }
    bridge().set_presenting(false);
}

TEST_F(Slides, DeletingASlideWithContentWaitsForTheAnswer)
{
    window().invoke_add_slide();
    project().slides[0].marks.push_back(mark_with_id(5));
    window().invoke_slide_action(QStringLiteral("delete"), 0);
    EXPECT_EQ(bridge().dialog_kind(), "delete-slide");
    EXPECT_EQ(project().slides.size(), 2u);
    ASSERT_TRUE(state().pending_confirm);
    // A second request replaces the first.
    project().slides[1].items.push_back(page_with_id(6));
    window().invoke_slide_action(QStringLiteral("delete"), 1);
    auto confirm = std::move(state().pending_confirm);
    state().pending_confirm = nullptr;
    confirm();
    ASSERT_EQ(project().slides.size(), 1u);
    EXPECT_EQ(project().slides[0].marks.size(), 1u);  // slide 1 went, slide 0 stayed
    EXPECT_EQ(bridge().slide_count(), 1);

    // Deleting the only slide leaves one empty slide.
    window().invoke_slide_action(QStringLiteral("delete"), 0);
    confirm = std::move(state().pending_confirm);
    confirm();
    ASSERT_EQ(project().slides.size(), 1u);
    EXPECT_TRUE(project().slides[0].marks.empty());
}

TEST_F(Slides, DeletingTheLastSlideMakesTheNewLastCurrent)
{
    for (int i = 0; i < 4; ++i)
        window().invoke_add_slide();
    window().invoke_slide_action(QStringLiteral("delete"), 4);
    EXPECT_EQ(nav().current_slide(), 3);
    EXPECT_EQ(bridge().slide_change_time(), -10000);
}

TEST_F(Slides, ASlideShownAtOnceNeverStartsAChange)
{
    for (int i = 0; i < 2; ++i)
        window().invoke_add_slide();
    // From a change under way the clock goes straight to "shown"; from "shown" it stays.
    for (const int before : {0, -10000}) {
        bridge().set_slide_change_time(before);
        std::vector<int> seen;
        const auto watch = QObject::connect(&bridge(), &qm::ui::AppBridge::slide_change_time_changed,
                                            [&] { seen.push_back(bridge().slide_change_time()); });
        go_to_slide(ui(), *ed, 1);
        QObject::disconnect(watch);
        EXPECT_EQ(nav().current_slide(), 1);
        EXPECT_EQ(seen, before == 0 ? std::vector<int>{-10000} : std::vector<int>{}) << before;
    }
    // A selection plays it.
    window().invoke_select_slide(0, 1);
    EXPECT_EQ(bridge().slide_change_time(), 0);
}

TEST_F(Slides, ADuplicatedSlidesIdsAreFresh)
{
    auto& p = project();
    p.slides[0].items.push_back(page_with_id(1));
    p.slides[0].items.push_back(page_with_id(2));
    p.slides[0].marks.push_back(mark_with_id(3));
    p.next_id = 10;
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    ASSERT_EQ(p.slides.size(), 2u);
    EXPECT_EQ(p.slides[1].items[0].id, 10u);
    EXPECT_EQ(p.slides[1].items[1].id, 11u);
    EXPECT_EQ(p.slides[1].marks[0].id, 12u);
    EXPECT_EQ(p.next_id, 13u);

    // A counter that lags behind a mark's id never hands that id out again.
    p.slides[0].marks.push_back(mark_with_id(40));
    p.next_id = 20;
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    for (const auto& m : p.slides[1].marks)
        EXPECT_GT(m.id, 40u);
}

TEST_F(Slides, TheCountFollowsASlideListThatShrinks)
{
    for (int i = 0; i < 4; ++i)
        window().invoke_add_slide();
    project().slides.resize(2);
    sync_slide_count(ui(), *ed);
    expect_in_step();
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(bridge().page_rows_a(), page_model(1));
}

// A slide change makes the views of the slide it shows, and only those: the
// layer that leaves the front already shows the slide left, and keeps its
// views behind the new one, forward and back, with a page on each slide.
TEST_F(Slides, ASlideChangeMakesViewsOnlyForTheSlideItShows)
{
    fake_document(4);
    for (int s = 1; s < 4; ++s)
        window().invoke_add_slide();
    for (int s = 0; s < 4; ++s)
        place_on(s, s);
    const auto layer_item = [&](bool front) {
        const bool a = (nav().front_layer() == 0) == front;
        QObject* repeater = window().find_item(a ? QStringLiteral("slot_13_layer_a_pages")
                                                 : QStringLiteral("slot_15_layer_b_pages"));
        QQuickItem* item = nullptr;
        if (repeater && repeater->property("count").toInt() == 1)
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, 0));
        return QPointer<QQuickItem>(item);
    };
    const auto page_shown = [](const QPointer<QQuickItem>& item) {
        return item ? item->property("row").value<QObject*>()->property("page").toInt() : -1;
    };
    nav().slide_nav_go_to(0, -1);
    for (const int to : {1, 2, 3, 2, 0}) {
        SCOPED_TRACE(to);
        const int from = nav().current_slide();
        const QPointer<QQuickItem> was_front = layer_item(true);
        ASSERT_TRUE(was_front);
        ASSERT_EQ(page_shown(was_front), from);
        nav().slide_nav_go_to(to, to > from ? 1 : -1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(was_front) << "the slide left was made again";
        EXPECT_EQ(layer_item(false), was_front);
        EXPECT_EQ(page_shown(layer_item(true)), to);
    }
}

// Past the thumbnail budget a slide off screen holds no strip picture of its
// own: a picture only it would show is not kept, one let go leaves its row
// too, and a slide shown again takes the strip's picture back.
TEST_F(Slides, PastTheThumbnailBudgetOnlyTheSlidesOnTheCanvasHoldStripPictures)
{
    fake_document(8);
    auto& pdf_rows = *bridge().pdf_page_rows();
    const auto strip_picture = [&](int page) { return pdf_rows.value(page, "image").value<QImage>(); };
    const auto set_strip_picture = [&](int page, const QImage& image) {
        QVariantMap row = pdf_rows.row(page);
        row["image"] = image;
        row["thumbnail"] = image;
        pdf_rows.set_row(page, row);
    };
    set_strip_picture(5, QImage());  // not drawn yet
    results->has_page_rows = true;
    results->thumbs.budget_bytes = 0;
    for (int s = 1; s < 4; ++s)
        window().invoke_add_slide();
    place_on(1, 5);
    nav().slide_nav_go_to(3, 1);
    nav().slide_nav_go_to(0, -1);  // the canvas: slides 0 and 3
    const auto placeholder = [&] { return rows(1).value(0, "image").value<QImage>(); };
    ASSERT_TRUE(placeholder().isNull());
    QImage picture(200, 141, QImage::Format_RGBX8888);
    picture.fill(Qt::darkCyan);

    qm::results::apply_thumbnail(ui(), *results, 5, picture);
    EXPECT_TRUE(strip_picture(5).isNull()) << "kept past the budget for a slide off screen";
    EXPECT_TRUE(placeholder().isNull());

    // On the canvas, its page is pinned: the picture is kept and placed.
    nav().slide_nav_go_to(1, 1);
    qm::results::apply_thumbnail(ui(), *results, 5, picture);
    EXPECT_EQ(strip_picture(5).cacheKey(), picture.cacheKey());
    EXPECT_EQ(placeholder().cacheKey(), picture.cacheKey());

    // Off the canvas again: let go from the strip and from the slide's row.
    nav().slide_nav_go_to(3, 1);
    nav().slide_nav_go_to(0, -1);
    qm::results::keep_thumbnails(ui(), *results);
    EXPECT_TRUE(strip_picture(5).isNull());
    EXPECT_TRUE(placeholder().isNull());
    EXPECT_EQ(rows(1).value(0, "ready").toInt(), 0);

    // A placeholder left from another picture (an earlier document's) goes
    // when this page's picture comes and is not kept.
    {
        QImage stale(200, 141, QImage::Format_RGBX8888);
        stale.fill(Qt::yellow);
        QVariantMap row = rows(1).row(0);
        row["image"] = stale;
        rows(1).set_row(0, row);
    }
    qm::results::apply_thumbnail(ui(), *results, 5, picture);
    EXPECT_TRUE(strip_picture(5).isNull());
    EXPECT_TRUE(placeholder().isNull());

    // Shown again once the strip has the picture: the row takes it.
    set_strip_picture(5, picture);
    nav().slide_nav_go_to(1, 1);
    EXPECT_EQ(placeholder().cacheKey(), picture.cacheKey());

    // While presenting, the next slide is on the canvas too: let go while off
    // screen, it takes the picture back once it is the next.
    qm::results::apply_thumbnail(ui(), *results, 5, picture);
    nav().slide_nav_go_to(3, 1);
    nav().slide_nav_go_to(2, -1);
    qm::results::keep_thumbnails(ui(), *results);
    ASSERT_TRUE(placeholder().isNull());
    set_strip_picture(5, picture);
    bridge().set_presenting(true);
    nav().slide_nav_go_to(0, -1);  // the canvas: 0, the 2 left, and the next, 1
    EXPECT_EQ(placeholder().cacheKey(), picture.cacheKey());
    bridge().set_presenting(false);
}

// A thumbnail finds the rows of its page through what is learnt of the
// slides' rows, which follows every change of where pages sit: a page changed
// in a row, a row added, a slide added before, a slide removed.
TEST_F(Slides, AThumbnailReachesTheRowsOfItsPageAfterEachEditOfTheSlides)
{
    fake_document(8);
    results->has_page_rows = true;
    window().invoke_add_slide();
    place_on(1, 5);
    nav().slide_nav_go_to(0, -1);
    const auto thumbnail = [&](int page, Qt::GlobalColor colour) {
        QImage picture(200, 141, QImage::Format_RGBX8888);
        picture.fill(colour);
        qm::results::apply_thumbnail(ui(), *results, static_cast<std::uint32_t>(page), picture);
        return picture.cacheKey();
    };
    const auto placeholder = [&](int slide, int row) { return rows(slide).value(row, "image").value<QImage>().cacheKey(); };
    const qint64 five = thumbnail(5, Qt::darkCyan);
    ASSERT_EQ(placeholder(1, 0), five);

    project().slides[1].items[0].page = 6;
    rebuild_slide_view(ui(), *ed, 1);
    const qint64 six = thumbnail(6, Qt::magenta);
    EXPECT_EQ(placeholder(1, 0), six) << "the page changed in its row";
    thumbnail(5, Qt::yellow);
    EXPECT_EQ(placeholder(1, 0), six) << "the row's page before";

    place_on(1, 7);
    nav().slide_nav_go_to(0, -1);
    ASSERT_EQ(rows(1).count(), 2);
    EXPECT_EQ(placeholder(1, 1), thumbnail(7, Qt::blue)) << "a row added";

    // A slide before it: its rows are now slide 2's.
    nav().slide_nav_go_to(0, -1);
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    ASSERT_EQ(project().slides.size(), 3u);
    ASSERT_EQ(project().slides[2].items.size(), 2u);
    nav().slide_nav_go_to(0, -1);
    EXPECT_EQ(placeholder(2, 0), thumbnail(6, Qt::green)) << "a slide added before";

    project().slides.erase(project().slides.begin());
    sync_slide_count(ui(), *ed);
    rebuild_every_slide_view(ui(), *ed);
    nav().slide_nav_go_to(0, -1);
    EXPECT_EQ(placeholder(1, 1), thumbnail(7, Qt::red)) << "a slide removed";
}

TEST_F(Slides, ACutModelLivesWhileTheBridgeShowsIt)
{
    window().invoke_add_slide();
    window().invoke_add_slide();
    nav().slide_nav_go_to(1, -1);  // the slide left, 2, is the b model
    QPointer<qm::ui::RowModel> cut = page_model(2);
    ASSERT_EQ(bridge().page_rows_b(), cut.data());
    project().slides.resize(2);
    sync_slide_count(ui(), *ed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(bridge().page_rows_b(), cut.data());
    nav().slide_nav_go_to(0, -1);  // no bridge property shows it any more
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cut.isNull());
}

} // namespace

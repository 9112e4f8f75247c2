// The bridge's list models: rows are updated in place, the tail is inserted
// or removed, and views see the row values by field name.
#include "globals_fixture.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

using Globals = qm::ui::test::GlobalsFixture;
using qm::ui::RowModel;

// Builds rows from pairs of id and x, with page always ten times the id. Changing x in a pair
// therefore changes that one field: {2, 25} becomes id 2, x 25, page 20.
QList<QVariantMap> page_rows(std::initializer_list<std::pair<int, double>> rows)
{
    QList<QVariantMap> out;
    for (auto [id, x] : rows)
        out.append({{"id", id}, {"x", x}, {"page", id * 10}});
    return out;
}

TEST_F(Globals, RowsThatStayAreUpdatedInPlace)
{
    RowModel* model = globals().bridge().page_rows_a();
    // Watches the model's signals and checks them against Qt's model contract for as long as it
    // lives. In Warning mode it logs a breach and does not fail the test by itself.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The first fill comes before the spies are made, so inserting these three rows is not counted
    // below.
    model->set_rows(page_rows({{1, 10}, {2, 20}, {3, 30}}));
    ASSERT_EQ(model->count(), 3);

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);

    // Only the x of the second row differs, 20 against 25, so one dataChanged for row index 1 is
    // expected and no reset. A reset would make views rebuild every row.
    model->set_rows(page_rows({{1, 10}, {2, 25}, {3, 30}}));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    // The third argument of dataChanged lists the roles that changed. Since id and page kept their
    // values, only the role named "x" may be in it.
    const auto roles = changed[0][2].value<QList<int>>();
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(model->roleNames().value(roles[0]), "x");

    // The first three rows are equal to the old ones, so the fourth arrives as a pure insertion at
    // the end.
    model->set_rows(page_rows({{1, 10}, {2, 25}, {3, 30}, {4, 40}}));
    EXPECT_EQ(inserted.count(), 1);
    // Going from four rows to one removes the tail of three in a single step; the row that stays
    // is neither removed nor inserted again.
    model->set_rows(page_rows({{1, 10}}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model->count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->row(0).value("page").toInt(), 10);
}

TEST_F(Globals, WholeListsAsCellsWithOneNotificationForTheChangedSpan)
{
    RowModel* model = globals().bridge().page_use_counts();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // This model has one field, so 5000 cells make 5000 rows.
    std::vector<QVariant> cells(5000, 0);
    model->set_cells(cells);
    ASSERT_EQ(model->count(), 5000);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // Two distant cells change and one is added, which separates the two kinds of notification:
    // one dataChanged spanning both changed rows and one insertion for index 5000.
    cells[10] = 1;
    cells[4000] = 2;
    cells.push_back(3);
    model->set_cells(cells);
    ASSERT_EQ(changed.count(), 1);  // rows 10 to 4000, not one signal per row
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 10);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 4000);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->get(4000).toInt(), 2);
    EXPECT_EQ(model->get(5000).toInt(), 3);

    RowModel* rows = globals().bridge().page_rows_a();
    // Cells lie row after row, so a cell's index is row times the number of fields plus the
    // field's index. Cells not set here stay empty.
    std::vector<QVariant> two(static_cast<std::size_t>(rows->fields().size()) * 2);
    two[static_cast<std::size_t>(rows->field_index("id"))] = 7;
    // Adding one full row width moves from the first row to the page cell of the second.
    two[rows->fields().size() + static_cast<std::size_t>(rows->field_index("page"))] = 30;
    rows->set_cells(two);
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->row(0).value("id").toInt(), 7);
    EXPECT_EQ(rows->row(1).value("page").toInt(), 30);
    // An unknown field gives -1. Callers have to test for that before casting to an unsigned
    // index, where it would become a huge number.
    EXPECT_EQ(rows->field_index("no_such_field"), -1);
}

TEST_F(Globals, AppendedCellsAreOneInsertionAfterTheLastRow)
{
    RowModel* model = globals().bridge().page_use_counts();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Gives the model two rows before the spies start, so the appended rows must begin at index 2.
    model->set_cells({QVariant(1), QVariant(2)});
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy counted(model, &RowModel::count_changed);
    model->reserve_rows(100);  // room only: no row, no notification
    EXPECT_EQ(model->count(), 2);
    model->append_cells({QVariant(3), QVariant(4), QVariant(5)});
    // An empty append must stay silent; the counts of one below for the insertion and for
    // count_changed include this call.
    model->append_cells({});
    ASSERT_EQ(model->count(), 5);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(model->values(), (QVariantList{1, 2, 3, 4, 5}));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries the parent, the first and the last new row. Three cells after two rows
    // give 2 and 4, both inclusive.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    EXPECT_EQ(counted.count(), 1);

    // Rows of several fields: a partial last row is not added.
    RowModel* rows = globals().bridge().page_rows_a();
    rows->clear();
    const auto w = static_cast<std::size_t>(rows->fields().size());
    // Two whole rows and one cell over. The extra cell cannot fill a row, so the count must come
    // to 2 and not 3.
    std::vector<QVariant> cells(w * 2 + 1);
    cells[w + static_cast<std::size_t>(rows->field_index("id"))] = 9;
    rows->append_cells(std::move(cells));
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->row(1).value("id").toInt(), 9);

    // Rows staged in place: unseen until added, then one insertion; a partial row is dropped.
    QSignalSpy rows_inserted(rows, &QAbstractItemModel::rowsInserted);
    // Stages the same amount, two rows and a spare cell. Only one index equals the id field's, so
    // 11 lands in the first staged row, which becomes row 2 of the model.
    for (std::size_t i = 0; i < w * 2 + 1; ++i)
        rows->stage_cell(i == static_cast<std::size_t>(rows->field_index("id")) ? QVariant(11) : QVariant());
    // Staged cells are no rows yet: the count stays at 2 until add_staged_rows() is called, and
    // views must not hear of them before that.
    EXPECT_EQ(rows->count(), 2);
    rows->add_staged_rows();
    ASSERT_EQ(rows->count(), 4);
    EXPECT_EQ(rows->row(2).value("id").toInt(), 11);
    ASSERT_EQ(rows_inserted.count(), 1);
    EXPECT_EQ(rows_inserted[0][1].toInt(), 2);
    EXPECT_EQ(rows_inserted[0][2].toInt(), 3);
    rows->add_staged_rows();  // nothing staged: nothing happens
    EXPECT_EQ(rows_inserted.count(), 1);
    // A full row of empty cells is still a row, and appending works as before after staging: the
    // count goes from 4 to 5.
    rows->append_cells(std::vector<QVariant>(w));
    EXPECT_EQ(rows->count(), 5);
}

TEST_F(Globals, SetRowReplacesOneRowOnly)
{
    RowModel* model = globals().bridge().pdf_page_rows();
    // Only the label is given; the thumbnail and version are filled in later for a single row,
    // which is the case tested here.
    model->set_rows({{{"label", "1"}}, {{"label", "2"}}});
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(Qt::gray);
    // Replaces the whole row in one call, so setting two further fields together still gives a
    // single dataChanged.
    model->set_row(1, {{"label", "2"}, {"thumbnail", thumb}, {"version", 1}});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(model->value(1, "thumbnail").value<QImage>().width(), 8);
    model->set_row(5, {{"label", "x"}}); // outside the list: ignored
    EXPECT_EQ(model->count(), 2);
}

TEST_F(Globals, PlainValueModels)
{
    RowModel* model = globals().bridge().page_use_counts();
    model->set_values({0, 1, 0});
    EXPECT_EQ(model->count(), 3);
    EXPECT_EQ(model->get(1).toInt(), 1);
    EXPECT_EQ(model->values(), (QVariantList{0, 1, 0}));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Two of the three values are equal to the old ones, so only the last, 0 to 2, is reported.
    model->set_values({0, 1, 2});
    EXPECT_EQ(changed.count(), 1);
    // Values made for the model: the same rows.
    model->take_values({QVariant(4), QVariant(5)});
    EXPECT_EQ(model->values(), (QVariantList{4, 5}));
    RowModel* rows = globals().bridge().page_rows_a();
    // The same call on a model with several fields: each value still makes one row, and values()
    // gives the two back in order.
    rows->take_values({QVariant(7), QVariant(8)});
    EXPECT_EQ(rows->values(), (QVariantList{7, 8}));
    rows->clear();
}

TEST_F(Globals, UnknownFieldsAreIgnored)
{
    RowModel* model = globals().bridge().mark_rows_a();
    model->set_rows({{{"kind", "pen"}, {"no_such_field", 3}}});
    EXPECT_EQ(model->row(0).value("kind").toString(), "pen");
    // Tests for the key and not for its value, so an unknown field stored with an empty value
    // would fail as well.
    EXPECT_FALSE(model->row(0).contains("no_such_field"));
}

TEST_F(Globals, MarkupSeesRowsAndCount)
{
    RowModel* model = globals().bridge().source_rows();
    // n is bound to the model's count, and the Repeater makes one Item per row with v bound to
    // that row's value. The joined text is assigned by a function, not bound, so collect() has to
    // be called after each change.
    QObject* probe = make("Item {\n"
                          "  property int n: AppBridge.source_rows.count\n"
                          "  property string joined: ''\n"
                          "  Repeater { id: r; model: AppBridge.source_rows; Item { property string v: value } }\n"
                          "  function collect() { var s = []; for (var i = 0; i < r.count; ++i) s.push(r.itemAt(i).v);"
                          "    joined = s.join(',') }\n"
                          "}");
    // The rows arrive after the markup is built, so count 2 proves that the binding heard of the
    // insertion.
    model->set_values({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    EXPECT_EQ(probe->property("n").toInt(), 2);
    QMetaObject::invokeMethod(probe, "collect");
    EXPECT_EQ(probe->property("joined").toString(), "a.pdf,b.pdf");
    // The number of rows stays the same, so the new text can reach the existing Item only through
    // the notification for the changed row.
    model->set_values({QStringLiteral("a.pdf"), QStringLiteral("c.pdf")});
    QMetaObject::invokeMethod(probe, "collect");
    EXPECT_EQ(probe->property("joined").toString(), "a.pdf,c.pdf");
}

} // namespace

namespace {

TEST_F(Globals, ResetReplacesAllRowsWithOneNotification)
{
    // A model made directly from a field list, without the bridge. The names match the keys that
    // page_rows() fills in.
    RowModel model({"id", "x", "page"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.set_rows(page_rows({{1, 10}, {2, 20}}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &RowModel::count_changed);
    // The old rows come back in another order with one more. All of this is told by one
    // modelReset, without any dataChanged, and the count going from 2 to 3 is announced once.
    model.reset_rows(page_rows({{2, 20}, {1, 10}, {3, 30}}));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(count.count(), 1);
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.value(0, "id").toInt(), 2);
    EXPECT_EQ(model.value(2, "x").toDouble(), 30.0);
}

TEST_F(Globals, SwappableModelsPublishAnotherObjectAndFallBackToTheirOwn)
{
    auto& bridge = globals().bridge();
    // Before anything is published the property already gives the bridge's own model, which is
    // what it returns to at the end.
    RowModel* own = bridge.page_rows_a();
    ASSERT_EQ(own, bridge.own_page_rows_a());
    QSignalSpy spy(&bridge, &qm::ui::AppBridge::page_rows_a_changed);
    // The bridge is the parent, yet the model is deleted by hand below. Qt takes a deleted child
    // out of its parent, so it is not deleted twice.
    auto* slide = new RowModel({QM_CANVAS_PAGE_ROW_FIELDS}, &bridge);
    bridge.set_page_rows_a(slide);
    EXPECT_EQ(bridge.page_rows_a(), slide);
    EXPECT_EQ(bridge.property("page_rows_a").value<RowModel*>(), slide);
    bridge.set_page_rows_a(slide);  // same object: no notification
    // Counted before the model is deleted, so the one notification belongs to the two set calls
    // alone.
    EXPECT_EQ(spy.count(), 1);
    delete slide;  // a model that goes away leaves the bridge's own in its place
    EXPECT_EQ(bridge.page_rows_a(), own);
    // Null does not leave the property empty: readers still get the bridge's own model, so they
    // need not expect a null pointer.
    bridge.set_page_rows_a(nullptr);
    EXPECT_EQ(bridge.page_rows_a(), own);
}

// A counted field's epoch moves with that field's values and the number of
// rows, and only then: an index over it stays true through picture updates.
TEST_F(Globals, ACountedFieldsEpochMovesWithItsValuesAndTheRowsNumberOnly)
{
    // The counter is shared, not owned by the model, so it can still be read after the model is
    // deleted at the end.
    const auto epoch = std::make_shared<std::uint64_t>(0);
    auto* model = new RowModel({"id", "page", "image"});
    // These rows are set before counting starts. Pages 4 and 5 are the values the first cases are
    // measured against.
    model->set_rows({{{"id", 1}, {"page", 4}}, {{"id", 2}, {"page", 5}}});
    model->count_changes_of("page", epoch);
    // The cases run in order on one model, and each starts from the rows the previous one left.
    // Inserting or moving a case can therefore change what the later ones test.
    struct Case {
        const char* what;
        std::function<void(RowModel&)> change;
        bool moves;
    };
    // The shorter list keeps page 9 in row 0 and only drops rows, from five to one. The reset then
    // sets that same single row again and still moves the epoch, because a reset counts as a
    // change without comparing values.
    const std::vector<Case> cases{
        {"another field of a row", [](RowModel& m) { m.set_row(0, {{"id", 1}, {"page", 4}, {"image", 7}}); }, false},
        {"the same rows again", [](RowModel& m) { m.set_rows({{{"id", 1}, {"page", 4}, {"image", 7}}, {{"id", 2}, {"page", 5}}}); }, false},
        {"the field of a row", [](RowModel& m) { m.set_row(1, {{"id", 2}, {"page", 6}}); }, true},
        {"the field, through the list", [](RowModel& m) { m.set_cells({1, 9, {}, 2, 6, {}}); }, true},
        {"a row more", [](RowModel& m) { m.append_row({{"id", 3}, {"page", 6}}); }, true},
        {"cells after the last row", [](RowModel& m) { m.append_cells({4, 1, {}}); }, true},
        {"staged rows", [](RowModel& m) {
             // Id 5, page 2 and an empty image fill one row in the order of the field list.
             for (const QVariant& v : {QVariant(5), QVariant(2), QVariant()})
                 m.stage_cell(v);
             m.add_staged_rows();
         }, true},
        {"a shorter list", [](RowModel& m) { m.set_cells({1, 9, {}}); }, true},
        {"a reset", [](RowModel& m) { m.reset_rows({{{"id", 1}, {"page", 9}}}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, and only a difference is asked for, so a change may move the
        // counter by more than one step.
        const std::uint64_t before = *epoch;
        c.change(*model);
        EXPECT_EQ(*epoch != before, c.moves);
    }
    const std::uint64_t before = *epoch;
    delete model;
    // Whoever keeps an index built from this model sees a new epoch once the model is gone, and so
    // knows not to use the old one.
    EXPECT_NE(*epoch, before) << "a model that goes leaves the index too";
}

} // namespace

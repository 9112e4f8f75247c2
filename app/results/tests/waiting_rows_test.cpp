// The visit of the slides' rows that wait for a page's render: which rows it
// visits, whatever number type a cell holds and whatever field order a model has.
#include "qm/results/page_rows.hpp"
#include "qm/results/state.hpp"
#include "qm/ui/row_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using qm::results::each_placed_waiting_row;
using qm::results::whole_cell;
using qm::ui::RowModel;

// The cells are QVariants so that a case can choose the stored number type, such as int,
// qlonglong, unsigned or double.
struct Row {
    QVariant page;
    QVariant version;
};

// Rows are handed over as maps keyed by field name, so `fields` alone sets the column order. A
// field that has no entry here, such as "id", gets no value from the maps.
std::unique_ptr<RowModel> model_of(const QList<QByteArray>& fields, const std::vector<Row>& rows)
{
    auto model = std::make_unique<RowModel>(fields);
    QList<QVariantMap> maps;
    for (const Row& r : rows)
        maps.push_back({{QStringLiteral("page"), r.page}, {QStringLiteral("version"), r.version},
                        {QStringLiteral("image"), QVariant()}});
    model->set_rows(maps);
    return model;
}

// The slides of a state are `models`, with no epoch: what is learnt of them is
// learnt again for each visit.
std::unique_ptr<qm::results::ResultsState> slides_of(const std::vector<RowModel*>& models)
{
    auto state = std::make_unique<qm::results::ResultsState>();
    // The callback copies the list of pointers but does not own the models, so they must outlive
    // the state's use of them.
    state->editing.canvas_row_models = [models] { return models; };
    return state;
}

} // namespace

TEST(WaitingRows, WholeCellsReadAsStored)
{
    struct Case {
        QVariant cell;
        qlonglong want;
    };
    // The value 1 << 40 does not fit in 32 bits, so it fails if the cell is read through an int.
    // Text is parsed as a number, and an empty cell reads as 0.
    for (const Case& c : {Case{QVariant(7), 7}, Case{QVariant(qlonglong(1) << 40), qlonglong(1) << 40},
                          Case{QVariant(-3), -3}, Case{QVariant(5u), 5}, Case{QVariant(2.0), 2},
                          Case{QVariant(QStringLiteral("9")), 9}, Case{QVariant(), 0}})
        EXPECT_EQ(whole_cell(c.cell), c.want) << c.cell.typeName();
}

TEST(WaitingRows, OnlyRowsOfThePageStillWaitingAreVisited)
{
    const QList<QByteArray> shared{"id", "page", "version", "image"};
    const QList<QByteArray> other_order{"version", "image", "page"};
    std::vector<std::unique_ptr<RowModel>> owned;
    // A row waits while its version is 0, so {4, 0} is expected for page 4 but {4, 1} is not.
    owned.push_back(model_of(shared, {{4, 0}, {5, 0}, {4, 1}}));
    owned.push_back(model_of(shared, {{qlonglong(4), qlonglong(0)}, {4, 2}}));
    owned.push_back(model_of(other_order, {{3, 0}, {4, 0}}));
    owned.push_back(model_of(shared, {}));
    owned.push_back(model_of(shared, {{4u, 0u}, {4.0, 0.0}}));
    // The null entry must be skipped yet still takes a position, so owned[1] is model 2 in the
    // expected pairs and owned[4] is model 5.
    std::vector<RowModel*> models{owned[0].get(), nullptr, owned[1].get(), owned[2].get(), owned[3].get(),
                                  owned[4].get()};

    struct Case {
        qlonglong page;
        std::vector<std::pair<int, int>> want;  // (model, row)
    };
    const auto state = slides_of(models);
    for (const Case& c : {Case{4, {{0, 0}, {2, 0}, {3, 1}, {5, 0}, {5, 1}}}, Case{5, {{0, 1}}}, Case{3, {{3, 0}}},
                          Case{6, {}}}) {
        std::vector<std::pair<int, int>> seen;
        each_placed_waiting_row(*state, static_cast<std::uint32_t>(c.page), [&](RowModel& model, int r) {
            // Finds the model's position by address, since the visit passes a reference and no
            // index.
            const auto at = std::find(models.begin(), models.end(), &model) - models.begin();
            seen.emplace_back(static_cast<int>(at), r);
        });
        // The order counts as well: models as listed, then rows from the top. Page 4 gives (0, 0),
        // (2, 0), (3, 1), (5, 0), (5, 1).
        EXPECT_EQ(seen, c.want) << "page " << c.page;
    }
}

TEST(WaitingRows, AVisitMayReplaceTheRowItWasGiven)
{
    const QList<QByteArray> fields{"page", "version", "image"};
    // Rows 0 and 2 are of page 1 and row 1 is of page 2, so one matching row still lies ahead when
    // the first is replaced.
    auto a = model_of(fields, {{1, 0}, {2, 0}, {1, 0}});
    std::vector<RowModel*> models{a.get()};
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const auto state = slides_of(models);
    int visits = 0;
    each_placed_waiting_row(*state, 1, [&](RowModel& model, int r) {
        ++visits;
        // This is a copy: the model changes at set_row, in the middle of the visit. The version
        // stays 0, so the replaced row still looks as if it were waiting.
        QVariantMap row = model.row(r);
        row[QStringLiteral("image")] = picture;
        model.set_row(r, row);
    });
    // Two visits show that replacing row 0 neither ends the walk before row 2 nor brings row 0
    // round again.
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(a->value(0, QStringLiteral("image")).value<QImage>().isNull());
    EXPECT_TRUE(a->value(1, QStringLiteral("image")).value<QImage>().isNull());
    EXPECT_FALSE(a->value(2, QStringLiteral("image")).value<QImage>().isNull());
}

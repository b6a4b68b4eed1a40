// A Settings table on its own, over a list of records: what it tells its owner and what it keeps across reloads.

#include "TableClicks.h"
#include "model/GoPro.h"
#include "ui/SettingsCellEditor.h"
#include "ui/SettingsTableModel.h"
#include "ui/SettingsTableView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The model reads the list through callbacks, so a test changes the list in place and then calls
// reloadData(), as an owner of the table would.
class TestSettingsTableView : public QObject {
    Q_OBJECT
    GoProList list;
    std::unique_ptr<SettingsTableView> table;

    // Turns selected rows into serials, so that a selection can be followed by record when the
    // rows change places.
    QStringList selectedSerials() const {
        QStringList out;
        for (int row : table->selectedRowIndexes())
            out.append(*table->cellText(row, 0));
        return out;
    }
    // The leading :: picks the free helper; without it the name would find this method, which
    // takes one argument.
    void clickHeader(int column) { ::clickHeader(table.get(), column); }

private slots:
    void init() {
        list = {makeGoPro("S1", QStringLiteral("A"), std::nullopt), makeGoPro("S2", QStringLiteral("B"), std::nullopt),
                makeGoPro("S3", QStringLiteral("C"), std::nullopt)};
        table = std::make_unique<SettingsTableView>();
        // The table is the model's parent, so both go in cleanup(). The callbacks hold this and
        // read the list at each call rather than a copy taken here.
        auto* model = new SettingsTableModel(
            {QStringLiteral("Serial Number"), QStringLiteral("Camera Letter")}, false,
            [this] { return int(list.size()); },
            [this](int row, int column) -> QVariant {
                // A camera without a letter shows an empty cell.
                return column == 0 ? list.at(row)->cameraSerial : list.at(row)->cameraLetter.value_or(QString());
            },
            [this](int row) { return row >= 0 && row < list.size() ? list.at(row) : GoProRef(); }, table.get());
        table->setModel(model);
        table->resize(400, 300);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    }
    void cleanup() { table.reset(); }

    // The owner re-reads its rows at every reload; the selection is the table's own business then, and says nothing.
    void reloadKeepsTheSelectedRecordsWithoutANotice() {
        QSignalSpy selection(table.get(), &SettingsTableView::selectionDidChange);
        QSignalSpy removed(table.get(), &SettingsTableView::didRemoveRowView);
        // Two separate selections, rows 0 and 2, give the two notices counted below.
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->selectionModel()->select(table->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(selection.size(), 2);

        // S1, S2, S3 becomes S3, S2, S1: the selected S1 moves from row 0 to row 2 and S3 from row
        // 2 to row 0. Had the table kept row numbers without the records, a wrong answer would
        // look the same here only by count, so the serials are compared in row order.
        std::reverse(list.begin(), list.end());
        table->reloadData();
        QCOMPARE(selectedSerials(), (QStringList{"S3", "S1"}));
        QCOMPARE(selection.size(), 2);
        QCOMPARE(removed.size(), 1);
        // The reload as a whole is told once, with -1 in place of a row.
        QCOMPARE(removed.first().first().toInt(), -1);

        // A third notice proves that the spy still listens and that only the reload was silent.
        table->clearSelection();
        QCOMPARE(selection.size(), 3);
    }

    // Only a column with a prototype sorts; the indicator shows the table's descriptor, not the header's own idea.
    void headerClicksFollowThePrototypes() {
        table->setSortDescriptorPrototype(1, SortDescriptor{QStringLiteral("letter"), true});
        QSignalSpy sorted(table.get(), &SettingsTableView::sortDescriptorsDidChange);
        clickHeader(0);
        QCOMPARE(sorted.size(), 0);
        QVERIFY(!table->sortDescriptor());
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);

        // The first click takes the prototype's ascending order, the second turns it round to
        // descending; each gives a notice.
        clickHeader(1);
        clickHeader(1);
        QCOMPARE(sorted.size(), 2);
        QCOMPARE(table->sortDescriptor()->key, QStringLiteral("letter"));
        QVERIFY(!table->sortDescriptor()->ascending);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        clickHeader(0); // still no sort, and the letter column keeps its indicator
        QCOMPARE(sorted.size(), 2);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(list.first()->cameraSerial, QStringLiteral("S1")); // the rows are the owner's to sort
    }

    void onlyItsOwnEditorsHaveACell() {
        // It sits in the table's viewport but is no cell editor, so its place alone must not earn
        // it a cell.
        QLineEdit plain(table->viewport());
        QCOMPARE(table->indexForView(&plain).row(), -1);
        QCOMPARE(table->indexForView(nullptr).column(), -1);
        // Both tables share one model, so index (1, 1) is valid in either and only the viewport
        // tells the editors apart. The editor is declared after its table and so is destroyed
        // first; the other way round, the table would delete a child that lives on the stack.
        SettingsTableView other;
        other.setModel(table->model());
        SettingsCellEditor elsewhere(other.viewport(), table->model()->index(1, 1), nullptr, nullptr);
        QCOMPARE(table->indexForView(&elsewhere).row(), -1);
        SettingsCellEditor mine(table->viewport(), table->model()->index(1, 1), nullptr, nullptr);
        QCOMPARE(table->indexForView(&mine), table->model()->index(1, 1));
    }
};

QTEST_MAIN(TestSettingsTableView)
#include "tst_settingstableview.moc"

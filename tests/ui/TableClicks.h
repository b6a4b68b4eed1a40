#pragma once

// Mouse clicks on a table as a user makes them: at a cell's centre, or on a column header.

#include <QHeaderView>
#include <QTableView>
#include <QTest>

inline QPoint cellCenter(QTableView* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

inline void clickCell(QTableView* table, int row, int column, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cellCenter(table, row, column));
}

inline void clickHeader(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

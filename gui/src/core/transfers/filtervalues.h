#pragma once

#include <QMap>
#include <QString>

class QAbstractItemModel;

// The values a list filter offers with their check states (Qt::CheckState as int).
using FilterValueMap = QMap<QString, int>;

// Notes text once: with the state of the filter row that shows it, else the state of row 0
// (the "All" row), so a new value is chosen only while every value is.
void recordFilterValue(const QAbstractItemModel& rows, FilterValueMap& map, const QString& text);

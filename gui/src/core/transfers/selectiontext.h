#pragma once

#include <QString>

#include <vector>

// One selected cell of a details view, in the order the selection reports it.
struct SelectedCell {
    int column = 0;
    QString text;
};

// The selection as comma-separated plain text: ", " after every cell but the last column, a
// line break after the last column. Empty cells keep their separator, so the columns stay in
// place, and every cell is taken literally (markup in a name is not interpreted).
QString selectionText(const std::vector<SelectedCell>& cells, int columnCount);

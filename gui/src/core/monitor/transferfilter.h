#pragma once

#include "core/monitor/searchtext.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <utility>

// One choice of the transfer filters: the texts that a column may show. An empty choice lets no
// row through.
using FilterChoice = std::pair<const std::set<QString>*, int>;

// Whether a row of a transfer list model passes the filters: every choice holds the row's text in
// its column, and the search text, when there is one, is found in one of the searched columns.
// Every condition must hold, so their order changes no answer: the cheap ones first, then the
// search, which turns most rows away while a text is typed, then the other texts.
template <typename Model>
bool passesTransferFilter(const Model& model, int sourceRow, std::span<const FilterChoice> choices,
                          const SearchText& search, std::span<const int> searchedColumns)
{
    // Each text at most once per row: the source and destination texts look up the Locations.
    std::array<std::optional<QString>, Model::ColumnCount> texts;
    const auto text = [&](int column) -> const QString& {
        std::optional<QString>& cached = texts[size_t(column)];
        if (!cached)
            cached = model.displayString(sourceRow, column);
        return *cached;
    };
    if (std::any_of(choices.begin(), choices.end(), [](const FilterChoice& choice) { return choice.first->empty(); }))
        return false;
    const auto found = [&](int column) { return search.foundIn(text(column)); };
    if (!search.isEmpty() && std::none_of(searchedColumns.begin(), searchedColumns.end(), found))
        return false;
    return std::all_of(choices.begin(), choices.end(),
                       [&](const FilterChoice& choice) { return choice.first->count(text(choice.second)) > 0; });
}

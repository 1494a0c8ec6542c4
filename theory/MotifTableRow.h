#pragma once

#include "theory/PatternLibraries.h"

#include <initializer_list>
#include <vector>

/** How the motif libraries write their rows: a name and its steps, as one line of a table. The
    step arrays behind the initializer lists have static storage (the tables are static), so
    the entries may point into them for the life of the plug-in file. Internal to the libraries. */
struct MotifTableRow
{
    const char* name;
    std::initializer_list<int> steps;
};

template <size_t numRows>
std::vector<MotifPatternEntry> makeMotifLibrary (const MotifTableRow (&rows)[numRows])
{
    std::vector<MotifPatternEntry> library;
    library.reserve (numRows);

    for (const auto& row : rows)
        library.push_back ({ row.name, row.steps.begin(), (int) row.steps.size() });

    return library;
}

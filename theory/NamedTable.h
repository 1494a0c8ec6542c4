#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

/** An immutable table of rows keyed by name, iterated in ascending code-point order of the
    names (case-sensitive: "Major" sorts before "major", and both are distinct keys).

    The rows are sorted once when the table is built; lookups are a binary search and allocate
    nothing. Read-only after construction, so any thread may read it without a lock.
*/
template <typename Value>
class NamedTable
{
public:
    using Row = std::pair<juce::String, Value>;

    NamedTable (std::initializer_list<Row> rowsToUse)
        : rows (rowsToUse)
    {
        std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return isBefore (a.first, b.first); });

        for (size_t i = 1; i < rows.size(); ++i)
            jassert (isBefore (rows[i - 1].first, rows[i].first));   // names must be unique
    }

    /** The value stored under exactly this name, or nullptr. Should a name occur twice, the row
        written first is found (the sort is stable). */
    const Value* find (const juce::String& name) const noexcept
    {
        auto it = std::lower_bound (rows.begin(), rows.end(), name,
                                    [] (const Row& row, const juce::String& key) { return isBefore (row.first, key); });

        if (it != rows.end() && it->first == name)
            return &it->second;

        return nullptr;
    }

    bool contains (const juce::String& name) const noexcept { return find (name) != nullptr; }

    size_t size() const noexcept { return rows.size(); }

    auto begin() const noexcept { return rows.cbegin(); }
    auto end() const noexcept { return rows.cend(); }

private:
    // Code-point order, independent of locale and of JUCE's natural or case-folding comparisons.
    static bool isBefore (const juce::String& a, const juce::String& b) noexcept
    {
        return a.compare (b) < 0;
    }

    std::vector<Row> rows;
};

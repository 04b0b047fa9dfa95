/*
 * Holds a screen as a grid of cells with rows and columns counted from 1, and finds which
 * stretches of it must be redrawn. Rows are reached through row_start_, their offsets into cells_,
 * so scrolling reorders offsets and blanks one row instead of moving every cell. screen_diff()
 * compares two such grids and returns the runs that differ.
 */
#include "screen/screen.h"

#include <algorithm>

namespace trevanti::screen {

Framebuffer::Framebuffer(int rows)
    : rows_(std::max(rows, 1)), cells_(static_cast<std::size_t>(rows_) * COLUMNS),
      row_start_(static_cast<std::size_t>(rows_)) {
    for (std::size_t y = 0; y < row_start_.size(); ++y) row_start_[y] = y * COLUMNS;
}

bool operator==(const Framebuffer& a, const Framebuffer& b) {
    if (a.rows_ != b.rows_ || a.cursor_x != b.cursor_x || a.cursor_y != b.cursor_y ||
        a.cursor_visible != b.cursor_visible)
        return false;
    // Compared row by row through cell(), since scrolling can leave equal pictures with their rows
    // stored in different orders.
    for (int y = 1; y <= a.rows_; ++y) {
        const Cell* row_a = &a.cell(1, y);
        if (!std::equal(row_a, row_a + Framebuffer::COLUMNS, &b.cell(1, y))) return false;
    }
    return true;
}

void Framebuffer::fill(int y, int from_x, int to_x, Cell with) {
    if (y < 1 || y > rows_) return;
    from_x = std::max(from_x, 1);
    to_x = std::min(to_x, COLUMNS);
    if (from_x > to_x) return;
    std::fill_n(&cell(from_x, y), to_x - from_x + 1, with);
}

void Framebuffer::scroll_up(int first_row, int last_row, Cell blank) {
    first_row = std::max(first_row, 1);
    last_row = std::min(last_row, rows_);
    if (first_row > last_row) return;
    // The top row's storage becomes the blank last row; the rows between keep their cells.
    const auto begin = row_start_.begin() + first_row - 1;
    // With rows 1 to 3 starting at 0, 80 and 160, the offsets become 80, 160 and 0; the fill then
    // blanks the old top row in its new place.
    std::rotate(begin, begin + 1, row_start_.begin() + last_row);
    fill(last_row, 1, COLUMNS, blank);
}

std::string Framebuffer::row_text(int y) const {
    std::string text;
    if (y < 1 || y > rows_) return text;
    text.reserve(COLUMNS);
    for (int x = 1; x <= COLUMNS; ++x) text.push_back(static_cast<char>(cell(x, y).ch));
    return text;
}

std::vector<CellRun> screen_diff(const Framebuffer* shown, const Framebuffer& next, int rows,
                                 int columns) {
    // With no earlier picture, or one of another height, each row becomes a single full-width run.
    const bool whole = shown == nullptr || shown->rows() != next.rows();
    rows = std::min(rows, next.rows());
    columns = std::min(columns, next.columns());
    std::vector<CellRun> runs;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns;) {
            if (!whole && shown->cell(x, y) == next.cell(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= columns && (whole || !(shown->cell(x, y) == next.cell(x, y)))) ++x;
            // x is already one past the run: if columns 5 to 7 differ it stands at 8, giving
            // length 3.
            runs.push_back({start, y, x - start});
        }
    }
    return runs;
}

} // namespace trevanti::screen

// The node's text screen as a value: rows of 80 cells and a cursor. What is on a real
// terminal is always the drawing of one of these, so drawing is the difference of two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevanti::screen {

// One character position: a CP437 byte and a PC text attribute (foreground in bits 0 to 3,
// background in bits 4 to 6, blink in bit 7).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Coordinates are the PC's: column x from 1 to 80, row y from 1 to rows().
class Framebuffer {
  public:
    static constexpr int COLUMNS = 80;

    explicit Framebuffer(int rows = 25);

    int rows() const { return rows_; }
    int columns() const { return COLUMNS; }
    bool contains(int x, int y) const { return x >= 1 && x <= COLUMNS && y >= 1 && y <= rows_; }

    const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
    Cell& cell(int x, int y) { return cells_[index(x, y)]; }

    // Columns from_x to to_x of row y become the given cell.
    void fill(int y, int from_x, int to_x, Cell with);
    // Rows first to last move up by one; the last becomes blank.
    void scroll_up(int first_row, int last_row, Cell blank);
    // The characters of a row, as bytes.
    std::string row_text(int y) const;

    int cursor_x = 1;
    int cursor_y = 1;
    bool cursor_visible = true;

    // Equal when they show the same: cells, cursor and size, wherever the rows are stored.
    friend bool operator==(const Framebuffer& a, const Framebuffer& b);

  private:
    std::size_t index(int x, int y) const {
        return row_start_[static_cast<std::size_t>(y - 1)] + static_cast<std::size_t>(x - 1);
    }

    int rows_;
    std::vector<Cell> cells_;
    // Where each row's cells begin in cells_: scrolling moves these, not the cells.
    std::vector<std::size_t> row_start_;
};

// A run of cells of one row that a drawing must send: columns x to x + count - 1 of row y.
struct CellRun {
    int x;
    int y;
    int count;
    friend bool operator==(const CellRun&, const CellRun&) = default;
};

// What showing next where shown is on the terminal takes: the runs of cells that differ, row
// by row from the top, within the first rows and columns (a smaller terminal's). Without a
// shown screen, or one of another size, every cell is sent.
std::vector<CellRun> screen_diff(const Framebuffer* shown, const Framebuffer& next, int rows,
                                 int columns);

} // namespace trevanti::screen

#pragma once
// The parts of a Markdown file that carry checked examples:
//  - fenced code blocks with their info string ("cpp file=tests/consumer/host.cpp",
//    "lua script");
//  - tables that follow a line <!-- example -->, cell by cell.

#include <string>
#include <vector>

namespace docs {

struct Block {
    int line = 0;      // of the opening fence
    std::string info;  // the info string after the fence
    std::string text;  // the lines between the fences, each ending in \n
};

struct Table {
    int line = 0;  // of the header row
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> rowLines;
    int script = -1;  // index of the last "lua script" block above, or -1
};

struct Markdown {
    std::vector<Block> blocks;
    std::vector<Table> tables;    // marked tables only
    std::vector<int> strayMarks;  // lines of <!-- example --> with no table after them
};

Markdown readMarkdown(const std::string& path);

// A table cell: the contents of its code span (CommonMark's one-space
// stripping applied), or the trimmed raw text when it is no code span.
struct Cell {
    bool code = false;
    std::string text;
};
// Cells joined with <br> are several lines.
std::vector<Cell> readCell(const std::string& cell);

}  // namespace docs

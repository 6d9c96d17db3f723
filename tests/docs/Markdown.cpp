/*
 * Reads a Markdown file line by line into the blocks and marked tables that the tests run.
 * readMarkdown keeps one pending mark: a table row uses it up, while a fence, other text, a second
 * mark or the end of the file turns it into a stray mark. Unmarked tables are passed over. Table
 * cells are stored raw, and readCell later splits and unwraps them.
 */
#include "Markdown.h"

#include <fstream>
#include <stdexcept>

namespace docs {
namespace {

std::string trim(const std::string& s) {
    const auto start = s.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    const auto end = s.find_last_not_of(" \t");
    return s.substr(start, end - start + 1);
}

// "| a | `b \| c` |" -> {"a", "`b | c`"}: unescaped pipes separate cells.
std::vector<std::string> splitRow(const std::string& line) {
    std::string row = trim(line);
    if (!row.empty() && row.front() == '|') row.erase(0, 1);
    // An escaped pipe at the end belongs to the last cell and stays.
    if (!row.empty() && row.back() == '|' && (row.size() < 2 || row[row.size() - 2] != '\\'))
        row.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    // The last cell has no pipe after it. Empty cells count, so "| a | |" gives "a" and "".
    cells.push_back(trim(cell));
    return cells;
}

bool isTableRow(const std::string& line) {
    return trim(line).rfind('|', 0) == 0;
}

}  // namespace

Markdown readMarkdown(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    Markdown md;
    bool marked = false;
    int markLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank lines may stand between a mark and its table.
        if (marked && (line.rfind("```", 0) == 0 || (!trim(line).empty() && !isTableRow(line) &&
                                                     trim(line) != "<!-- example -->"))) {
            md.strayMarks.push_back(markLine);
            marked = false;
        }
        if (line.rfind("```", 0) == 0) {
            Block block;
            block.line = static_cast<int>(i) + 1;
            block.info = trim(line.substr(3));
            // Stops on the closing fence, which the outer loop then steps over. Marks and tables
            // inside a block are never seen, and an unclosed block runs to the end of the file.
            for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i)
                block.text += lines[i] + "\n";
            md.blocks.push_back(block);
            continue;
        }
        if (trim(line) == "<!-- example -->") {
            if (marked) md.strayMarks.push_back(markLine);
            marked = true;
            markLine = static_cast<int>(i) + 1;
            continue;
        }
        if (marked && isTableRow(line)) {
            Table table;
            table.line = static_cast<int>(i) + 1;
            table.header = splitRow(line);
            ++i;  // the delimiter row
            for (++i; i < lines.size() && isTableRow(lines[i]); ++i) {
                table.rows.push_back(splitRow(lines[i]));
                table.rowLines.push_back(static_cast<int>(i) + 1);
            }
            // Only blocks already read are in the list, so searching backwards finds the nearest
            // script above the table.
            for (int b = static_cast<int>(md.blocks.size()) - 1; b >= 0; --b) {
                if (md.blocks[b].info == "lua script") {
                    table.script = b;
                    break;
                }
            }
            md.tables.push_back(table);
            marked = false;
            --i;  // the line after the table may start a block
            continue;
        }
    }
    if (marked) md.strayMarks.push_back(markLine);
    return md;
}

std::vector<Cell> readCell(const std::string& cell) {
    std::vector<Cell> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t br = cell.find("<br>", start);
        // Splitting comes before code spans are recognised, so each line of a cell needs its own
        // backticks.
        std::string part = trim(cell.substr(start, br == std::string::npos ? br : br - start));
        Cell c;
        std::size_t ticks = 0;
        while (ticks < part.size() && part[ticks] == '`') ++ticks;
        // The closing run must be as long as the opening one and may not overlap it, so a cell of
        // just two backticks stays plain text.
        if (ticks > 0 && part.size() >= 2 * ticks &&
            part.compare(part.size() - ticks, ticks, std::string(ticks, '`')) == 0) {
            c.code = true;
            c.text = part.substr(ticks, part.size() - 2 * ticks);
            // "` a `" gives "a", but a span of nothing but spaces is kept whole.
            if (c.text.size() >= 2 && c.text.front() == ' ' && c.text.back() == ' ' &&
                c.text.find_first_not_of(' ') != std::string::npos)
                c.text = c.text.substr(1, c.text.size() - 2);
        } else {
            c.text = part;
        }
        parts.push_back(c);
        if (br == std::string::npos) break;
        start = br + 4;
    }
    return parts;
}

}  // namespace docs

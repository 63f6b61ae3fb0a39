/*
 * Splits a text file into rows of tab-separated fields, one line at a time, without any quoting or
 * escaping.
 */
#include "tests/support/tsv_table.h"

#include <fstream>

std::vector<std::vector<std::string>> ReadTsvRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        // The file is read in binary mode, so the CR of a CR LF line end is still there.
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (;;)
        {
            const std::string::size_type tab = line.find('\t', start);
            // Without a further tab the length is larger than what is left, and substr stops at
            // the line's end. "a\t" gives "a" and an empty field.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
            {
                break;
            }
            start = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

// Readers of the facts files about the game's real data.
#include "game_facts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// getline gives no cell after a final tab, so that empty cell is added by hand: "a", tab, "b", tab
// splits into "a", "b" and "". An empty last column thus still counts in the readers' column
// checks.
std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t'))
        out.push_back(cell);
    if (!line.empty() && line.back() == '\t')
        out.push_back("");
    return out;
}

struct Row {
    int line;
    std::vector<std::string> cells;
};

// The data lines of a file (comments start with '#') split at tabs, with their line numbers.
bool ReadRows(const std::string &path, std::vector<Row> &out, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read '" + path + "'";
        return false;
    }
    std::string line;
    // Comment and blank lines are counted too, so n matches the line an editor shows.
    for (int n = 1; std::getline(in, line); n++) {
        // The carriage return goes before the empty test, so a blank line with CRLF ending is
        // skipped instead of becoming a row.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            out.push_back({n, SplitTabs(line)});
    }
    return true;
}

// The result is false in every case, so a reader can return it directly; with a null error only
// the message is lost.
bool Fail(std::string *error, const std::string &path, int line, const std::string &why)
{
    if (error)
        *error = path + ":" + std::to_string(line) + ": " + why;
    return false;
}

// A whole decimal number.
bool ReadNumber(const std::string &cell, int &out)
{
    char *end = nullptr;
    long n = std::strtol(cell.c_str(), &end, 10);
    // On an empty cell strtol stops at once on the terminator, which would pass for a full parse,
    // so it needs its own test. "12x" stops at the x and is refused.
    if (cell.empty() || *end != '\0')
        return false;
    out = (int)n;
    return true;
}

} // namespace

std::string FACT_Path(const std::string &file)
{
    return std::string(QEL_FACTS_DIR) + "/" + file;
}

bool FACT_ReadSpriteFrames(const std::string &path, std::vector<FactSprite> &out, std::string *error)
{
    std::vector<Row> rows;
    if (!ReadRows(path, rows, error))
        return false;
    // Cleared only once the file could be read; a bad row further down leaves the rows before it
    // in out.
    out.clear();
    for (const auto &[n, cells] : rows) {
        if (cells.size() != 3 || cells[0].size() != 4 || (cells[2] != "yes" && cells[2] != "no"))
            return Fail(error, path, n, "expected a sprite name, its frames and yes or no");
        FactSprite s;
        s.name = cells[0];
        s.first_game = cells[2] == "yes";
        std::istringstream frames(cells[1]);
        std::string f;
        while (frames >> f) {
            // The letter due follows from the frames kept so far: "A0 B8" gives "08", while "A0
            // C0" fails at C0 because B was due. The size test comes first, so both characters
            // exist when they are read.
            if (f.size() != 2 || f[0] != char('A' + s.frames.size()) || (f[1] != '0' && f[1] != '8'))
                return Fail(error, path, n, "frame '" + f + "' out of order or not 0 or 8 rotations");
            s.frames += f[1];
        }
        if (s.frames.empty())
            return Fail(error, path, n, "no frames");
        out.push_back(s);
    }
    return true;
}

bool FACT_ReadThingTypes(const std::string &path, std::vector<FactThingType> &out, std::string *error)
{
    std::vector<Row> rows;
    if (!ReadRows(path, rows, error))
        return false;
    out.clear();
    for (const auto &[n, cells] : rows) {
        if (cells.size() != 6)
            return Fail(error, path, n, "expected six columns");
        FactThingType t;
        // Only this cell is parsed. The others stay text, so an empty one passes as not known.
        if (!ReadNumber(cells[0], t.editor_number))
            return Fail(error, path, n, "bad editor number");
        t.radius = cells[1];
        t.height = cells[2];
        t.sprite = cells[3];
        t.spawn_frames = cells[4];
        t.classes = cells[5];
        out.push_back(t);
    }
    return true;
}

bool FACT_ReadMusicLumps(const std::string &path, std::vector<FactMusic> &out, std::string *error)
{
    std::vector<Row> rows;
    if (!ReadRows(path, rows, error))
        return false;
    out.clear();
    for (const auto &[n, cells] : rows) {
        FactMusic m;
        // Six characters plus the "d_" left out here fill the eight of a WAD lump name.
        if (cells.size() != 3 || !ReadNumber(cells[0], m.row) || cells[1].empty() || cells[1].size() > 6)
            return Fail(error, path, n, "expected a music row, a lump name of 1 to 6 characters and where it plays");
        m.name = cells[1];
        m.plays = cells[2];
        out.push_back(m);
    }
    return true;
}

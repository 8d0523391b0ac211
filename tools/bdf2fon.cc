// Converts a BDF bitmap font into the firmware's font file format:
//   height (1 byte), ranges (first, last: 16 bits each) ended by (0, 0), one 24-bit offset per
//   glyph plus one for the end, then the glyphs column by column, top row in bit 0.
//
// usage: bdf2fon [options] input.bdf output.fon
//   --ranges A-B,C-D  code points to include, decimal (default 32-126,160-255)
//   --proportional    trim blank columns on both sides of every glyph
//   --space N         width of blank glyphs in proportional mode (default half the cell)
//   --tabular         digits all as wide as the widest one (values do not jitter in boxes)
//   --bold            every column also inked where the one before is (one column wider)
//   --top N, --bottom N  drop N rows from the top or bottom of the cell
// The firmware adds one column of spacing after every glyph, so the blank right-hand column of
// a fixed cell is left out.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct BdfGlyph {
    int dwidth = 0;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<std::vector<bool>> rows;  // rows[k][c], k = 0 is the top row of the box
};

struct BdfFont {
    int ascent = -1, descent = -1;
    int box_h = 0, box_yoff = 0;
    int default_char = -1;
    std::map<int, BdfGlyph> glyphs;
};

struct Options {
    std::vector<std::pair<int, int>> ranges{{32, 126}, {160, 255}};
    bool proportional = false;
    int space = -1;
    bool tabular = false;
    bool bold = false;
    int top = 0, bottom = 0;
};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bdf2fon: %s\n", message.c_str());
    std::exit(1);
}

bool parse_font(std::istream &in, BdfFont *font) {
    std::string line;
    BdfGlyph glyph;
    int encoding = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONT_ASCENT") {
            words >> font->ascent;
        } else if (key == "FONT_DESCENT") {
            words >> font->descent;
        } else if (key == "FONTBOUNDINGBOX") {
            int w;
            words >> w >> font->box_h >> w >> font->box_yoff;
        } else if (key == "DEFAULT_CHAR") {
            words >> font->default_char;
        } else if (key == "STARTCHAR") {
            glyph = BdfGlyph{};
            encoding = -1;
        } else if (key == "ENCODING") {
            words >> encoding;
        } else if (key == "DWIDTH") {
            words >> glyph.dwidth;
        } else if (key == "BBX") {
            words >> glyph.w >> glyph.h >> glyph.xoff >> glyph.yoff;
        } else if (key == "BITMAP") {
            for (int k = 0; k < glyph.h; k++) {
                if (!std::getline(in, line)) return false;
                while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                    line.pop_back();
                if (line.size() > 16) return false;  // wider than 64 columns
                unsigned long long bits = std::strtoull(line.c_str(), nullptr, 16);
                int nbits = static_cast<int>(line.size() * 4);
                std::vector<bool> row(glyph.w);
                for (int c = 0; c < glyph.w && c < nbits; c++)
                    row[c] = (bits >> (nbits - 1 - c)) & 1;
                glyph.rows.push_back(row);
            }
        } else if (key == "ENDCHAR") {
            if (encoding >= 0) font->glyphs[encoding] = glyph;
        }
    }
    if (font->ascent < 0 || font->descent < 0) {
        font->descent = -font->box_yoff;
        font->ascent = font->box_h - font->descent;
    }
    return font->ascent + font->descent > 0;
}

// A glyph as columns of the cell, each column a vector of rows (true = inked).
using Columns = std::vector<std::vector<bool>>;

Columns cell_columns(const BdfFont &font, const BdfGlyph &g, const Options &opt, int height) {
    int width = g.dwidth;
    if (g.xoff + g.w > width) width = g.xoff + g.w;
    Columns cols(width > 0 ? width : 0, std::vector<bool>(height));
    for (int k = 0; k < g.h; k++) {
        int row = font.ascent - g.yoff - g.h + k - opt.top;
        if (row < 0 || row >= height) continue;
        for (int c = 0; c < g.w; c++) {
            int x = g.xoff + c;
            if (x >= 0 && x < width && g.rows[k][c]) cols[x][row] = true;
        }
    }
    return cols;
}

bool blank(const std::vector<bool> &column) {
    for (bool b : column)
        if (b) return false;
    return true;
}

Columns shape(Columns cols, const BdfGlyph &g, const Options &opt, int height) {
    if (opt.proportional) {
        size_t first = 0, last = cols.size();
        while (first < cols.size() && blank(cols[first])) first++;
        while (last > first && blank(cols[last - 1])) last--;
        if (first == last) {
            int space = opt.space >= 0 ? opt.space : (g.dwidth > 1 ? g.dwidth / 2 : 1);
            return Columns(space, std::vector<bool>(height));
        }
        cols = Columns(cols.begin() + static_cast<long>(first),
                       cols.begin() + static_cast<long>(last));
    } else {
        // Keep the cell less its spacing column, unless a glyph inks that column.
        size_t keep = g.dwidth > 1 ? static_cast<size_t>(g.dwidth - 1) : cols.size();
        while (cols.size() > keep && blank(cols.back())) cols.pop_back();
    }
    if (opt.bold && !cols.empty()) {
        Columns bold(cols.size() + 1, std::vector<bool>(height));
        for (size_t i = 0; i < bold.size(); i++)
            for (int r = 0; r < height; r++)
                bold[i][r] = (i < cols.size() && cols[i][r]) || (i > 0 && cols[i - 1][r]);
        cols = bold;
    }
    return cols;
}

// Centres every digit in the width of the widest one.
void make_tabular(std::vector<std::pair<int, Columns>> &glyphs, int height) {
    size_t widest = 0;
    for (auto &[code, cols] : glyphs)
        if (code >= '0' && code <= '9' && cols.size() > widest) widest = cols.size();
    for (auto &[code, cols] : glyphs) {
        if (code < '0' || code > '9') continue;
        size_t pad = widest - cols.size();
        Columns padded(pad / 2, std::vector<bool>(height));
        padded.insert(padded.end(), cols.begin(), cols.end());
        padded.resize(widest, std::vector<bool>(height));
        cols = padded;
    }
}

std::vector<std::pair<int, int>> parse_ranges(const std::string &text) {
    std::vector<std::pair<int, int>> ranges;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int first, last;
        if (std::sscanf(item.c_str(), "%d-%d", &first, &last) != 2) {
            if (std::sscanf(item.c_str(), "%d", &first) != 1) fail("bad range " + item);
            last = first;
        }
        if (first < 0 || last > 0xFFFF || first > last || (first == 0 && last == 0))
            fail("bad range " + item);
        ranges.emplace_back(first, last);
    }
    if (ranges.empty() || ranges.size() > 20) fail("between 1 and 20 ranges are needed");
    return ranges;
}

void put(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--ranges")
            opt.ranges = parse_ranges(value());
        else if (arg == "--proportional")
            opt.proportional = true;
        else if (arg == "--space")
            opt.space = std::atoi(value().c_str());
        else if (arg == "--tabular")
            opt.tabular = true;
        else if (arg == "--bold")
            opt.bold = true;
        else if (arg == "--top")
            opt.top = std::atoi(value().c_str());
        else if (arg == "--bottom")
            opt.bottom = std::atoi(value().c_str());
        else if (arg.rfind("--", 0) == 0)
            fail("unknown option " + arg);
        else
            files.push_back(arg);
    }
    if (files.size() != 2) fail("usage: bdf2fon [options] input.bdf output.fon");

    std::ifstream in(files[0]);
    BdfFont font;
    if (!in || !parse_font(in, &font)) fail("cannot read a BDF font from " + files[0]);
    int height = font.ascent + font.descent - opt.top - opt.bottom;
    if (height < 1 || height > 255) fail("glyph height out of range");

    std::vector<std::pair<int, Columns>> glyphs;
    for (auto [first, last] : opt.ranges) {
        for (int code = first; code <= last; code++) {
            auto it = font.glyphs.find(code);
            if (it == font.glyphs.end()) it = font.glyphs.find(font.default_char);
            if (it == font.glyphs.end()) {
                std::fprintf(stderr, "bdf2fon: no glyph for %d, left empty\n", code);
                glyphs.emplace_back(code, Columns{});
                continue;
            }
            glyphs.emplace_back(
                code, shape(cell_columns(font, it->second, opt, height), it->second, opt, height));
        }
    }
    if (opt.tabular) make_tabular(glyphs, height);

    int b = (height - 1) / 8 + 1;
    std::vector<uint8_t> bitmaps;
    std::vector<uint32_t> offsets;
    uint32_t base = 1 + 4 * static_cast<uint32_t>(opt.ranges.size() + 1) + 3 * (glyphs.size() + 1);
    for (auto &[code, cols] : glyphs) {
        offsets.push_back(base + static_cast<uint32_t>(bitmaps.size()));
        for (auto &column : cols) {
            for (int byte = 0; byte < b; byte++) {
                uint8_t bits = 0;
                for (int r = 0; r < 8 && byte * 8 + r < height; r++)
                    if (column[byte * 8 + r]) bits |= static_cast<uint8_t>(1 << r);
                bitmaps.push_back(bits);
            }
        }
    }
    offsets.push_back(base + static_cast<uint32_t>(bitmaps.size()));
    if (offsets.back() > 0xFFFFFF) fail("font too large for 24-bit offsets");

    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(height));
    for (auto [first, last] : opt.ranges) {
        put(out, static_cast<uint32_t>(first), 2);
        put(out, static_cast<uint32_t>(last), 2);
    }
    put(out, 0, 4);
    for (uint32_t offset : offsets) put(out, offset, 3);
    out.insert(out.end(), bitmaps.begin(), bitmaps.end());

    FILE *file = std::fopen(files[1].c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file))
        fail("cannot write " + files[1]);
    return 0;
}

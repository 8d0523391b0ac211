// Compiles the ASCII-art pictures of tools/art/ into the data folder's 16-bit bitmaps and into the
// run-length tables built into the firmware. See tools/art/README.md for the source format.
//
//   bmpgen ROOT           writes every output below the repository root ROOT
//   bmpgen ROOT --check   writes nothing; fails when a committed output differs from its source
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One picture as parse() reads it; bitmap() and rle_table() only read it. Once parse() has
// succeeded there is at least one row, all rows are equally wide and each pixel character has an
// entry in colors, so the writers use rows[0] for the width and colors.at() without handling a
// miss.
struct Art {
    std::string output;
    std::string format;  // "565", "1555" or "rle"
    // Exact number of runs the table must have, one byte each. It stays 0 when the format line
    // gives no number, and then each picture is refused as needing too many runs.
    size_t rle_bytes = 0;
    std::map<char, long> colors;  // RRGGBB, or -1 for transparent
    std::vector<std::string> rows;
};

constexpr long TRANSPARENT = -1;

bool fail(const fs::path &file, int line, const std::string &message) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    return false;
}

// Blocks of rows separated by blank lines are laid side by side, so icon strips read as icons.
bool add_block(const fs::path &file, int line, Art &art, std::vector<std::string> &block,
               bool first) {
    // Repeated blank lines and a blank end of file arrive here with nothing gathered and must
    // change nothing.
    if (block.empty()) return true;
    if (first) {
        art.rows = block;
    } else {
        // Row i of the block continues row i of the picture, so heights must agree while widths
        // may differ: a block 8 wide followed by one 5 wide gives rows of 13 pixels.
        if (block.size() != art.rows.size()) return fail(file, line, "block height differs");
        for (size_t i = 0; i < block.size(); i++) art.rows[i] += block[i];
    }
    block.clear();
    return true;
}

bool parse(const fs::path &file, Art &art) {
    std::ifstream in(file);
    std::string text;
    int line = 0;
    bool pixels = false, first_block = true;
    std::vector<std::string> block;
    while (std::getline(in, text)) {
        line++;
        // A carriage return left by getline would count as a pixel and would keep a blank line
        // from ending its block.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // This also applies between pixel rows, so a row cannot begin with ';', and a comment does
        // not end a block.
        if (!text.empty() && text[0] == ';') continue;
        if (pixels) {
            if (text.empty()) {
                // add_block() empties the block, so its state is noted first. Blank lines straight
                // after "pixels" leave first_block set, and the first real block still starts the
                // picture instead of being compared with zero rows.
                bool was_empty = block.empty();
                if (!add_block(file, line, art, block, first_block)) return false;
                if (!was_empty) first_block = false;
                continue;
            }
            for (char c : text)
                if (!art.colors.count(c))
                    return fail(file, line, std::string("no colour for '") + c + "'");
            if (!block.empty() && text.size() != block[0].size())
                return fail(file, line, "row width differs");
            block.push_back(text);
            continue;
        }
        std::istringstream words(text);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "output") {
            words >> art.output;
        } else if (key == "format") {
            words >> art.format;
            if (art.format == "rle") words >> art.rle_bytes;
        } else if (key == "color") {
            std::string c, value;
            words >> c >> value;
            if (c.size() != 1) return fail(file, line, "colour name must be one character");
            art.colors[c[0]] = value == "transparent" ? TRANSPARENT : std::stol(value, nullptr, 16);
        } else if (key == "pixels") {
            pixels = true;
        } else {
            return fail(file, line, "unknown key " + key);
        }
    }
    // The last block needs no blank line after it, so it is added here.
    if (!add_block(file, line, art, block, first_block)) return false;
    if (art.output.empty() || art.rows.empty()) return fail(file, line, "no output or no pixels");
    if (art.format != "565" && art.format != "1555" && art.format != "rle")
        return fail(file, line, "format must be 565, 1555 or rle");
    // Checked after the loop because the format line may come after the colours. A transparent
    // colour is refused even when no pixel uses it.
    for (auto &[c, value] : art.colors)
        if (value == TRANSPARENT && art.format != "1555")
            return fail(file, line, "only the 1555 format has transparency");
    return true;
}

// Low byte first whatever the host's byte order, as the bitmap format wants: 0x7C00 is written as
// 00 7C.
void put16(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint16_t pixel16(long rgb, bool alpha) {
    // Must come first: -1 shifted and masked would give white. The result 0 has the alpha bit
    // clear, while opaque black in 1555 is 0x8000.
    if (rgb == TRANSPARENT) return 0;
    uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    // The low bits of each colour are dropped. FF8000 gives 31, 16, 0 and so 0xFE00 here, but 31,
    // 32, 0 and so 0xFC00 in 565, where green has six bits.
    if (alpha) return static_cast<uint16_t>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Bit-field bitmap with a version 4 info header: the masks sit at file offsets 54..69.
std::string bitmap(const Art &art) {
    const bool alpha = art.format == "1555";
    const uint32_t w = static_cast<uint32_t>(art.rows[0].size());
    const uint32_t h = static_cast<uint32_t>(art.rows.size());
    // Each row is filled up to a multiple of four bytes: 5 pixels take 10 bytes, and (10 + 3) & ~3
    // gives 12.
    const uint32_t stride = (w * 2 + 3) & ~3u;
    const uint32_t data_offset = 14 + 108;
    std::string out = "BM";
    put32(out, data_offset + stride * h);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, 108);  // info header size
    put32(out, w);
    put32(out, h);  // positive: rows bottom-up
    put16(out, 1);
    put16(out, 16);
    put32(out, 3);  // bit fields
    put32(out, stride * h);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // These masks tell the reader where the colours sit and must agree with the shifts in
    // pixel16().
    put32(out, alpha ? 0x7C00 : 0xF800);
    put32(out, alpha ? 0x03E0 : 0x07E0);
    put32(out, 0x001F);
    put32(out, alpha ? 0x8000 : 0);
    put32(out, 0x73524742);  // sRGB
    out.append(48, '\0');    // end points and gamma, unused with sRGB
    // The test comes before the decrement, so row runs from h - 1 down to 0 without the unsigned
    // counter wrapping inside the loop.
    for (uint32_t row = h; row-- > 0;) {
        for (char c : art.rows[row]) put16(out, pixel16(art.colors.at(c), alpha));
        out.append(stride - w * 2, '\0');
    }
    return out;
}

// Runs of at most 127 pixels; split further (never merged) until the table has its fixed size.
bool rle_table(const fs::path &file, const Art &art, std::string &out) {
    // Each run is (on, length). Runs carry on across row ends, so a reader has to count pixels
    // against the width.
    std::vector<std::pair<bool, int>> runs;
    for (const std::string &row : art.rows) {
        for (char c : row) {
            // Only pure white is off; even FEFEFE counts as on.
            bool on = art.colors.at(c) != 0xFFFFFF;
            if (!runs.empty() && runs.back().first == on && runs.back().second < 127)
                runs.back().second++;
            else
                runs.push_back({on, 1});
        }
    }
    if (runs.size() > art.rle_bytes)
        return fail(file, 0,
                    "needs " + std::to_string(runs.size()) + " runs, more than " +
                        std::to_string(art.rle_bytes));
    // Halving the longest run keeps the picture the same and adds one byte: 127 becomes 64 and 63.
    // The longest run is searched afresh each time because the insertion invalidates the iterator.
    while (runs.size() < art.rle_bytes) {
        auto longest = std::max_element(runs.begin(), runs.end(),
                                        [](auto &a, auto &b) { return a.second < b.second; });
        if (longest->second < 2) return fail(file, 0, "too few pixels to fill the table");
        int half = longest->second / 2;
        longest->second -= half;
        runs.insert(longest + 1, {longest->first, half});
    }
    const size_t w = art.rows[0].size(), h = art.rows.size();
    char line[128];
    std::snprintf(line, sizeof line,
                  "// Generated by tools/bmpgen from tools/art/%s; edit the picture, not this.\n",
                  file.filename().c_str());
    out = line;
    out +=
        "// Width, height and byte count (big-endian), then runs: bit 7 set, bits 0..6 length.\n";
    out += "constexpr uint8_t usb_logo[] = {\n";
    // Each number is split into two bytes, high one first: a width of 300 gives 0x01, 0x2C.
    std::snprintf(line, sizeof line, "    0x%02zX, 0x%02zX, 0x%02zX, 0x%02zX, 0x%02zX, 0x%02zX,\n",
                  w >> 8, w & 0xFF, h >> 8, h & 0xFF, runs.size() >> 8, runs.size() & 0xFF);
    out += line;
    for (size_t i = 0; i < runs.size(); i++) {
        if (i % 12 == 0) out += "   ";
        // A run of 5 is 0x85 when on and 0x05 when off. The limit of 127 keeps the length out of
        // bit 7.
        std::snprintf(line, sizeof line, " 0x%02X,", (runs[i].first ? 0x80 : 0) | runs[i].second);
        out += line;
        if (i % 12 == 11 || i + 1 == runs.size()) out += "\n";
    }
    out += "};\n";
    return true;
}

// A file that cannot be opened reads as empty, so --check reports a missing output as different.
std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--check") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT [--check]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const bool check = argc == 3;
    std::vector<fs::path> sources;
    for (const auto &entry : fs::directory_iterator(root / "tools/art"))
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    // Directory order is unspecified; sorting makes the messages come in the same order each time.
    std::sort(sources.begin(), sources.end());
    int errors = 0;
    for (const fs::path &src : sources) {
        Art art;
        std::string bytes;
        // bitmap() cannot fail, so the comma expression stores its result and yields false. A
        // faulty picture is counted and the others are still handled.
        if (!parse(src, art) ||
            (art.format == "rle" ? !rle_table(src, art, bytes) : (bytes = bitmap(art), false))) {
            errors++;
            continue;
        }
        const fs::path out = root / art.output;
        if (check) {
            if (read_file(out) != bytes) {
                std::fprintf(stderr, "%s is not what %s gives; run tools/bmpgen\n",
                             art.output.c_str(), src.filename().c_str());
                errors++;
            }
            continue;
        }
        fs::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary) << bytes;
        std::printf("%s: %zu x %zu\n", art.output.c_str(), art.rows[0].size(), art.rows.size());
    }
    return errors ? 1 : 0;
}

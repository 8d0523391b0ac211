// Golden pictures of the headless display for the unit tests.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "display/lcd.h"
#include "tests/support/framebuffer.h"

namespace headless {
namespace {
bool write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out.flush());
}

// `actual` against the golden file `rel` below tests/, or with QARO_UPDATE_GOLDEN=1 written to
// it. A failure shows `screen`, and the expected and actual content where they are text.
::testing::AssertionResult matches(const std::string &rel, const std::string &actual,
                                   const std::string &screen, bool text) {
    const std::string path = std::string(QARO_SOURCE_DIR) + "/tests/" + rel;
    const char *update = std::getenv("QARO_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        if (!write_file(path, actual))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (QARO_UPDATE_GOLDEN=1 writes it); screen:\n"
               << screen;
    std::ostringstream expected;
    expected << in.rdbuf();
    if (expected.str() == actual) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "screen differs from " << path;
    if (text)
        failure << "\nexpected:\n" << expected.str() << "actual:\n" << actual;
    else
        failure << "; it shows:\n" << screen;
    return failure;
}
}  // namespace

::testing::AssertionResult MatchesGolden(const std::string &rel, int x, int y, int w, int h) {
    const std::string actual = screen_ascii(x, y, w, h);
    return matches(rel, actual, actual, true);
}

::testing::AssertionResult MatchesGoldenPng(const std::string &rel) {
    return matches(rel, png_bytes(lcd.framebuffer, GOLDEN_PNG_SCALE), screen_ascii(), false);
}

}  // namespace headless

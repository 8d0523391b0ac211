/*
 * Tests the INI parser through a handler that records its calls, and the file functions beneath it
 * on real folders. Each entry of a table gives a text, the calls expected from it, the answers the
 * handler gives and the expected result; one parameterized test runs them all. The result is 0 for
 * success, otherwise the number of the first line in error, and -1 for a file that cannot be
 * opened. The remaining tests cover mounting, directory listing, existence checks and emptying a
 * file.
 */
#include "config/ini.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {
// Holds copies of the texts, so comparing them after the parse does not depend on the parser's
// buffers.
struct Call {
    std::string section, key, value;
    bool operator==(const Call &) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to show a call in a failure
// message.
void PrintTo(const Call &c, std::ostream *os) {
    *os << "[" << c.section << "] \"" << c.key << "\" = \"" << c.value << "\"";
}

// Records every call; answers `answers[i]` to the i-th call (1 once they run out).
struct Recorder {
    std::vector<Call> calls;
    std::vector<int> answers;
};

// Before any section the parser must pass an empty section name, not null, since the strings are
// built from the pointers. An answer of 1 accepts the line, -1 stops the parse, and other values
// count as an error on that line.
int record(void *user, const char *section, const char *key, const char *value) {
    auto *r = static_cast<Recorder *>(user);
    // Taken before the call is stored, so the first call gets answers[0].
    size_t i = r->calls.size();
    r->calls.push_back({section, key, value});
    return i < r->answers.size() ? r->answers[i] : 1;
}

int parse_text(const std::string &text, Recorder &r) {
    // The size is passed explicitly so that NUL bytes inside the text reach the parser. The text
    // must outlive the stream, which reads from its memory.
    FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!file) file = std::tmpfile();  // fmemopen refuses an empty buffer on some systems
    int result = ini_parse_file(file, record, &r);
    std::fclose(file);
    return result;
}

std::string lines_of(int n) {
    std::string text;
    // lines_of(2) gives k1=1 and k2=2, each with a line end.
    for (int i = 1; i <= n; i++) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return text;
}

struct Case {
    const char *name;
    std::string text;
    std::vector<Call> calls;
    // 0, or the number of the first line in error.
    int result;
    // Left empty, it makes the handler accept each call.
    std::vector<int> answers = {};
};

// Shows a failing case by its name instead of a dump of the object.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Longer than the 49 characters kept of a section name. This and long_line must stay above CASES,
// which reads them while it is initialized.
const std::string long_name(60, 's');
// Pieces of 199 bytes: "=" at 1, 200 and 400 makes each piece of a 450-byte line a key line.
const std::string long_line = [] {
    // The pieces start at 0, 199 and 398. The first two have one byte before their separator and
    // 197 after it; the last has two before and 49 after. They count as three lines, so the bad
    // line that follows is number 4.
    std::string s(450, 'x');
    s[1] = s[200] = s[400] = '=';
    return s;
}();

// Line numbers count pieces read, not line ends: k= with 197 more bytes fills the first piece, its
// line end is the second, and the bad line is reported as 3. When the handler stops the parse, an
// error from an earlier line still gives the result: answers 0 and -1 return 1.
const Case CASES[] = {
    {"empty file", "", {}, 0},
    {"only blanks and comments", "\n  \n; one\n# two\n   ; three\n\t\n", {}, 0},
    {"keys before any section", "a=1\nb = 2\n", {{"", "a", "1"}, {"", "b", "2"}}, 0},
    {"byte-order mark on line 1", "\xEF\xBB\xBFk=v\n", {{"", "k", "v"}}, 0},
    {"byte-order mark on line 2 is text",
     "a=1\n\xEF\xBB\xBFk=v\n",
     {{"", "a", "1"}, {"", "\xEF\xBB\xBFk", "v"}},
     0},
    {"byte-order mark then section", "\xEF\xBB\xBF[s]\nk=v\n", {{"s", "k", "v"}}, 0},
    {"two bytes of a mark are text",
     "\xEF\xBB"
     "Ak=v\n",
     {{"",
       "\xEF\xBB"
       "Ak",
       "v"}},
     0},
    {"inline comment", "key = value ; comment\n", {{"", "key", "value"}}, 0},
    {"semicolon inside a value", "a=x;y\n", {{"", "a", "x;y"}}, 0},
    {"hash inside a value", "a=x #y\n", {{"", "a", "x #y"}}, 0},
    {"empty value and empty key", "a=\n=b\n", {{"", "a", ""}, {"", "", "b"}}, 0},
    {"colon separator", "a : b\n", {{"", "a", "b"}}, 0},
    {"equals wins over an earlier colon", "a:b=c\n", {{"", "a:b", "c"}}, 0},
    {"colon stays in the value", "a=b:c\n", {{"", "a", "b:c"}}, 0},
    {"all white space is stripped", " \t k \v= \f v \r\n", {{"", "k", "v"}}, 0},
    {"CRLF line ends", "[s]\r\nk=v\r\n", {{"s", "k", "v"}}, 0},
    {"no line end at the end", "[s]\nk=v", {{"s", "k", "v"}}, 0},
    {"text after the bracket is ignored", "[s] tail\nk=v\n", {{"s", "k", "v"}}, 0},
    {"section name kept as written", "[ My Sec ]\nk=v\n", {{" My Sec ", "k", "v"}}, 0},
    {"section name cut to 49",
     "[" + long_name + "]\nk=v\n",
     {{long_name.substr(0, 49), "k", "v"}},
     0},
    {"missing bracket keeps the section", "[s]\n[broken\nk=v\n", {{"s", "k", "v"}}, 2},
    {"bracket behind a comment", "[s]\n[t ;x]\nk=v\n", {{"s", "k", "v"}}, 2},
    {"comment hides the separator", "a ;=1\nb=2\n", {{"", "b", "2"}}, 1},
    {"line without separator", "a=1\nnothing here\nb=2\n", {{"", "a", "1"}, {"", "b", "2"}}, 2},
    {"first error line is kept", "a=1\nbad\nc=3\nworse\n", {{"", "a", "1"}, {"", "c", "3"}}, 2},
    {"NUL ends the piece's text",
     std::string("a=b\0c=d\ne=f\n", 12),
     {{"", "a", "b"}, {"", "e", "f"}},
     0},
    {"binary bytes are ordinary text", "k=\x80\xff\xfe\n", {{"", "k", "\x80\xff\xfe"}}, 0},
    {"line of 450 bytes is three lines",
     long_line + "\nbad\n",
     {{"", "x", long_line.substr(2, 197)},
      {"", "x", long_line.substr(201, 197)},
      {"", "xx", long_line.substr(401)}},
     4},
    {"198 bytes and the line end are one piece",
     "k=" + std::string(196, 'x') + "\nbad\n",
     {{"", "k", std::string(196, 'x')}},
     2},
    {"199 bytes leave the line end for a piece of its own",
     "k=" + std::string(197, 'x') + "\nbad\n",
     {{"", "k", std::string(197, 'x')}},
     3},
    {"handler error goes on",
     "a=1\nb=2\nc=3\n",
     {{"", "a", "1"}, {"", "b", "2"}, {"", "c", "3"}},
     2,
     {1, 0, 1}},
    {"any result but 1 is an error", "a=1\nb=2\n", {{"", "a", "1"}, {"", "b", "2"}}, 1, {2, 1}},
    {"stop on line 3 of 10",
     lines_of(10),
     {{"", "k1", "1"}, {"", "k2", "2"}, {"", "k3", "3"}},
     3,
     {1, 1, -1}},
    {"stop keeps an earlier error",
     "a=1\nb=2\nc=3\n",
     {{"", "a", "1"}, {"", "b", "2"}},
     1,
     {0, -1}},
};

class IniParseTest : public HeadlessTest, public ::testing::WithParamInterface<Case> {};

TEST_P(IniParseTest, CallsAndResult) {
    const Case &c = GetParam();
    Recorder r;
    // Must be set before the parse, since record looks the answers up during it.
    r.answers = c.answers;
    EXPECT_EQ(parse_text(c.text, r), c.result);
    EXPECT_EQ(r.calls, c.calls);
}

// GoogleTest allows only letters, digits and underscores in these names, so other characters
// become underscores. Names in CASES must also stay distinct after that change.
std::string case_name(const ::testing::TestParamInfo<Case> &param) {
    std::string name;
    for (const char *p = param.param.name; *p; p++) {
        // The cast matters because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Lines, IniParseTest, ::testing::ValuesIn(CASES), case_name);

using FileTest = HeadlessTest;

TEST_F(FileTest, ParseByPath) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("a.ini", "[s]\nk=v\nbad\n");
    Recorder r;
    EXPECT_EQ(ini_parse("a.ini", record, &r), 3);
    EXPECT_EQ(r.calls, (std::vector<Call>{{"s", "k", "v"}}));
    EXPECT_EQ(CONFIG_IniParse("a.ini", record, &r), 3);
    // Both parses append to the same recorder, one call each.
    EXPECT_EQ(r.calls.size(), 2u);

    Recorder none;
    // -1 cannot be confused with a line number, and the handler must not have been called.
    EXPECT_EQ(ini_parse("missing.ini", record, &none), -1);
    EXPECT_EQ(CONFIG_IniParse("missing.ini", record, &none), -1);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(FileTest, MountEntersTheDataFolder) {
    DataFolder folder(DataFolder::EMPTY);
    // Starts from the folder above the data folder, so that FS_Mount has something to enter.
    ASSERT_EQ(chdir(folder.root().c_str()), 0);
    EXPECT_EQ(FS_Mount(), 1);
    folder.write("here.txt", "x");
    // The relative path is found only if the mount changed the working directory.
    EXPECT_EQ(fexists("here.txt"), 1);
    EXPECT_EQ(FS_Mount(), 0);  // no data folder inside the data folder
}

TEST_F(FileTest, ListingCutsNamesAndEnds) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("list/model1.ini", "");
    folder.write("list/averylongname.ini", "");
    folder.write("list/sub/x", "");

    ASSERT_EQ(FS_OpenDir("list"), 1);
    std::vector<std::string> names;
    // Twelve characters and the terminator, so averylongname.ini comes back as averylongnam.
    char name[13];
    while (FS_ReadDir(name)) names.push_back(name);
    FS_CloseDir();
    // The order of directory entries is not defined, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "averylongnam", "model1.ini", "sub"}));

    EXPECT_EQ(FS_ReadDir(name), 0);  // nothing open
    EXPECT_EQ(FS_OpenDir("missing"), 0);
    // A failed open must leave nothing to read either.
    EXPECT_EQ(FS_ReadDir(name), 0);
}

TEST_F(FileTest, ExistsOnlyWhatCanBeRead) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model1.ini", "name=x\n");
    EXPECT_EQ(fexists("models/model1.ini"), 1);
    EXPECT_EQ(fexists("models/model2.ini"), 0);
    EXPECT_EQ(fexists(""), 0);
}

TEST_F(FileTest, EmptyKeepsLengthWithZeroBytes) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("datalog.bin", "hello world");
    FILE *file = std::fopen("datalog.bin", "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 5, SEEK_SET);
    // If this byte were written out after the zeros, it would show up at offset 5 in the final
    // comparison.
    std::fputc('!', file);  // still buffered when emptied
    fempty(file);
    // Emptying also goes back to the start, so the A lands on byte 0 and ten zero bytes follow,
    // keeping the 11 bytes of the original text.
    EXPECT_EQ(std::ftell(file), 0);
    std::fputc('A', file);
    std::fclose(file);
    EXPECT_EQ(folder.read("datalog.bin"), std::string("A\0\0\0\0\0\0\0\0\0\0", 11));
}
}  // namespace

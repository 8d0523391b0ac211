// The examples of the README's tools section, run as shown: each "$ build/..." command runs in a
// copy of the shipped data folder (after the files its "$ cat" blocks show were written there),
// and its output must read as the README prints it, "..." standing for lines left out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/data_folder.h"
#include "tests/tools/run_program.h"

namespace {
// Splits the tools section of the README into commands with their printed lines, then works
// through them in order. The commands share one data folder, so a file must be shown before the
// command that reads it, and what one command changes is seen by those after it. Each program's
// output is cut into lines here and matched by compare, whose empty result means agreement.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty when `output` reads as `expected`; else what differs.
std::string compare(const std::vector<std::string> &expected,
                    const std::vector<std::string> &output) {
    // The index of the first output line not yet matched. For a, "...", d against a, b, c, d it is
    // 1 after a, the gap skips to index 3, and it ends at 4, the size of the output.
    size_t at = 0;
    bool gap = false;
    for (const std::string &line : expected) {
        // The first test keeps blank lines away from substr, which throws when given npos.
        if (line.find_first_not_of(' ') != std::string::npos &&
            line.substr(line.find_first_not_of(' ')) == "...") {
            gap = true;
            continue;
        }
        size_t found = at;
        if (gap) {
            while (found < output.size() && output[found] != line) found++;
        }
        if (found >= output.size() || output[found] != line) {
            return "expected \"" + line + "\" at output line " + std::to_string(found + 1) +
                   (found < output.size() ? ", found \"" + output[found] + "\"" : "");
        }
        at = found + 1;
        gap = false;
    }
    // A "..." at the end leaves gap set, so further output is accepted.
    if (!gap && at != output.size()) return "more output from \"" + output[at] + "\" on";
    return "";
}

struct Example {
    std::string command;  // after "$ "
    std::vector<std::string> lines;
};

TEST(ReadmeExamples, ToolsSectionRunsAsShown) {
    std::ifstream in(std::string(QARO_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md";
    std::vector<Example> examples;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## Tools for pilots";
        if (!in_section) continue;
        if (line.rfind("    $ ", 0) == 0) {
            // Six characters are the four of the indent and "$ ".
            examples.push_back({line.substr(6), {}});
        } else if (line.rfind("    ", 0) == 0 && !examples.empty()) {
            examples.back().lines.push_back(line.substr(4));
        } else if (!line.empty() && !examples.empty() && !examples.back().command.empty()) {
            // The empty command closes the example: indented text after prose is collected there
            // and never compared. Blank lines neither close an example nor count as output.
            examples.push_back({"", {}});  // prose ends an example
        }
    }
    DataFolder folder(DataFolder::SHIPPED);
    int run = 0;
    for (const Example &e : examples) {
        if (e.command.rfind("cat ", 0) == 0) {
            std::string text;
            for (const std::string &line : e.lines) text += line + "\n";
            folder.write(e.command.substr(4), text);
            continue;
        }
        if (e.command.rfind("build/", 0) != 0) continue;
        std::string command = e.command.substr(6);
        std::string program = command.substr(0, command.find(' '));
        std::string args = command.substr(program.size());
        // The README names files from the source folder, but the program runs inside the data
        // folder, so the 18 characters of this prefix are removed wherever they occur.
        for (size_t at; (at = args.find("filesystem/qaro10/")) != std::string::npos;) {
            args.erase(at, 18);
        }
        ASSERT_TRUE(program == "qaro10-air" || program == "qaro10-check") << e.command;
        ProgramRun r = run_program(program == "qaro10-air" ? QARO_AIR_BIN : QARO_CHECK_BIN, args);
        EXPECT_EQ(compare(e.lines, lines_of(r.output)), "") << e.command << "\n" << r.output;
        run++;
    }
    // Without a minimum, a renamed heading would leave no examples and the test would still pass.
    EXPECT_GE(run, 4) << "the tools section shows both programs at work";
}
}  // namespace

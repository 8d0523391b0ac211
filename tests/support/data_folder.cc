/*
 * Gives a test a directory tree of its own under the system's temporary directory and makes the
 * data folder inside it the current directory. Relative paths therefore land in the copy, not in
 * the repository. The current directory belongs to the whole process, so overlapping objects must
 * end in reverse order of creation.
 */
#include "tests/support/data_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string DataFolder::shipped() { return std::string(QARO_SOURCE_DIR) + "/filesystem/qaro10"; }

DataFolder::DataFolder(Contents contents) {
    previous_cwd_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "qaro10-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so afterwards pattern holds the real name.
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    dir_ = root_ + "/filesystem/qaro10";
    fs::create_directories(dir_);
    if (contents == SHIPPED) fs::copy(shipped(), dir_, fs::copy_options::recursive);
    fs::current_path(dir_);
}

DataFolder::~DataFolder() {
    std::error_code ignored;
    // Step out before deleting; the error_code overloads keep the destructor from throwing.
    fs::current_path(previous_cwd_, ignored);
    fs::remove_all(root_, ignored);
}

std::string DataFolder::path(const std::string &rel) const { return dir_ + "/" + rel; }

void DataFolder::write(const std::string &rel, const std::string &content) const {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string DataFolder::read(const std::string &rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DataFolder::exists(const std::string &rel) const { return fs::exists(path(rel)); }

void DataFolder::remove(const std::string &rel) const {
    std::error_code ignored;
    fs::remove_all(path(rel), ignored);
}

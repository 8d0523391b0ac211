#pragma once
// A temporary data folder for tests: "<tmp>/filesystem/qaro10", empty or a copy of the shipped
// one. While the object lives the process works inside it, as after FS_Mount.
#include <string>

class DataFolder {
  public:
    enum Contents { EMPTY, SHIPPED };
    explicit DataFolder(Contents contents = SHIPPED);
    ~DataFolder();
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    std::string root() const { return root_; }       // holds "filesystem/qaro10"
    std::string path(const std::string &rel) const;  // a path inside the data folder
    void write(const std::string &rel, const std::string &content) const;
    std::string read(const std::string &rel) const;  // empty if missing
    bool exists(const std::string &rel) const;
    void remove(const std::string &rel) const;

    static std::string shipped();  // the repository's data folder

  private:
    std::string root_;
    std::string dir_;
    std::string previous_cwd_;
};

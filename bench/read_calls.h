#pragma once
// Read system calls of this process so far (an unbuffered file read is one each), -1 where the
// kernel does not tell.
#include <fstream>
#include <string>

inline long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

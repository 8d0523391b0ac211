#pragma once
// Runs one of the built programs in the current folder and keeps what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ProgramRun {
    int status;          // exit status, -1 when it did not exit normally
    std::string output;  // standard output and standard error, as printed
};

inline ProgramRun run_program(const std::string &program, const std::string &args) {
    std::string command = "'" + program + "' " + args + " 2>&1";
    ProgramRun run = {-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

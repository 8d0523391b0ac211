#pragma once
// The CPU's own instruction counter for this thread, where the kernel allows it (read_count()
// gives -1 elsewhere; callgrind then gives the figures).
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

struct InstructionCounter {
    int fd = -1;
    InstructionCounter() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd >= 0) close(fd);
    }
    InstructionCounter(const InstructionCounter &) = delete;
    InstructionCounter &operator=(const InstructionCounter &) = delete;
    long read_count() const {
        long long n = 0;
        return fd >= 0 && read(fd, &n, sizeof n) == sizeof n ? static_cast<long>(n) : -1;
    }
};

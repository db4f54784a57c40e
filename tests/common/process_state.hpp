#pragma once
// Whether a process started by a test (or by the program under test) is
// still alive.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kilnar::testing {

// True when the process exists and is not a zombie waiting for its parent
// after a moment's grace: a process just killed may take a little while to go.
inline bool still_runs(int pid) {
    const auto runs = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const std::size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
    };
    for (int i = 0; i < 1000 && runs(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return runs();
}

}  // namespace kilnar::testing

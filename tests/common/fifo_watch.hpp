#pragma once
// A FIFO that tells whether anything opened it for reading, without ever
// leaving a reader blocked: while the watch lives, a thread keeps offering
// a writer end and, when a reader is there, hands it `content` and closes.
//
// Typical use:
//     testing::FifoWatch fifo(dir / "Dockerfile", "FROM opened\n");
//     run_the_code_under_test();
//     EXPECT_FALSE(fifo.opened());
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace kilnar::testing {

class FifoWatch {
public:
    explicit FifoWatch(std::filesystem::path path, std::string content = "FROM opened\n")
        : path_(std::move(path)), content_(std::move(content)) {
        std::filesystem::create_directories(path_.parent_path());
        if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // Without a reader a non-blocking open for writing fails at once.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                opened_ = true;
                static_cast<void>(::write(fd, content_.data(), content_.size()));
                ::close(fd);
            }
        });
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Whether a reader opened the FIFO so far.
    bool opened() const { return opened_; }

private:
    std::filesystem::path path_;
    std::string content_;
    std::atomic<bool> opened_{false};
    std::jthread writer_;  // last: stopped and joined before the rest goes
};

}  // namespace kilnar::testing

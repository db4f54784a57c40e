/*
 * Runs run_language_server on a thread of this process, wired to two pipes, and gives the test the
 * client end. The client writes framed JSON-RPC messages into to_server_ and reads the server's
 * output through reader_, whose reads go to read_before_deadline and so stop at the deadline that
 * each receive call sets. A test usually calls initialize, then request or notify followed by
 * response or receive_until. close_input ends the server's input, and exit_status waits for its
 * return value. The destructor closes the input itself and drains whatever output is left, so a
 * test need not read every reply.
 */
#pragma once
// A language server of this process on a pair of pipes, and the client end
// of them: for tests and benchmarks that talk the protocol without starting
// the program.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "run/run_request.hpp"
#include "server/language_server.hpp"
#include "server/message_framing.hpp"

namespace kilnar::testing {

class LspPipeClient {
public:
    // request_ is declared before thread_ and so is built first, which the server thread relies on
    // because it reads request_ through this. reader_ only stores the lambda, and it first reads
    // from from_server_[0] when receive is called, after the pipes exist.
    explicit LspPipeClient(RunRequest request = {}, ServerOptions options = {})
        : request_(std::move(request)),
          reader_([this](char* buffer, std::size_t size) { return read_before_deadline(buffer, size); }) {
        // Element 0 of each pipe is its read end. The server reads to_server_[0] and writes
        // from_server_[1], and the client holds the other two ends.
        if (::pipe(to_server_) != 0 || ::pipe(from_server_) != 0) throw std::runtime_error("pipe");
        // status_ is written by this thread. It is read only after a join, which orders the write
        // before the read.
        thread_ = std::thread(
            [this, options] { status_ = run_language_server(request_, to_server_[0], from_server_[1], options); });
    }
    ~LspPipeClient() {
        close_input();
        // What is left is read, so that the server never waits on a full pipe.
        std::thread drain([this] {
            char buffer[4096];
            while (::read(from_server_[0], buffer, sizeof buffer) > 0) {
            }
        });
        // The server is joined while the drain runs. Only after the server has ended is its write
        // end closed, which makes the drain's read return 0 so the drain thread can end. If that
        // end were closed earlier, later server writes would fail. If the drain were joined first,
        // it would wait on a write end that is still open.
        if (thread_.joinable()) thread_.join();
        ::close(from_server_[1]);
        drain.join();
        ::close(to_server_[0]);
        ::close(from_server_[0]);
    }
    LspPipeClient(const LspPipeClient&) = delete;
    LspPipeClient& operator=(const LspPipeClient&) = delete;

    // The loop is needed because write may accept only part of the bytes. A failed or zero-byte
    // write drops the rest silently, as happens after close_input has set the descriptor to -1.
    void send_raw(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(to_server_[1], bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // frame_message adds the protocol framing to the serialised JSON. send_raw stays public so a
    // test can send bytes without this framing.
    void send(const nlohmann::json& message) { send_raw(frame_message(message.dump())); }
    void request(int id, std::string_view method, nlohmann::json params) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    }
    void notify(std::string_view method, nlohmann::json params) {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }

    // The next message from the server; none when it ended or sent nothing
    // in time (the client then stays ended).
    std::optional<nlohmann::json> receive(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // deadline_ is shared with read_before_deadline, which reader_.next() reaches through the
        // constructor's lambda, and every call starts a fresh timeout. A frame whose content is
        // not valid JSON makes nlohmann::json::parse throw.
        deadline_ = std::chrono::steady_clock::now() + timeout;
        const Frame frame = reader_.next();
        if (frame.status != FrameStatus::Message) return std::nullopt;
        return nlohmann::json::parse(frame.content);
    }
    // Messages until one that `wanted` takes, which is returned.
    std::optional<nlohmann::json> receive_until(const std::function<bool(const nlohmann::json&)>& wanted,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // The timeout restarts for each message, so the total wait can exceed it while unwanted
        // messages keep arriving. Those unwanted messages are discarded.
        while (auto message = receive(timeout)) {
            if (wanted(*message)) return message;
        }
        return std::nullopt;
    }
    // A notification has no id, so value yields null, which never equals id. A server-to-client
    // request that happens to carry the same id would match as well.
    std::optional<nlohmann::json> response(int id) {
        return receive_until(
            [id](const nlohmann::json& message) { return message.value("id", nlohmann::json()) == id; });
    }

    // initialize (with `capabilities`) and initialized.
    nlohmann::json initialize(nlohmann::json capabilities = nlohmann::json::object(), nlohmann::json extra = {}) {
        // extra is merged over these params with update, so its keys replace processId, rootUri or
        // capabilities of the same name. An extra that is not an object is ignored.
        nlohmann::json params = {
            {"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", std::move(capabilities)}};
        if (extra.is_object()) params.update(extra);
        // The id is fixed at 1, so an earlier message with id 1 would be taken as the initialize
        // answer.
        request(1, "initialize", std::move(params));
        auto answer = response(1);
        // initialized is sent whether or not an answer arrived. Without an answer the function
        // returns null JSON.
        notify("initialized", nlohmann::json::object());
        return answer.value_or(nlohmann::json());
    }

    void close_input() {
        // Setting the descriptor to -1 makes a second call, such as the one in the destructor, do
        // nothing. The server's read end then sees end of input.
        if (to_server_[1] >= 0) ::close(to_server_[1]);
        to_server_[1] = -1;
    }
    // Waits for the server to end and returns its status.
    int exit_status() {
        // joinable turns false after the first join, so later calls return the stored status at
        // once, and the destructor skips its own join.
        if (thread_.joinable()) thread_.join();
        return status_;
    }

private:
    std::ptrdiff_t read_before_deadline(char* buffer, std::size_t size) {
        while (true) {
            // The time left is recomputed on each pass, so a poll interrupted by a signal resumes
            // with only what remains. The millisecond cast truncates, so less than 1 ms left
            // already counts as expired. A timeout or poll error returns -1; otherwise read's
            // result is passed back as is, 0 at end of stream.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) return -1;
            pollfd watched{from_server_[0], POLLIN, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return -1;
            return ::read(from_server_[0], buffer, size);
        }
    }

    RunRequest request_;
    // Index 1 is the client's write end and becomes -1 once closed; index 0 is the server's input.
    int to_server_[2] = {-1, -1};
    // Index 0 is read by the client. Index 1 is written by the server and closed in the destructor
    // only after the server has ended.
    int from_server_[2] = {-1, -1};
    std::chrono::steady_clock::time_point deadline_;
    MessageReader reader_;
    std::thread thread_;
    // Stays -1 until the server thread returns.
    int status_ = -1;
};

}  // namespace kilnar::testing

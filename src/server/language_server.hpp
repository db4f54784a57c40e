#pragma once
// `kilnar server`: a Language Server Protocol (3.17) server over a pair of
// descriptors (standard input and output in the program). It lints every
// open Dockerfile from the editor's text as it changes and publishes the
// findings as diagnostics, offers the rules' help on hover and suppression
// comments as code actions, and lints again when configuration changes.
//
// Threads: one reads messages, one lints, one runs the ShellCheck passes;
// the loop that owns the documents and writes every message is the
// caller's. Changes that come quickly are coalesced (the newest wins), and a
// lint finished for a text that has changed since is dropped, never
// published.
#include <chrono>
#include <cstddef>

#include "run/run_request.hpp"
#include "server/message_framing.hpp"

namespace kilnar {

struct ServerOptions {
    // How long a document must stay unchanged before it is linted: a burst
    // of keystrokes costs one lint, and a lint of a 1,000-line file (a few
    // milliseconds) still publishes well within 20 ms of the last change.
    std::chrono::milliseconds debounce{4};
    FramingLimits limits;
    // The client's messages read but not yet handled, at most: past either
    // bound the reader waits (a didChange first merges into one of the same
    // document queued before it). One message is always taken, whatever its
    // size.
    std::size_t queued_messages = 256;
    std::size_t queued_bytes = std::size_t{128} << 20;
    // On leaving, end the ShellCheck children still running, so that the
    // exit waits for none of them. The program's own server does; a test
    // that runs servers inside its process must not, as no child could
    // start after it.
    bool end_children_on_exit = false;
};

// Serves until the `exit` notification, the end of the input or a failed
// write, and returns the exit status: 0 when `shutdown` came first, else 1.
int run_language_server(const RunRequest& request, int input, int output, const ServerOptions& options = {});

}  // namespace kilnar

// Parses arbitrary valid UTF-8 and checks the relations every parse result
// must keep (raw equals the span's bytes, spans on character boundaries,
// lines and columns agreeing with offsets).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../tests/parser/invariants.hpp"
#include "fuzz_support.hpp"
#include "parser/parser.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!kilnar::is_valid_utf8(text)) return -1;  // the parser takes valid UTF-8 only
    const kilnar::ParsedDockerfile parsed = kilnar::parse_dockerfile(text);
    const std::string problem = kilnar::testing::check_invariants(text, parsed);
    if (!problem.empty()) kilnar::fuzzing::fail("invariant broken", problem);
    return 0;
}

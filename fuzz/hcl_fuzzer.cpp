// Parses arbitrary text as HCL and evaluates every attribute it holds, in
// blocks too: neither may crash, hang or grow without bound, and a parse
// error must name its line and column.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/hcl.hpp"
#include "support/hcl_eval.hpp"

namespace {

void evaluate_all(const kilnar::HclBody& body, kilnar::HclVariables& variables) {
    for (const kilnar::HclAttribute& attribute : body.attributes) {
        auto value = kilnar::evaluate_hcl(*attribute.value, variables);
        // Later attributes may use earlier ones, so values can build on each other.
        if (value) variables[attribute.name] = std::move(*value);
    }
    for (const kilnar::HclBlock& block : body.blocks) evaluate_all(block.body, variables);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto file = kilnar::parse_hcl(text);
    if (!file) {
        if (!file.error().message().starts_with("line ")) {
            std::fprintf(stderr, "parse error without a position: %s\n", file.error().message().c_str());
            std::abort();
        }
        return 0;
    }
    kilnar::HclVariables variables{{"list", kilnar::HclValue::tuple({kilnar::HclValue::string("a")})}};
    evaluate_all(file->body(), variables);
    return 0;
}

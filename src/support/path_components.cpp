#include "support/path_components.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    const bool absolute = !path.empty() && path.front() == '/';
    if (absolute) out.push_back("/");
    bool first = true;
    for (const std::string_view piece : split(path, '/')) {
        if (piece.empty()) continue;
        if (piece != "." || (first && !absolute)) out.push_back(piece);
        first = false;
    }
    return out;
}

namespace {

// The root, then ".", then "..", then names.
int component_rank(std::string_view component, bool root) {
    if (root) return 0;
    if (component == ".") return 1;
    if (component == "..") return 2;
    return 3;
}

}  // namespace

int compare_path_components(std::string_view a, std::string_view b) {
    const auto left = path_components(a);
    const auto right = path_components(b);
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int left_rank = component_rank(left[i], i == 0 && a.front() == '/');
        const int right_rank = component_rank(right[i], i == 0 && b.front() == '/');
        if (left_rank != right_rank) return left_rank < right_rank ? -1 : 1;
        if (const int order = left[i].compare(right[i]); order != 0) return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

}  // namespace kilnar

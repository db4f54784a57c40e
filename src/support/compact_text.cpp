/*
 * Builds the heap blocks that owned CompactText values point at, chooses at run time between
 * referencing and copying texts that are claimed to be static, and prints a text through its view.
 */
#include "support/compact_text.hpp"

#include <ostream>

namespace kilnar {

const char* CompactText::owned_block(std::string_view text) {
    // An empty text gets the shared literal instead of a block, so is_owned stays false and
    // release deletes nothing.
    if (text.empty()) return "";
    char* block = new char[kTextAt + text.size() + 1];
    block[0] = static_cast<char>(kOwnedMark);
    const std::size_t size = text.size();
    std::memcpy(block + kSizeAt, &size, sizeof size);
    std::memcpy(block + kTextAt, text.data(), size);
    block[kTextAt + size] = '\0';
    return block;
}

CompactText CompactText::of_static(std::string_view text) {
    const bool whole = text.data() != nullptr && text.data()[text.size()] == '\0' &&
                       (text.empty() || static_cast<unsigned char>(text.front()) != kOwnedMark) &&
                       text.find('\0') == std::string_view::npos;
    if (!whole) return copy(text);
    CompactText result;
    result.data_ = text.data();
    return result;
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

}  // namespace kilnar

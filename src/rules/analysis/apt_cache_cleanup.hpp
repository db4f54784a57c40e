#pragma once
// Whether a RUN script removes apt's package lists, so that an apt install
// before it leaves no cache in the image. Offsets play no part: the answer is
// for the whole script.
//
// Typical use, as a package_cleanup.hpp cleanup test:
//     CacheReachesImage cache_reaches_image(instructions, apt_cache_cleaned);
#include <string_view>

namespace kilnar {

// The apt cleanup test: the script removes /var/lib/apt/lists (or what lies
// in it), runs `apt-get dist-clean`/`distclean`, or starts bash and names a
// brace-expansion path "/var/lib/{...apt...}".
bool apt_cache_cleaned(std::string_view script);

}  // namespace kilnar

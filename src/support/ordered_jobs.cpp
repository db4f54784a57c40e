/*
 * Counts the processors this process may run on from its affinity mask, falling back to
 * hardware_concurrency, and never returns 0.
 */
#include "support/ordered_jobs.hpp"

#include <sched.h>

namespace kilnar {

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace kilnar

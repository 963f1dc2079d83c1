/*
 * Estimates free cores from the processor count and /proc/loadavg: 8 cores at load 2.6 give 8 - 3
 * = 5. An unreadable load counts as 0.
 */
#include "docketeer/store/pages/ordered_work.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace docketeer::pages {

int IdleCores() {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    double load = 0;
    std::ifstream in("/proc/loadavg");
    if (!(in >> load) || load < 0) load = 0;
    return std::clamp(cores - static_cast<int>(load + 0.5), 1, cores);
}

}  // namespace docketeer::pages

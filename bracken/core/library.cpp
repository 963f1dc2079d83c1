/*
 * Holds the one process-wide LibraryState, built on the first call.
 */
#include "core/library.h"

namespace bracken {

LibraryState& Library() {
    static LibraryState state;
    return state;
}

}  // namespace bracken

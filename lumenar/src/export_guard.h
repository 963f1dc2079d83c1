// Nothing may escape a C export: short memory, or a library refusing an
// image, answers like an unreadable page.
#pragma once

#include <exception>

namespace lumenar {

/// Runs an export's body; `failure` when it throws.
template <class T, class Fn>
T Guarded(T failure, Fn&& body) noexcept {
    try {
        return body();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace lumenar

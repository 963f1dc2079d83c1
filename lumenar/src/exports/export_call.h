// The one path from a C export's handles to its result: each handle locked
// and its view checked, the body run on the views, and nothing thrown past
// the C boundary (short memory, or a library refusing an image, answers like
// an unreadable page). Every export goes through RunExport.
#pragma once

#include "adapters/bridge.h"
#include "adapters/packed_dib.h"

namespace lumenar {

/// body(page) on the opened page; `failure` when the handle is dead, its
/// header malformed, its depth one the page kind cannot read, or when the
/// body throws. Page is DibInput (depths 1, 8, 24, 32) or, for the analysis
/// exports that read the grey work image, PageMemory (also 4 and 16 bits).
template <class Page = DibInput, class T, class Fn>
T RunExport(DibHandle h, T failure, Fn&& body) noexcept {
    try {
        const Page page(h);
        if (!page.ok()) return failure;
        return body(page);
    } catch (...) {
        return failure;
    }
}

/// The same for an export of two pages: both must open.
template <class T, class Fn>
T RunExport(DibHandle h1, DibHandle h2, T failure, Fn&& body) noexcept {
    try {
        const DibInput first(h1);
        const DibInput second(h2);
        if (!first.ok() || !second.ok()) return failure;
        return body(first, second);
    } catch (...) {
        return failure;
    }
}

}  // namespace lumenar

// A PDF of A4 pages of typed English text (Helvetica, 11 pt, 46 lines), each
// page's words drawn at random from a fixed list: the document the PDF
// import and text-layer benchmarks render and recognise.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "docketeer/store/import/tests/test_pdf.h"

namespace bench {

inline std::string TextPdf(int pages) {
    static const char* const kWords[] = {"archive", "ledger",  "invoice", "contract", "page",   "scanner", "record",
                                         "account", "payment", "total",   "number",   "date",   "office",  "binder",
                                         "folder",  "letter",  "signed",  "copy",     "annual", "report"};
    std::mt19937 rng(7);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            std::to_string(page + 1) + " 0 R >>");
        std::string content = "BT /F1 11 Tf 14 TL 56 790 Td\n";
        for (int line = 0; line < 46; ++line) {
            std::string text;
            for (int w = 0; w < 11; ++w) text += std::string(w ? " " : "") + kWords[rng() % 20];
            content += "(" + text + ") '\n";
        }
        content += "ET\n0 0 0 RG 56 40 483 1 re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return docketeer::import::testing::AssemblePdf(objects);
}

}  // namespace bench

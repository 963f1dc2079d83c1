// A few-line PDF writer for tests: pages of a given size in points, each
// blank or with a black box drawn on it; optionally locked by a password
// (a standard security handler whose user password is not empty).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace docketeer::import::testing {

struct TestPage {
    bool ink = true;
    double widthPt = 595, heightPt = 842;
};

/// A PDF file of `objects` (object i + 1) with its cross-reference table;
/// `trailerExtra` goes into the trailer after the catalog, object 1.
inline std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "") {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

inline std::string MakePdf(const std::vector<TestPage>& pages, bool locked = false) {
    std::vector<std::string> objects;  // object i + 1
    std::string kids;
    const int first = 3;  // 1 catalog, 2 page tree, then a page and its content per page
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", pages[i].widthPt, pages[i].heightPt);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " +
                          std::to_string(first + 2 * i + 1) + " 0 R >>");
        std::string content = pages[i].ink ? "0 0 0 rg 100 100 200 300 re f" : "";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    if (locked) {
        // Keys no empty password opens: the reader must ask for one.
        const std::string key(64, 'A');
        objects.push_back("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <" + key + "> /U <" + key + "> >>");
    }
    return AssemblePdf(objects, locked ? " /Encrypt " + std::to_string(objects.size()) +
                                             " 0 R /ID [<0123456789ABCDEF> <0123456789ABCDEF>]"
                                       : "");
}

}  // namespace docketeer::import::testing

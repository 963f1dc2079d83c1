#include "core/text_helper.h"

#include <cstring>
#include <vector>

namespace bracken {

std::unique_ptr<char[]> CTextHelper::LoadResString(UINT id, HMODULE module) {
    std::vector<char> buffer(kMaxResourceChars + 1);
    int length = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return nullptr;
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), buffer.data(), length);
    copy[length] = '\0';
    return copy;
}

std::unique_ptr<char[]> CTextHelper::CopyString(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

int CTextHelper::CountLines(const char* text) {
    if (!text || !*text) return 1;
    int feeds = 0;
    size_t length = 0;
    for (const char* p = text; *p; ++p, ++length) feeds += *p == '\n';
    if (feeds == 0) return 1;
    char last = text[length - 1];
    return feeds + (last == '\n' || last == '\r' ? 0 : 1);
}

size_t CTextHelper::FitBytes(const char* text, size_t maxBytes) {
    size_t at = 0;
    while (text[at]) {
        size_t step = IsDBCSLeadByteEx(kTextCodePage, static_cast<BYTE>(text[at])) && text[at + 1] ? 2 : 1;
        if (at + step > maxBytes) break;
        at += step;
    }
    return at;
}

}  // namespace bracken

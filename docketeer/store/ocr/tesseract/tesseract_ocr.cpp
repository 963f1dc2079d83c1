#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dib/dib.h"

namespace docketeer::ocr {

namespace {

constexpr int kDefaultDpi = 300;
// Orientation needs only the shapes of letters: a page is looked at no
// finer than this, which keeps one page well under a second.
constexpr int kOrientationDpi = 200;

/// A page as top-down 8-bit grey rows.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8); }

/// The page in grey, every `step`-th pixel each way (1 for all).
bool ToGrey(DibHandle dib, int step, GreyPage* out) {
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return false;
    if (v.bitCount == 16) return false;
    uint8_t lut[256] = {};
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < v.paletteEntries)
            lut[i] = Luma(v.palette[i].rgbRed, v.palette[i].rgbGreen, v.palette[i].rgbBlue);
        else
            lut[i] = static_cast<uint8_t>(i);
    }
    out->width = (v.width + step - 1) / step;
    out->height = (v.height + step - 1) / step;
    out->pixels.assign(static_cast<size_t>(out->width) * out->height, 255);
    for (int y = 0; y < out->height; ++y) {
        const uint8_t* row = v.Row(v.height - 1 - y * step);
        uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * out->width;
        for (int x = 0; x < out->width; ++x) {
            const int sx = x * step;
            switch (v.bitCount) {
                case 1:
                    dst[x] = lut[(row[sx >> 3] >> (7 - (sx & 7))) & 1];
                    break;
                case 2:
                    dst[x] = lut[(row[sx >> 2] >> (6 - 2 * (sx & 3))) & 3];
                    break;
                case 4:
                    dst[x] = lut[(row[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 15];
                    break;
                case 8:
                    dst[x] = lut[row[sx]];
                    break;
                case 24:
                    dst[x] = Luma(row[3 * sx + 2], row[3 * sx + 1], row[3 * sx]);
                    break;
                case 32:
                    dst[x] = Luma(row[4 * sx + 2], row[4 * sx + 1], row[4 * sx]);
                    break;
                default:
                    break;
            }
        }
    }
    return true;
}

// Pages are recognised on several threads at once, one engine each: an
// engine's own thread team (OpenMP, four threads in its LSTM steps) would
// only compete with the other pages for the cores. Parallel regions started
// on this thread run on it alone; the setting belongs to the calling thread,
// and OMP_THREAD_LIMIT is read only when the runtime loads.
void NoThreadTeamsOnThisThread() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    if (auto levels = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) levels(0);
}

bool HasModel(const std::string& dir, const std::string& language) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir + "/" + language + ".traineddata", ec);
}

class TesseractOcr final : public OcrEngine {
public:
    explicit TesseractOcr(std::string tessdata) : tessdata_(std::move(tessdata)) {}
    ~TesseractOcr() override {
        for (auto& [lang, idle] : apis_)
            for (auto& api : idle) api->End();
    }

    std::optional<int> UprightTurn(DibHandle page, int32_t) override {
        Lease api(*this, "osd", tesseract::OEM_TESSERACT_ONLY);
        if (!api) return std::nullopt;
        int dpi = PageDpi(page);
        const int step = std::max(1, dpi / kOrientationDpi);
        GreyPage grey;
        if (!ToGrey(page, step, &grey)) return std::nullopt;
        api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        api->SetImage(grey.pixels.data(), grey.width, grey.height, 1, grey.width);
        api->SetSourceResolution(std::max(70, dpi / step));
        int orientDeg = 0;
        float orientConf = 0, scriptConf = 0;
        const char* script = nullptr;
        const bool found = api->DetectOrientationScript(&orientDeg, &orientConf, &script, &scriptConf);
        api->Clear();
        if (!found) return std::nullopt;
        // tesseract reports how far the text is turned clockwise; turning
        // on to a full circle sets it upright.
        return (360 - orientDeg % 360) % 360;
    }

    std::vector<Word> Words(DibHandle page, int32_t dpi, int32_t languageId, const std::atomic<bool>* cancel) override {
        std::vector<Word> words;
        Lease api(*this, TesseractLanguage(languageId), tesseract::OEM_LSTM_ONLY);
        if (!api) return words;
        GreyPage grey;
        if (!ToGrey(page, 1, &grey)) return words;
        if (dpi <= 0) dpi = kDefaultDpi;
        api->SetPageSegMode(tesseract::PSM_AUTO);
        api->SetImage(grey.pixels.data(), grey.width, grey.height, 1, grey.width);
        api->SetSourceResolution(dpi);
        // tesseract asks its monitor before every word whether to go on.
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = [](void* flag, int) { return static_cast<const std::atomic<bool>*>(flag)->load(); };
        monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
        const bool failed = api->Recognize(cancel != nullptr ? &monitor : nullptr) != 0;
        // A cancelled page holds stand-ins for the words it skipped.
        if (failed || (cancel != nullptr && cancel->load())) {
            api->Clear();
            return words;
        }
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_WORD)) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                if (!text || !*text.get()) continue;
                Word w;
                w.text = text.get();
                it->BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom);
                int ll = 0, lt = 0, lr = 0, lb = 0;
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &ll, &lt, &lr, &lb))
                    w.fontSizePx = lb - lt;
                else
                    w.fontSizePx = w.bottom - w.top;
                w.fontSizePt = w.fontSizePx * 72.0 / dpi;
                w.confidence = it->Confidence(tesseract::RIL_WORD);
                words.push_back(std::move(w));
            } while (it->Next(tesseract::RIL_WORD));
        }
        api->Clear();
        return words;
    }

private:
    static int PageDpi(DibHandle page) {
        platform::ScopedGlobalLock lock(page);
        platform::DibView v;
        if (!v.Open(lock.get(), lock.size())) return kDefaultDpi;
        const int dpi = platform::PpmToDpi(v.header->biXPelsPerMeter);
        return dpi >= 70 ? dpi : kDefaultDpi;
    }

    using Api = std::unique_ptr<tesseract::TessBaseAPI>;

    /// A started engine of a model for one page, back to the idle ones
    /// afterwards. Engines are kept for the run (starting one reads its
    /// model file, which costs more than a page); one engine serves one
    /// page at a time, so pages recognised at once each get their own.
    class Lease {
    public:
        Lease(TesseractOcr& owner, const std::string& lang, tesseract::OcrEngineMode mode)
            : owner_(owner), lang_(lang), api_(owner.Take(lang, mode)) {}
        ~Lease() {
            if (api_) owner_.Give(lang_, std::move(api_));
        }
        explicit operator bool() const { return api_ != nullptr; }
        tesseract::TessBaseAPI* operator->() const { return api_.get(); }

    private:
        TesseractOcr& owner_;
        std::string lang_;
        Api api_;
    };

    Api Take(const std::string& lang, tesseract::OcrEngineMode mode) {
        NoThreadTeamsOnThisThread();
        {
            std::lock_guard<std::mutex> g(m_);
            std::vector<Api>& idle = apis_[lang];
            if (!idle.empty()) {
                Api api = std::move(idle.back());
                idle.pop_back();
                return api;
            }
        }
        if (!HasModel(tessdata_, lang)) return nullptr;
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        api->SetVariable("debug_file", "/dev/null");
        if (api->Init(tessdata_.c_str(), lang.c_str(), mode) != 0) return nullptr;
        api->SetVariable("debug_file", "/dev/null");
        return api;
    }
    void Give(const std::string& lang, Api api) {
        std::lock_guard<std::mutex> g(m_);
        apis_[lang].push_back(std::move(api));
    }

    std::string tessdata_;
    std::mutex m_;
    std::map<std::string, std::vector<Api>> apis_;
};

}  // namespace

std::string FindTessdata() {
    if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) return env;
    for (const char* dir :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"})
        if (HasModel(dir, "osd")) return dir;
    return {};
}

std::unique_ptr<OcrEngine> CreateTesseractOcr(const std::string& tessdata) {
    const std::string dir = tessdata.empty() ? FindTessdata() : tessdata;
    if (dir.empty() || !HasModel(dir, "osd") || (!HasModel(dir, "chi_sim") && !HasModel(dir, "eng"))) return nullptr;
    return std::make_unique<TesseractOcr>(dir);
}

}  // namespace docketeer::ocr

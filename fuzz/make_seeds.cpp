// Writes the seed corpora of the fuzzers, made from the test fixtures, into
// <folder>/<fuzzer>/: small valid files of every kind each reader takes, a
// few hostile ones, and the inputs of faults found before, so that those
// stay covered.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/imageio/tests/fixtures.h"
#include "docketeer/store/pages/page_journal.h"
#include "fuzz/lumenar_input.h"

namespace {

namespace fs = std::filesystem;
namespace io = docketeer::imageio;
using io::testing::Pal;

// One fuzzer's corpus folder. The constructor creates it with its parents; files already there
// stay, except that Add replaces one of the same name.
class SeedFolder {
public:
    SeedFolder(const fs::path& root, const std::string& fuzzer) : dir_(root / fuzzer) { fs::create_directories(dir_); }
    const fs::path& dir() const { return dir_; }
    void Add(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    void Add(const std::string& name, const std::vector<uint8_t>& bytes) const {
        Add(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    fs::path dir_;
};

// Answers an empty vector when the seed does not exist. The stream buffer iterator reads raw
// bytes, so whitespace is kept.
std::vector<uint8_t> ReadSeed(const SeedFolder& seeds, const std::string& name) {
    std::ifstream in(seeds.dir() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Copies the whole block, header included, while it is locked. The handle still belongs to the
// caller.
std::vector<uint8_t> DibBytes(DibHandle dib) {
    platform::ScopedGlobalLock lock(dib);
    const auto* p = static_cast<const uint8_t*>(lock.get());
    return std::vector<uint8_t>(p, p + lock.size());
}

void ImageFiles(const SeedFolder& seeds) {
    struct Page {
        const char* name;
        int bits;
        Pal pal;
    };
    // Depths 1 and 8 appear twice because their palettes differ. The name becomes part of the file
    // name, as in "bmp_1dark".
    const Page pages[] = {{"1dark", 1, Pal::kDarkFirst}, {"1bright", 1, Pal::kBrightFirst}, {"4", 4, Pal::kColour},
                          {"8grey", 8, Pal::kGrey},      {"8palette", 8, Pal::kColour},     {"24", 24, Pal::kNone},
                          {"32", 32, Pal::kNone}};
    const fs::path tmp = seeds.dir() / "page.tmp";
    // Each image is written to a scratch file and gets its seed name only if the writer answers 1.
    // A failed write therefore leaves no partial seed under that name; it is reported and the
    // remaining seeds are still made.
    auto save = [&](const std::string& name, auto&& write) {
        if (write(tmp.string()) == 1) {
            fs::rename(tmp, seeds.dir() / name);
        } else {
            std::fprintf(stderr, "seed %s not written\n", name.c_str());
        }
    };
    for (const Page& p : pages) {
        // The lambdas below hold `rec` by reference, which works because save runs them at once;
        // the page is freed after the last of them.
        io::TImageRec rec{300, 200, io::testing::MakePage(29, 17, p.bits, p.pal)};
        const std::string n = p.name;
        save("bmp_" + n, [&](const std::string& path) { return io::SaveBMP(&rec, path); });
        save("jpg_" + n, [&](const std::string& path) { return io::SaveJPG(&rec, path); });
        // With BMP and JPEG this makes up to seven seeds for a page. A compression the writer
        // refuses for some depth only costs that one seed.
        for (int compression : {1, 4, 5, 7, 32773})
            save("tif_" + n + "_" + std::to_string(compression),
                 [&](const std::string& path) { return io::SaveTIF(&rec, path, compression, 0); });
        GlobalFree(rec.Dib);
    }
    {
        io::TImageRec a{150, 150, io::testing::MakePage(12, 9, 1, Pal::kDarkFirst)};
        io::TImageRec b{150, 150, io::testing::MakePage(10, 7, 24, Pal::kNone)};
        // The second call adds a page to the file the first one made, so it runs only after a
        // success. The pages differ in size, depth and compression, which lets the fuzzer's load
        // of the last page meet something other than the first.
        save("tif_two_pages", [&](const std::string& path) {
            return io::SaveTIF(&a, path, 4, 0) == 1 ? io::SaveTIF(&b, path, 5, 1) : 0;
        });
        GlobalFree(a.Dib);
        GlobalFree(b.Dib);
    }
    // The GIF maker is handed the same scratch path, so the removal has to come after it.
    // fs::remove does not mind if the file is already gone.
    seeds.Add("gif_two_frames", io::testing::TwoFrameGif(tmp));
    fs::remove(tmp);
    seeds.Add("jpg_progressive_grey", io::testing::ProgressiveJpeg(21, 13, false));
    seeds.Add("jpg_progressive_colour", io::testing::ProgressiveJpeg(21, 13, true));
    // Each entry is a TIFF tag, its type and its value. They describe 8 by 8 pixels with one 8-bit
    // sample, which matches the 64 bytes of data.
    seeds.Add("tif_hand_made_grey",
              io::testing::HandMadeTiff(
                  {{256, 4, 8}, {257, 4, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1}, {278, 4, 8}},
                  std::vector<uint8_t>(64, 0x80)));
    // Faults found before: sides whose product overflowed, a cut progressive
    // file declaring a page of gigabytes, a file declaring a huge page whose
    // image data ends at once (read to the end as grey, slowly).
    seeds.Add("fault_bmp_max_sides", io::testing::BmpHeaderOnly(INT32_MAX, INT32_MAX, 32));
    seeds.Add("fault_jpg_progressive_huge_cut", io::testing::TruncatedProgressiveJpeg(21777, 16385));
    // Builds on the "jpg_24" seed, so the loop above must have written it already. The bytes FF D9
    // are the JPEG end-of-image marker.
    seeds.Add("fault_jpg_huge_ended_early",
              io::testing::BaselineDeclaring(ReadSeed(seeds, "jpg_24"), 11008, 18761, 64, {0xFF, 0xD9}));
}

void LumenarInputs(const SeedFolder& seeds) {
    // The fixed start value makes every run produce the same words. They are drawn in sequence, so
    // adding a draw in the middle changes all seeds made after it.
    std::mt19937 rng(11);
    for (int bits : {1, 8, 24, 32}) {
        DibHandle page = io::testing::MakePage(23, 19, bits, bits == 1 ? Pal::kDarkFirst : Pal::kGrey);
        DibHandle grey = io::testing::MakePage(23, 19, 8, Pal::kGrey);
        // One seed for each export at each of four depths, 144 in all. The numbers 19 and 20 used
        // below are the ConvertHongTou cases of the fuzzer's switch and must move with them.
        for (int op = 0; op < fuzz::kLumenarExports; ++op) {
            fuzz::LumenarInput in;
            in.op = static_cast<uint8_t>(op);
            for (uint32_t& a : in.args) a = rng();
            in.first = DibBytes(page);
            // The red-stamp exports take a colour page and its grey twin.
            in.second = DibBytes(op == 19 || op == 20 ? grey : page);
            seeds.Add("op" + std::to_string(op) + "_" + std::to_string(bits), in.Bytes());
        }
        GlobalFree(page);
        GlobalFree(grey);
    }
    // Hostile headers: short, top-down, 16-bit, a colour table past the
    // block, rows past the block.
    DibHandle page = io::testing::MakePage(23, 19, 8, Pal::kGrey);
    const std::vector<uint8_t> good = DibBytes(page);
    GlobalFree(page);
    // Copies the good DIB and overwrites `width` bytes at offset `at`, lowest byte first: 300 over
    // four bytes becomes 2C 01 00 00.
    auto patched = [&](size_t at, uint32_t value, int width) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // The offsets are those of a BITMAPINFOHEADER: 0 its size, 4 the width, 8 the height, 14 the
    // bit count, 32 the colours used. The last entry cuts the block 20 bytes after the 40-byte
    // header.
    const std::vector<std::vector<uint8_t>> hostile = {
        patched(0, 12, 4),         patched(8, static_cast<uint32_t>(-19), 4),
        patched(14, 16, 2),        patched(32, 300, 4),
        patched(4, 0x7FFFFFFF, 4), std::vector<uint8_t>(good.begin(), good.begin() + 60)};
    for (size_t i = 0; i < hostile.size(); ++i) {
        // Rotate, Thumbnail, ConvertMode, GetObliquity, RemoveHole and Crop each get all six
        // damaged headers, 36 seeds. The second image stays good, so only the first one is at
        // fault.
        for (int op : {0, 7, 17, 24, 28, 31}) {
            fuzz::LumenarInput in;
            in.op = static_cast<uint8_t>(op);
            for (uint32_t& a : in.args) a = rng();
            in.first = hostile[i];
            in.second = good;
            seeds.Add("hostile" + std::to_string(i) + "_op" + std::to_string(op), in.Bytes());
        }
    }
}

void BookmarkFiles(const SeedFolder& seeds) {
    using namespace std::string_literals;
    // Must stay plain ASCII: the loop below makes UTF-16 by pairing each character with a zero
    // byte, which would be wrong for a multi-byte character.
    const std::string utf8 = "A\r\nP0000001\r\n\tB\r\n\r\n\t\tC\r\nP0000003\r\nD\r\n\r\n";
    seeds.Add("utf8", "\xEF\xBB\xBF" + utf8);
    // Byte order marks: FF FE for little-endian and FE FF for big-endian UTF-16.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char c : utf8) {
        le += std::string{c, '\0'};
        be += std::string{'\0', c};
    }
    seeds.Add("utf16le", le);
    seeds.Add("utf16be", be);
    seeds.Add("gbk", "\xCA\xE9\xC7\xA9\r\nP0000001\r\n\t\xB7\xA2\xC6\xB1\r\n\r\n"s);
    // Mixes a lone CR, a lone LF, the line separator U+2028 and CR LF in one file. The leading
    // mark is a literal of its own because the A after it would otherwise be read as another hex
    // digit.
    seeds.Add("mixed_breaks",
              "\xEF\xBB\xBF"
              "A\rP0000001\n\tB\xE2\x80\xA8\r  X\r\n\r\n"s);
    // The s suffix keeps the zero byte after B; as a plain C string the text would end there.
    seeds.Add("nul",
              "\xEF\xBB\xBF"
              "A\r\nP0000001\r\nB\0\r\n\r\n"s);
    // Fault found before: a code point above U+10FFFF loaded, then no save worked.
    seeds.Add("fault_above_unicode",
              "\xEF\xBB\xBF"
              "A\xF4\x90\x80\x80\r\n\r\n"s);
}

// The INI fuzzer reads a section, a key and a value first, each ended by a
// backslash and one more byte (a doubled backslash is one of the text).
std::string Field(const std::string& text) {
    // C:\X becomes C:\\X\| here, so a backslash inside the text cannot be taken for the end of the
    // field.
    std::string out;
    for (char c : text) out += c == '\\' ? "\\\\" : std::string(1, c);
    return out + "\\|";
}

void IniFiles(const SeedFolder& seeds) {
    const std::string settings =
        "; settings\r\n[SYSTEM]\r\nROOTPATH=/srv/archive/\r\n\r\n[ImagePorcess]\r\nThumbSize=200\r\nQuoted=\"a b\"\r\n";
    // The fields come in the order section, key, value. ROOTPATH already exists in the settings
    // text, so this seed aims at replacing a value.
    seeds.Add("settings", Field("SYSTEM") + Field("ROOTPATH") + Field("/new") + settings);
    // Here the section "New" is absent from the text, which also has a byte order mark, bare LF
    // breaks, blanks around "=" and a line with an empty key.
    seeds.Add("bom_lf", Field("New") + Field("K") + Field("v") + "\xEF\xBB\xBF[A]\nk = 1\n;c\n[b]\n=x\n");
    // The section and value contain backslashes, which Field doubles. The INI text after the
    // fields is not escaped and holds them singly.
    seeds.Add("transom", Field("HKEY_CURRENT_USER\\SOFTWARE\\QAV\\M100") + Field("\"HELP FILE\"") +
                             Field("\"C:\\X\\help.chm\"") +
                             "[HKEY_CURRENT_USER\\SOFTWARE\\QAV\\M100]\r\n\"HELP FILE\"=\"C:\\Old\\help.chm\"\r\n");
    // Faults found before: names that read back as something else, and a
    // value that kept a CR.
    seeds.Add("fault_key_blank", Field("SYSTEM") + Field(" K") + Field("1") + "[SYSTEM]\n");
    seeds.Add("fault_key_comment", Field("SYSTEM") + Field(";K") + Field("1") + "[SYSTEM]\n");
    seeds.Add("fault_key_section", Field("SYSTEM") + Field("[K") + Field("1") + "[SYSTEM]\n");
    seeds.Add("fault_section_blank", Field(" SYSTEM") + Field("K") + Field("1") + "[SYSTEM]\n");
    seeds.Add("fault_cr_cr", Field("A") + Field("K") + Field("v") + "[A]\nK=v\r\r");
}

void PdfFiles(const SeedFolder& seeds) {
    // One page with a filled box and a line of text; the offsets need not be
    // right: a reader has to cope with that too.
    const std::string page =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R"
        "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
        "4 0 obj<</Length 60>>stream\n0.5 g 10 10 80 40 re f BT /F1 12 Tf 100 50 Td (Invoice 12) Tj ET\n"
        "endstream endobj\n5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    seeds.Add("one_page", page);
    // The 11 is the length of the text being replaced, so both must change together; if the text
    // is not found, replace throws. The new box is 14400 units, or 200 inches, on each side.
    seeds.Add("huge_page", std::string(page).replace(page.find("0 0 200 100"), 11, "0 0 14400 14400"));
    seeds.Add("no_pages",
              "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
              "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
}

void XmlFiles(const SeedFolder& scan, const SeedFolder& bookmarks) {
    const std::string scanXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScanSettings version=\"1.0\">"
        "<template text=\"合同\"><chkbox name=\"chkDeskew\" value=\"1\"/>"
        "<combobox name=\"cbDPI\" value=\"300\"/><spinedit name=\"seCutPages\" value=\"7\"/></template>"
        "<template text=\"CurrentFormScanSettings\"/></ScanSettings>\n";
    scan.Add("templates", scanXml);
    scan.Add("empty", "");
    // A fault found before: an encoding that wrote a file no parser reads back.
    scan.Add("fault_unnamed_template",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScanSettings version=\"1.0\"><template teyt=\"x\"/>"
             "</ScanSettings>\n");
    // The declaration names UTF-7 although the bytes are plain ASCII, so only the declared
    // encoding is unusual.
    scan.Add("fault_utf7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<ScanSettings version=\"1.0\"/>\n");
    const std::string marks =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks version=\"1.0\">"
        "<Default><BookMark>目录</BookMark><BookMark>合同</BookMark></Default>"
        "<Folders><BookMark text=\"财务\"><BookMark>凭证</BookMark></BookMark></Folders>"
        "<BarCode><BookMark code=\"0123\">目录</BookMark></BarCode>"
        "<Templates><Template text=\"档案\"><BookMark text=\"封面\"/></Template></Templates></BookMarks>\n";
    bookmarks.Add("sections", marks);
    bookmarks.Add("fault_utf7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<BookMarks version=\"1.0\"/>\n");
}

void ExportIniFiles(const SeedFolder& seeds) {
    // The prefix starts with a blank and contains quotes, which a careless write would lose on the
    // way back. chkExportDir stands in two sections with different values.
    seeds.Add("settings",
              "[ItemIndex]\r\nrgExportType=2\r\ncbFileType1=9\r\n[Checked]\r\nchkExportDir=1\r\n"
              "[Value]\r\nseDigits=6\r\n[Text]\r\nedtPrefix= P \"x\"\r\n[Enabled]\r\nchkExportDir=0\r\n");
    seeds.Add("empty", "");
}

void SaneFrames(const SeedFolder& seeds) {
    // Random bytes from a fixed start value, the same in each run, in sizes of 512, 1536, 2560 and
    // 3584.
    std::mt19937 random(7);
    for (int i = 0; i < 4; ++i) {
        std::string bytes(512 + 1024 * i, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        seeds.Add("frame" + std::to_string(i), bytes);
    }
}

// Replace journals as a scan writes them ("$R/" is the archive root), one
// per stage a killed replacement can stop at, and hostile ones.
void ReplaceJournals(const SeedFolder& seeds) {
    // Ends each part with a zero byte, so an empty part still takes its place as a lone zero. That
    // lets the journals without a second temp file keep five parts.
    auto journal = [](std::initializer_list<const char*> parts) {
        std::string bytes;
        for (const char* p : parts) bytes += std::string(p) + '\0';
        return bytes;
    };
    seeds.Add("new_extension", journal({"$R/Images/t/f/A/P0000001.tif", "$R/Images/t/f/A/P0000001.jpg",
                                        "$R/Thumbnail/t/f/A/P0000001.bmp", "$R/temp/1.jpg", "$R/temp/thumb1.bmp"}));
    // The first two paths are equal here, where the seed above changes the extension, and the last
    // part is empty.
    seeds.Add("same_name", journal({"$R/Images/t/f/A/P0000001.tif", "$R/Images/t/f/A/P0000001.tif",
                                    "$R/Thumbnail/t/f/A/P0000001.bmp", "$R/temp/1.tif", ""}));
    seeds.Add("other_page", journal({"$R/Images/t/f/A/P0000002.tif", "$R/Images/t/f/A/P0000002.jpg",
                                     "$R/Thumbnail/t/f/A/P0000002.bmp", "$R/temp/1.jpg", "$R/temp/thumb1.bmp"}));
    // The last part names a file in the data folder instead of a temporary thumbnail.
    seeds.Add("database_thumb", journal({"$R/Images/t/f/A/P0000001.tif", "$R/Images/t/f/A/P0000001.jpg",
                                         "$R/Thumbnail/t/f/A/P0000001.bmp", "$R/temp/1.jpg", "$R/data/imaging.mdb"}));
    // The first path climbs out of the archive root with "..", while the others stay inside it.
    seeds.Add("outside", journal({"$R/../outside.tif", "$R/Images/t/f/A/outside.jpg", "$R/Thumbnail/t/f/A/outside.bmp",
                                  "$R/temp/1.jpg", ""}));
}

void Journals(const SeedFolder& seeds) {
    using namespace std::string_literals;
    namespace pages = docketeer::pages;
    const std::string dir = "/arc/Images/T/F/A/";
    pages::PageJournal j;
    j.title = "删除页面";
    // The three entries cover both outer paths present, an empty last one and an empty first one;
    // the middle path is filled in each.
    j.pages = {
        {dir + "P0000002.tif", dir + "P0000002.tif{0B2F1C3E-0000-4000-8000-000000000002}.tif", dir + "P0000001.tif"},
        {dir + "P0000001.tif", dir + ".pj-a.tif", ""},
        {"", dir + ".pj-b.jpg", dir + "P0000002.jpg"}};
    j.bookmarks = {{dir + "bookmark.dat", dir + ".pj-n.new", dir + ".pj-o.old"}};
    j.emptied = {"/arc/Images/T/F/B/"};
    // All paths in the journal lie under the root passed here.
    seeds.Add("page_journal", pages::EncodeJournal(j, "/arc/Images/"));
    // The same journal is encoded again with only its state changed, so the two seeds differ in
    // nothing else.
    j.state = pages::PageJournal::State::kUndoPlace;
    seeds.Add("page_journal_undo", pages::EncodeJournal(j, "/arc/Images/"));
    // Older versions wrote full paths.
    seeds.Add("page_journal_full",
              "DKPJ1\0"
              "2\0"
              "删除页面\0P\0"s +
                  dir + "P0000001.tif\0"s + dir + ".pj-a.tif\0\0END\0"s);
    // Bare file names, each ended by a zero byte, in contrast to the full paths of the "move"
    // seed.
    seeds.Add("renumber", "P0000003.tif{0B2F1C3E-0000-4000-8000-000000000002}.tif\0P0000002.tif\0"s);
    seeds.Add("move", dir + "P0000001.tif" + '\0' + "/arc/Images/T/F/B/PZ00001.tif" + '\0');
    // Fault found before: a renumbering journal that names itself as a page.
    seeds.Add("fault_renumber_itself", ".renumber-journal\0P0000001.tif\0"s);
}

}  // namespace

// Needs exactly one argument and answers 2 without it. Each maker gets its own subfolder, named
// after the fuzzer that reads it; XmlFiles fills two.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    ImageFiles(SeedFolder(root, "imageio_fuzzer"));
    LumenarInputs(SeedFolder(root, "lumenar_fuzzer"));
    BookmarkFiles(SeedFolder(root, "store_bookmarks_fuzzer"));
    IniFiles(SeedFolder(root, "platform_ini_fuzzer"));
    PdfFiles(SeedFolder(root, "pdf_import_fuzzer"));
    XmlFiles(SeedFolder(root, "scan_xml_fuzzer"), SeedFolder(root, "bookmarks_xml_fuzzer"));
    ExportIniFiles(SeedFolder(root, "export_ini_fuzzer"));
    SaneFrames(SeedFolder(root, "sane_frame_fuzzer"));
    ReplaceJournals(SeedFolder(root, "replace_journal_fuzzer"));
    Journals(SeedFolder(root, "store_journals_fuzzer"));
    return 0;
}

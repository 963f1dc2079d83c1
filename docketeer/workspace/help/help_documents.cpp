/*
 * Lays out the built-in guide text as a paged PDF and writes it, with the release notes, into the
 * program folder where either is missing. EnsureHelpDocuments decides per file and gives
 * WriteGuidePdf the path of a pending file. WriteGuidePdf feeds the chapters in order to a
 * GuideWriter, which tracks the open page, its number and the height left, while WrapText cuts the
 * paragraphs into lines. A failure travels up as false: further text is skipped, but the page and
 * the document are still closed.
 */
#include "docketeer/workspace/help/help_documents.h"

#include <filesystem>
#include <string_view>

#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::workspace::help {

namespace {

constexpr int kPageWidthPt = 595;  // A4
constexpr int kPageHeightPt = 842;
// Kept free on all four sides; paragraphs are set in by a further kBodyPt on the left.
constexpr double kMarginPt = 60;
constexpr double kTitlePt = 20;
constexpr double kHeadingPt = 14;
constexpr double kBodyPt = 11;
// Baseline distance as a multiple of the font size: body lines are 11 * 1.6 = 17.6 pt apart.
constexpr double kLineFactor = 1.6;

// Bytes of the UTF-8 character starting at `c`.
size_t CharBytes(unsigned char c) {
    // The high bits of the lead byte give the length: 0xE4 under the mask 0xF0 is 0xE0, so 3
    // bytes.
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    return 4;
}

// Writes the chapters page by page: a page ends where the next line would
// pass the bottom margin.
class GuideWriter {
public:
    GuideWriter(indexing::pdf::PdfApi& pdf, indexing::pdf::PdfHandle h) : pdf_(pdf), h_(h) {}

    // Titles and headings are not wrapped, so their text must fit on one line.
    bool Title(const std::string& text) {
        if (!Line(text, kTitlePt, kMarginPt)) return false;
        y_ -= kTitlePt;
        return true;
    }
    bool Heading(const std::string& text) {
        y_ -= kHeadingPt * 0.8;
        // Below 60 + 42 = 102 pt there is no room for the heading with text under it; y_ = 0
        // forces Line to start a new page.
        if (y_ - kHeadingPt * 3 < kMarginPt) y_ = 0;  // a heading does not end a page
        // Must come before the outline entry: Line may turn the page, and page_ is right only
        // after that.
        if (!Line(text, kHeadingPt, kMarginPt)) return false;
        // The chapter's outline entry goes to the page it starts on.
        return pdf_.CreateBookMarkPDF(h_, Utf16(text),
                                      "destination={type fitwindow page " + std::to_string(page_) + "}") > 0;
    }
    bool Paragraph(const std::string& text) {
        // Leaves 595 - 71 - 60 = 464 pt for text, which holds 42 Chinese characters at 11 pt.
        const double indent = kMarginPt + kBodyPt;
        for (const std::string& line : WrapText(text, kBodyPt, kPageWidthPt - indent - kMarginPt))
            if (!Line(line, kBodyPt, indent)) return false;
        y_ -= kBodyPt * 0.4;
        return true;
    }
    // Closes the last page; when none was opened there is nothing to close, which counts as
    // success.
    bool Finish() { return !open_ || pdf_.ClosePagePDF(h_); }

private:
    // Draws one line under the previous one, turning the page first if needed. Heights run from
    // the bottom edge up: on a new page y_ is 842 - 60 = 782, and a 20 pt title gets its baseline
    // at 782 - 32 = 750.
    bool Line(const std::string& text, double sizePt, double xPt) {
        if (!open_ || y_ - sizePt < kMarginPt) {
            if (open_ && !pdf_.ClosePagePDF(h_)) return false;
            if (!pdf_.BeginPagePDFEx(h_, kPageWidthPt, kPageHeightPt)) return false;
            open_ = true;
            ++page_;
            y_ = kPageHeightPt - kMarginPt;
        }
        y_ -= sizePt * kLineFactor;
        return pdf_.SetFontPDF(h_, indexing::pdf::kSongFont, indexing::pdf::kSongEncoding, sizePt) &&
               pdf_.AddTextPDF(h_, text, xPt, y_);
    }
    // Outline titles go to the PDF layer as UTF-16, page text as UTF-8.
    static std::u16string Utf16(const std::string& s) {
        return platform::codepage::Utf8ToUtf16(s, platform::codepage::OnInvalid::Replace);
    }

    indexing::pdf::PdfApi& pdf_;
    indexing::pdf::PdfHandle h_;
    bool open_ = false;
    int page_ = 0;
    // Baseline of the last line in points from the bottom edge; gaps are made by lowering it
    // further.
    double y_ = 0;
};

// Punctuation that never starts a line: it stays at the end of the line
// before, a little past the width.
bool ClosesLine(std::string_view ch) {
    // `ch` must be a whole UTF-8 character to match. Several marks in a row all stay on the line,
    // because WrapText asks again for each.
    for (std::string_view p : {"，", "。", "、", "；", "：", "）", "”", "！", "？", "》"})
        if (ch == p) return true;
    return false;
}

}  // namespace

// clang-format off
const std::vector<GuideSection>& GuideSections() {
    // Built at the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<GuideSection> sections = {
        {"一、启动与档案位置", {
            "Docketeer 把纸质文档扫描或导入为页面图像，按“文件类型 → 文件夹 → 文件”三级保存在档案库中，并可加书签、录入索引、查询和导出。",
            "程序目录默认是用户数据目录 ~/.local/share/docketeer（设置了 XDG_DATA_HOME 时为其下的 docketeer），也可以用环境变量 DOCKETEER_APPDIR 指定。Settings.ini、Bookmarks.xml、Scan.xml、Export.ini 都在程序目录中。",
            "档案库默认也在程序目录中：数据库 data/imaging.mdb，页面在 Images，缩略图在 Thumbnail，临时文件在 temp。在档案树根节点的“属性”中可以选择其他位置，重新启动后生效。备份时复制整个档案库目录即可。",
            "第一次启动时程序会建立数据库，并建好一个文件类型、一个文件夹和一个文件，可以直接扫描或导入。",
        }},
        {"二、主窗口", {
            "左侧是档案树，下方停靠功能面板（扫描设置、索引、查询、书签四页，F3 显示或隐藏）。右侧是页面缩略图列表，双击页面或按 Ctrl+1 进入单页显示，Ctrl+T 回到缩略图。",
            "缩略图列表可以用方向键、Home 和 End 移动，Shift 加方向键扩大选择，Ctrl+A 全选。工具栏“缩略图尺寸”调整缩略图大小，每次启动恢复为 200。",
            "状态栏依次显示页面数、选定页面的类型和大小。按住 Alt 键单击缩略图可以使用放大镜。",
        }},
        {"三、新建、重命名和删除", {
            "在档案树上单击右键或使用“文件 → 新建”建立文件类型、文件夹和文件，新节点立即进入重命名状态。名称不能包含 / \\ : * ? < > | 这些字符，同一级下不能重名。",
            "F2 重命名选定的节点；Del 删除焦点所在处选定的节点或页面，删除前会询问。",
        }},
        {"四、扫描", {
            "“扫描 → 选择扫描仪”（Ctrl+L）选择设备，在“扫描设置”页中选择颜色模式、分辨率、纸张来源和处理选项，也可以保存为扫描模板。",
            "添加扫描（F7）把新页面放在文件末尾；插入扫描（F8）放在当前页之前；重扫（F9）替换选定的页面。扫描时可以按条码或空白页自动分成新文件。",
        }},
        {"五、导入和页面编辑", {
            "“文件 → 导入页面”可以把图像文件（TIF、JPG、BMP、GIF）或 PDF 文件导入到文件末尾或当前页之前。",
            "剪切、复制、粘贴、页面复制到、页面移动到和文件合并到在“编辑”菜单中。剪切后按 Esc 可以取消。页面排序、拆成书、合页和拆页在“编辑”和“图像”菜单中。",
            "“图像”菜单（缩略图的右键菜单第一项）包含反色、镜像、翻转、旋转、智能旋转（Ctrl+R）、清除区域内外（Ctrl+W 清除区域外）、裁剪、纠偏、去污渍（Ctrl+D）、去黑边、去装订孔等。在缩略图中对所有选定页面执行，在单页显示中对当前页面执行，可以撤销。",
        }},
        {"六、书签", {
            "在“书签”页中为文件建立书签树。选定页面后使用“添加书签”或“添加子书签”，也可以从常用书签或书签模板添加。把书签拖到缩略图上可以设置书签目标，单击书签会标出它所包含的页面范围。",
            "“设置常用书签”和“编辑书签模板”编辑保存在 Bookmarks.xml 中的常用书签和模板；模板可以导入和导出为 XML 文件。",
        }},
        {"七、索引与查询", {
            "在文件类型上单击右键选择“定义索引”设置索引字段，可以从条码区域自动识别。在“索引”页中为选定的文件录入索引值，在“查询”页中按索引值查找文件。",
        }},
        {"八、导出、打印和邮件", {
            "“文件 → 导出”（Ctrl+E）把文件导出为单页图像、多页 TIFF 或多页 PDF（可带书签和文字层），同时生成索引文件 Index.txt 或 Index.xml。",
            "“打印”打印选定的页面。“发送邮件”把选定的页面作为附件交给系统的邮件程序；没有设置邮件程序时，程序会打开一个带附件的邮件文件，或者提示先设置邮件程序。",
        }},
        {"九、常用快捷键", {
            "F1 帮助　F2 重命名　F3 功能面板　F7 添加扫描　F8 插入扫描　F9 重扫",
            "Ctrl+E 导出　Ctrl+T 缩略图　Ctrl+1 单页显示　Ctrl+A 全部选中　Ctrl+X/C/V 剪切/复制/粘贴",
            "Ctrl+D 去污渍　Ctrl+R 智能旋转　Ctrl+W 清除区域外　Ctrl+L 选择扫描仪　Ctrl+↑/↓ 放大/缩小　Del 删除　Esc 取消剪切",
        }},
    };
    return sections;
}

std::string ReleaseNotesText() {
    static const char* const kLines[] = {
        "Docketeer 版本升级说明",
        "",
        "本版本",
        "- 程序目录默认为用户数据目录（~/.local/share/docketeer），不再放在程序所在目录；可用 DOCKETEER_APPDIR 指定。",
        "- 安装后可以从桌面菜单启动（cmake --install 安装桌面项和图标）。",
        "- 工具栏和菜单使用图标主题（Breeze）的图标，纠偏、去黑边、旋转180度、清除区域外、插入扫描和重扫使用程序自带的图标。",
        "- 书签模板编辑器：固定的根节点“书签模板”，两棵树都有右键菜单，Del 删除，书签可以拖动调整位置。",
        "- 单击书签时缩略图上的范围标记立即更新。",
        "- 缩略图列表可以用方向键、Home 和 End 移动。",
        "- 文件对话框打开上次使用的目录。",
        "- 发送邮件时，如果没有设置邮件程序，会打开带附件的邮件文件或给出提示。",
        "- 帮助文件 help.pdf 和本说明随程序提供，按 F1 打开帮助。",
    };
    std::string out;
    // The empty entry gives a blank line, and the last line ends in CR LF too.
    for (const char* line : kLines) out += std::string(line) + "\r\n";
    return out;
}
// clang-format on

std::vector<std::string> WrapText(const std::string& text, double sizePt, double widthPt) {
    // Text is taken piece by piece (a Chinese character, a blank or a Latin word); `width` is the
    // width of `line` so far. With 10 pt type and a 30 pt width, "ab cdef gh" reaches 15 after "ab
    // "; "cdef" would make 35, so it opens a new line.
    std::vector<std::string> lines;
    std::string line;
    double width = 0;
    for (size_t i = 0; i < text.size();) {
        // A Latin word (letters, digits and what joins them) moves whole.
        size_t end = i + CharBytes(static_cast<unsigned char>(text[i]));
        double w = end - i == 1 ? sizePt / 2 : sizePt;
        // A blank stays a piece of its own, so a line can break on either side of it.
        if (end - i == 1 && text[i] != ' ') {
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 && text[end] != ' ') ++end;
            w = static_cast<double>(end - i) * sizePt / 2;
        }
        // Testing for an empty line keeps a piece wider than the page from pushing an empty line
        // ahead of itself.
        if (width + w > widthPt && !line.empty() && !ClosesLine(std::string_view(text).substr(i, end - i))) {
            lines.push_back(line);
            line.clear();
            width = 0;
            if (text[i] == ' ') {  // no line starts with a blank
                i = end;
                continue;
            }
        }
        // A word longer than a line is cut where the line ends.
        while (width + w > widthPt && end - i > 1 && static_cast<unsigned char>(text[i]) < 0x80) {
            // `line` is empty here, since a word that did not fit has just pushed it out. Twelve
            // letters at 10 pt in a 30 pt width: 30 / 5 = 6 fit, and 6 are left for the next line.
            // At least one letter is taken, so the loop advances even in a width under half an em.
            const size_t fit = std::max<size_t>(1, static_cast<size_t>((widthPt - width) / (sizePt / 2)));
            lines.push_back(line + text.substr(i, fit));
            line.clear();
            width = 0;
            i += fit;
            w = static_cast<double>(end - i) * sizePt / 2;
        }
        line += text.substr(i, end - i);
        width += w;
        i = end;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool WriteGuidePdf(indexing::pdf::PdfApi& pdf, const std::string& path) {
    const indexing::pdf::PdfHandle h = pdf.OpenPDF(path);
    if (!h) return false;
    GuideWriter w(pdf, h);
    bool ok = w.Title("Docketeer 操作指南");
    for (const GuideSection& s : GuideSections()) {
        ok = ok && w.Heading(s.title);
        for (const char* p : s.paragraphs) ok = ok && w.Paragraph(p);
    }
    // Finish stands before `ok` so that the page is closed even after a failure; ClosePDF does so
    // for the same reason.
    ok = w.Finish() && ok;
    return pdf.ClosePDF(h) && ok;
}

bool EnsureHelpDocuments(const std::string& appDir) {
    namespace fs = std::filesystem;
    // With an error code, exists returns false on an error instead of throwing, and the file then
    // counts as missing.
    std::error_code ec;
    bool ok = true;
    const std::string guide = appDir + mainwindow::kHelpFile;
    if (!fs::exists(guide, ec)) {
        platform::fs::PendingFile file(guide);
        indexing::pdf::StreamingPdfApi pdf;
        // Commit comes last, so a guide that failed halfway does not take the final name.
        ok = file.ok() && WriteGuidePdf(pdf, file.path()) && file.Commit(false, false);
    }
    const std::string notes = appDir + mainwindow::kReleaseNotesFile;
    // The notes are tried even when the guide failed; `&& ok` at the end keeps that failure in the
    // result.
    if (!fs::exists(notes, ec)) ok = platform::fs::ReplaceFile(notes, ReleaseNotesText()) && ok;
    return ok;
}

}  // namespace docketeer::workspace::help

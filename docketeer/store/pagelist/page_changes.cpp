// PageListController: page operations made wholly or not at all through the
// page journal (store/pages/page_journal.h), and its recovery at start-up.
//
// A change is planned whole: what every directory holds afterwards. Each page
// that changes its name first goes to a parking name of its own, then to its
// final name, with its thumbnail moved just before it, so that wherever a run
// stops the thumbnail of a page is found by looking where the page is. The
// bookmark files are rewritten from their old content by the same events the
// page events carry, so a file open in the bookmark panel and one on disk end
// the same.
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "docketeer/store/bookmarks/bookmark_file.h"
#include "docketeer/store/bookmarks/tree_strings.h"
#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_journal.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/fs/read_file.h"

namespace docketeer::pagelist {

using pages::JournalBookmarks;
using pages::JournalPage;
using pages::PageJournal;
using State = PageJournal::State;

namespace {

constexpr const char* kMsgNotMade = "页面操作“%s”未能进行，页面保持原样：%s";
constexpr const char* kMsgUndone = "页面操作“%s”中途失败，已全部撤销：%s";
constexpr const char* kMsgStuck = "页面操作“%s”中途失败，未能撤销：%s。下次启动时将继续完成。";
// What became of a stopped operation, told where its recovery ran.
struct RecoveredMessages {
    const char* done;
    const char* undone;
    const char* stuck;
};
constexpr RecoveredMessages kRecoveredAtStart = {
    "上次中断的页面操作“%s”已在启动时完成。",
    "上次中断的页面操作“%s”无法完成，已在启动时撤销：%s",
    "上次中断的页面操作“%s”未能完成也未能撤销：%s。下次启动时再试。",
};
constexpr RecoveredMessages kRecoveredNow = {
    "上次中断的页面操作“%s”现已完成。",
    "上次中断的页面操作“%s”无法完成，现已撤销：%s",
    "上次中断的页面操作“%s”仍未能完成也未能撤销：%s。下次操作或启动时再试。",
};
constexpr const char* kMsgPending = "上次中断的页面操作尚未了结，现已再试：";
constexpr const char* kMsgBadJournal = "页面操作记录“%s”已损坏或指向档案以外，未予执行，页面保持原样。";
constexpr const char* kMsgBadJournalKept =
    "页面操作记录“%s”已损坏或指向档案以外，未予执行；它移开的页面仍以临时名称（以“.pj-”开头或含“{”）留在：%s";
constexpr const char* kAsideSuffix = ".bad";

std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
    std::string out = pattern;
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, a);
    at = out.find("%s", at == std::string::npos ? 0 : at + a.size());
    if (at != std::string::npos) out.replace(at, 2, b);
    return out;
}

std::string Title(const PageJournal& j) { return j.title.empty() ? std::string("页面操作") : j.title; }

std::string StemOf(const std::string& path) {
    const std::string name = pages::FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string BookmarkFileOf(const std::string& path) { return pages::DirectoryOf(path) + bookmarks::kBookmarkFileName; }

// One page event of a change, as the page events carry it.
struct Event {
    enum class Kind { kRenamed, kDeleted, kCopied };
    Kind kind;
    std::string a, b;
};

// Bookmarks of `file` (its lines) after the event: the same rule as the
// bookmark panel's page-event handlers.
bool ApplyEvent(const Event& e, const std::string& file, std::vector<std::string>& lines) {
    if (BookmarkFileOf(e.a) != file) return false;
    if (e.kind == Event::Kind::kCopied && BookmarkFileOf(e.b) != file) return false;
    const std::string from = StemOf(e.a);
    const std::string to = e.kind == Event::Kind::kDeleted ? std::string() : StemOf(e.b);
    bool changed = false;
    for (size_t i = 1; i < lines.size(); i += 2)
        if (lines[i] == from) {
            lines[i] = to;
            changed = true;
        }
    return changed;
}

// The steps of one journal, forward and back; each looks at which names
// exist, so it can be run again after a stop at any point.
class Runner {
public:
    Runner(const platform::fs::FileSteps& steps, std::function<std::string(const std::string&)> thumb, std::string root)
        : steps_(steps), thumb_(std::move(thumb)), root_(std::move(root)), journalPath_(root_ + pages::kPageJournal) {}

    enum class Outcome { kDone, kUndone, kStuck };

    // Carries the journal on from its state to done, or undone when a step
    // forward fails. `onDone` runs once every page is placed, before the
    // journal goes: what it does must hold when it is run again.
    Outcome Drive(PageJournal& j, const std::function<void()>& onPlaced, const std::function<void()>& onDone) {
        if (j.state == State::kPark) {
            if (Park(j) && Write(j, State::kPlace)) {
                j.state = State::kPlace;
            } else {
                // Parked pages go back page by page whatever the journal says.
                Write(j, State::kUndoPark);
                return UndoPark(j) ? Undone(j) : Outcome::kStuck;
            }
        }
        if (j.state == State::kPlace) {
            if (Place(j, onPlaced)) {
                for (const JournalPage& p : j.pages)
                    if (p.to.empty()) Drop(p.park);
                for (const JournalBookmarks& b : j.bookmarks) Remove(b.kept);
                onDone();
                Remove(journalPath_);
                return Outcome::kDone;
            }
            // Undoing placed pages needs the journal to say so first: in
            // this state a page missing from its parking name is placed.
            if (!Write(j, State::kUndoPlace)) return Outcome::kStuck;
            j.state = State::kUndoPlace;
        }
        if (j.state == State::kUndoPlace) {
            if (!UndoPlace(j) || !Write(j, State::kUndoPark)) return Outcome::kStuck;
            j.state = State::kUndoPark;
        }
        return UndoPark(j) ? Undone(j) : Outcome::kStuck;
    }

    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& what, const std::string& path) {
        if (error_.empty()) error_ = what + "“" + path + "”：" + std::strerror(errno ? errno : EIO);
        return false;
    }
    bool Write(PageJournal& j, State state) {
        PageJournal next = j;
        next.state = state;
        if (platform::fs::ReplaceFile(journalPath_, pages::EncodeJournal(next, root_), steps_)) return true;
        return Fail("无法写入操作记录", journalPath_);
    }
    // A thumbnail follows its page; a missing one is no fault.
    bool MoveThumb(const std::string& fromPage, const std::string& toPage) {
        const std::string from = thumb_(fromPage), to = thumb_(toPage);
        if (from == to || !pages::FileExists(from)) return true;
        return steps_.Rename(from, to) == 0 || Fail("无法移动缩略图", from);
    }
    bool MovePage(const std::string& from, const std::string& to) {
        return steps_.RenameNoReplace(from, to) == 0 || Fail("无法移动页面", from);
    }
    void Drop(const std::string& path) {
        steps_.Unlink(path);
        steps_.Unlink(thumb_(path));
    }
    void Remove(const std::string& path) { steps_.Unlink(path); }

    bool Park(const PageJournal& j) {
        for (const JournalPage& p : j.pages) {
            if (p.from.empty()) {
                if (!pages::FileExists(p.park)) return Fail("新页面不见了", p.park);
                continue;
            }
            if (!MoveThumb(p.from, p.park)) return false;
            if (pages::FileExists(p.park)) continue;
            if (!pages::FileExists(p.from)) return Fail("页面不见了", p.from);
            if (!MovePage(p.from, p.park)) return false;
        }
        return true;
    }
    bool Place(const PageJournal& j, const std::function<void()>& onPlaced) {
        for (const JournalPage& p : j.pages) {
            if (p.to.empty()) continue;
            if (pages::FileExists(p.park)) {
                if (!MoveThumb(p.park, p.to) || !MovePage(p.park, p.to)) return false;
            }
            if (onPlaced) onPlaced();
        }
        for (const JournalBookmarks& b : j.bookmarks)
            if (pages::FileExists(b.fresh) && steps_.Rename(b.fresh, b.file) != 0)
                return Fail("无法写入书签文件", b.file);
        return true;
    }
    bool UndoPlace(const PageJournal& j) {
        // A bookmark file was replaced only where its new content has gone.
        for (const JournalBookmarks& b : j.bookmarks)
            if (!pages::FileExists(b.fresh) && pages::FileExists(b.kept) && steps_.Rename(b.kept, b.file) != 0)
                return Fail("无法恢复书签文件", b.file);
        for (auto p = j.pages.rbegin(); p != j.pages.rend(); ++p) {
            if (p->to.empty()) continue;
            if (!MoveThumb(p->to, p->park)) return false;
            if (!pages::FileExists(p->park) && pages::FileExists(p->to) && !MovePage(p->to, p->park)) return false;
        }
        return true;
    }
    bool UndoPark(const PageJournal& j) {
        for (auto p = j.pages.rbegin(); p != j.pages.rend(); ++p) {
            if (p->from.empty()) continue;
            if (!MoveThumb(p->park, p->from)) return false;
            if (pages::FileExists(p->park) && !MovePage(p->park, p->from)) return false;
        }
        return true;
    }
    Outcome Undone(const PageJournal& j) {
        for (const JournalPage& p : j.pages)
            if (p.from.empty()) Drop(p.park);
        for (const JournalBookmarks& b : j.bookmarks) {
            Remove(b.fresh);
            Remove(b.kept);
        }
        Remove(journalPath_);
        return Outcome::kUndone;
    }

    const platform::fs::FileSteps& steps_;
    std::function<std::string(const std::string&)> thumb_;
    std::string root_;
    std::string journalPath_;
    std::string error_;
};

}  // namespace

std::string PageListController::ReadyPath(const std::string& dir, const std::string& ext) const {
    return dir + pages::kJournalFilePrefix + pages::NewGuidText() + pages::LowerAscii(ext);
}

bool PageListController::Apply(PageChange& change, std::string& error, const std::function<void()>& onPlaced) {
    const std::string& root = catalog_.ImagesRoot();
    PageJournal j;
    j.title = change.title;
    std::set<std::string> ready(change.ready.begin(), change.ready.end());
    std::vector<std::string> made;
    // Not made: nothing changed; what was made ready goes again.
    auto notMade = [&](const std::string& reason) {
        for (const std::string& m : made) steps_.Unlink(m);
        for (const std::string& r : change.ready) {
            steps_.Unlink(r);
            steps_.Unlink(ThumbnailPath(r));
        }
        error = Format(kMsgNotMade, Title(j), reason);
        return false;
    };
    // Pages that change their name, in page order per directory.
    std::set<std::string> names;  // every final path, to catch a clash
    for (const PageChange::Dir& d : change.dirs) {
        for (size_t i = 0; i < d.pages.size(); ++i) {
            const PageChange::Page& page = d.pages[i];
            const std::string ext = pages::LowerAscii(pages::Extension(page.path));
            const std::string to = d.dir + (d.renumber ? PageFileName(static_cast<int>(i) + 1) + ext : page.name);
            if (!names.insert(to).second) return notMade("两个页面将得到同一名称“" + to + "”");
            const bool isNew = ready.count(page.path) != 0;
            if (!isNew && page.path == to) continue;
            const std::string from = isNew ? std::string() : page.path;
            std::string park = page.path;
            if (!isNew)
                park = pages::DirectoryOf(page.path) == d.dir
                           ? d.dir + pages::RenumberTempName(pages::FileNameOf(page.path), pages::NewGuidText())
                           : ReadyPath(pages::DirectoryOf(page.path), ext);
            j.pages.push_back({from, park, to});
        }
    }
    for (const std::string& r : change.removed)
        j.pages.push_back({r, ReadyPath(pages::DirectoryOf(r), std::string(pages::Extension(r))), ""});
    for (const std::string& e : change.emptied) j.emptied.push_back(e);
    if (j.pages.empty()) {
        notMade({});
        error.clear();
        return true;
    }
    // One journal at a time: a stopped operation's is settled first, and
    // this change, planned on the pages as they were, waits for the next go.
    if (pages::FileExists(root + pages::kPageJournal)) return notMade(kMsgPending + RecoverJournal(false));

    std::set<std::string> from, pictures;
    for (const JournalPage& p : j.pages)
        if (!p.from.empty()) {
            from.insert(p.from);
            pictures.insert(ThumbnailPath(p.from));
        }
    for (const JournalPage& p : j.pages) {
        if (p.to.empty()) continue;
        if (!from.count(p.to) && pages::FileExists(p.to)) return notMade("页面名称“" + p.to + "”已被占用");
        // The picture of a page removed by hand must not become this page's;
        // a picture of a page that moves goes with it.
        const std::string thumb = ThumbnailPath(p.to);
        if (!pictures.count(thumb) && pages::FileExists(thumb) && steps_.Unlink(thumb) != 0)
            return notMade("无法删除旧缩略图“" + thumb + "”：" + std::strerror(errno));
    }

    // The events of the change, in the order the page events carry them.
    std::vector<Event> events;
    for (const auto& [page, copy] : change.follow) events.push_back({Event::Kind::kCopied, page, copy});
    for (const JournalPage& p : j.pages) {
        if (p.from.empty()) continue;
        if (p.to.empty() || pages::DirectoryOf(p.from) != pages::DirectoryOf(p.to))
            events.push_back({Event::Kind::kDeleted, p.from, {}});
        else
            events.push_back({Event::Kind::kRenamed, p.from, p.park});
    }
    for (const JournalPage& p : j.pages)
        if (!p.to.empty() && (p.from.empty() || pages::DirectoryOf(p.from) == pages::DirectoryOf(p.to)))
            events.push_back({Event::Kind::kRenamed, p.park, p.to});

    // Bookmark files rewritten by the same events, made ready beside the old.
    std::set<std::string> files;
    for (const JournalPage& p : j.pages)
        for (const std::string* path : {&p.from, &p.to})
            if (!path->empty()) files.insert(BookmarkFileOf(*path));
    for (const std::string& file : files) {
        if (!pages::FileExists(file)) continue;
        std::string old;
        bookmarks::TMyTntTreeStrings strings;
        if (!platform::fs::ReadFile(file, old))
            return notMade("无法读取书签文件“" + file + "”：" + std::strerror(errno));
        if (!pages::FileWritable(file)) return notMade("无法写入书签文件“" + file + "”：" + std::strerror(errno));
        // Replaced by its own content: a file that cannot be replaced (or is
        // read-only, which a replacement would not notice) stops the change
        // before anything moves, as the journal's own write does.
        if (!platform::fs::ReplaceFile(file, old, steps_))
            return notMade("无法写入书签文件“" + file + "”：" + std::strerror(errno));
        strings.SetFileBytes(old);
        bool changed = false;
        for (const Event& e : events) changed = ApplyEvent(e, file, strings.Lines()) || changed;
        if (!changed) continue;
        std::string fresh;
        try {
            fresh = strings.FileBytes();
            if (strings.Uncertain()) bookmarks::KeepOriginal(file, old, steps_);
        } catch (const std::exception& e) {
            return notMade(e.what());
        }
        JournalBookmarks b{file, ReadyPath(pages::DirectoryOf(file), ".new"),
                           ReadyPath(pages::DirectoryOf(file), ".old")};
        for (const auto& [path, bytes] : {std::pair{b.fresh, fresh}, std::pair{b.kept, old}}) {
            made.push_back(path);
            if (!platform::fs::ReplaceFile(path, bytes, steps_))
                return notMade("无法写入书签文件“" + file + "”：" + std::strerror(errno));
        }
        j.bookmarks.push_back(std::move(b));
    }

    // Only what the recovery would follow is done: every page and file
    // inside the page store.
    const std::string bytes = pages::EncodeJournal(j, root);
    if (!pages::DecodeJournal(bytes, root, prefix_)) return notMade("页面不在档案的页面目录内");
    if (!platform::fs::ReplaceFile(root + pages::kPageJournal, bytes, steps_))
        return notMade(std::string("无法写入操作记录：") + std::strerror(errno));
    Runner run(
        steps_, [this](const std::string& p) { return ThumbnailPath(p); }, root);
    // The files left without pages go after the events (a bookmark panel
    // showing one still follows its pages) and before the journal, so that
    // a run stopped in between deletes them at the next start.
    const Runner::Outcome outcome = run.Drive(j, onPlaced, [&] {
        firingChange_ = true;
        for (const Event& e : events) {
            const TPageFileEvent& fire = e.kind == Event::Kind::kRenamed   ? events_.OnPageRenamed
                                         : e.kind == Event::Kind::kDeleted ? events_.OnPageDeleted
                                                                           : events_.OnPageCopied;
            if (fire) fire(e.a, e.b);
        }
        firingChange_ = false;
        std::vector<std::string> written;
        for (const JournalPage& p : j.pages)
            if (!p.to.empty()) written.push_back(p.to);
        ForgetPictures(written);
        for (const std::string& d : j.emptied) DeleteEmptiedFile(d);
    });
    if (outcome != Runner::Outcome::kDone) {
        error = Format(outcome == Runner::Outcome::kUndone ? kMsgUndone : kMsgStuck, Title(j), run.Error());
        return false;
    }
    return true;
}

bool PageListController::ApplyOrSay(PageChange& change, std::string* refused) {
    std::string error;
    if (Apply(change, error)) return true;
    if (refused)
        *refused = error;
    else
        catalog_.Ui().Error(error);
    return false;
}

void PageListController::DeleteEmptiedFile(const std::string& dir) {
    if (!pages::CollectPages(dir, prefix_).empty()) return;
    // Nor does a file go with a page that a set-aside journal left hidden there.
    for (const std::string& name : keptHidden_)
        if (pages::FileExists(dir + name)) return;
    std::string rel = pages::ReplaceRootNoCase(dir, catalog_.ImagesRoot(), "");
    if (!rel.empty() && rel.back() == '/') rel.pop_back();
    catalog_.DeleteFileAt(rel);
}

std::string PageListController::RecoverJournal(bool atStart) {
    const std::string journalPath = catalog_.ImagesRoot() + pages::kPageJournal;
    std::string bytes;
    // Journals set aside at an earlier start keep what they name.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(catalog_.ImagesRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string aside;
        if (name.rfind(std::string(pages::kPageJournal) + kAsideSuffix, 0) == 0 &&
            platform::fs::ReadFile(it->path().string(), aside))
            for (const std::string& field : pages::HiddenFilesOf(aside)) keptHidden_.insert(pages::FileNameOf(field));
    }
    if (!pages::FileExists(journalPath)) return {};
    const RecoveredMessages& told = atStart ? kRecoveredAtStart : kRecoveredNow;
    if (!platform::fs::ReadFile(journalPath, bytes))
        return Format(told.stuck, Title({}), "无法读取操作记录“" + journalPath + "”：" + std::strerror(errno));
    std::optional<PageJournal> j = pages::DecodeJournal(bytes, catalog_.ImagesRoot(), prefix_);
    if (!j) return SetJournalAside(bytes);
    Runner run(
        steps_, [this](const std::string& p) { return ThumbnailPath(p); }, catalog_.ImagesRoot());
    switch (run.Drive(*j, {}, [&] {
        for (const std::string& d : j->emptied) DeleteEmptiedFile(d);
    })) {
        case Runner::Outcome::kDone:
            return Format(told.done, Title(*j));
        case Runner::Outcome::kUndone:
            return Format(told.undone, Title(*j), run.Error());
        case Runner::Outcome::kStuck:
            break;
    }
    return Format(told.stuck, Title(*j), run.Error());
}

std::string PageListController::SetJournalAside(const std::string& bytes) {
    // Nothing in it is followed, and nothing it names is removed: it stays
    // for whoever looks into it, under a name no earlier one holds.
    const std::string& root = catalog_.ImagesRoot();
    const std::string journalPath = root + pages::kPageJournal;
    std::string aside = journalPath + kAsideSuffix;
    for (int n = 2; steps_.RenameNoReplace(journalPath, aside) != 0 && errno == EEXIST && n < 1000; ++n)
        aside = journalPath + kAsideSuffix + std::to_string(n);
    // Where its hidden files are now: a full path of an archive opened
    // under another path is looked for below this root, by its folder (the
    // file itself may have gone).
    std::set<std::string> dirs;
    for (const std::string& field : pages::HiddenFilesOf(bytes)) {
        keptHidden_.insert(pages::FileNameOf(field));
        std::string now = field.front() == '/' ? field : root + field;
        for (size_t at = field.find('/', 1); field.front() == '/' && at != std::string::npos;
             at = field.find('/', at + 1))
            if (archive::IsBelowRoot(root, root + field.substr(at + 1)) &&
                pages::FileExists(pages::DirectoryOf(root + field.substr(at + 1)))) {
                now = root + field.substr(at + 1);
                break;
            }
        dirs.insert(pages::DirectoryOf(now));
    }
    if (dirs.empty()) return Format(kMsgBadJournal, aside);
    std::string where;
    for (const std::string& d : dirs) where += (where.empty() ? "" : "、") + d;
    return Format(kMsgBadJournalKept, aside, where);
}

void PageListController::RemoveJournalLeftovers(const std::string& dir) {
    // An operation under way keeps its hidden files; so does one a stopped
    // run left for the next start, and one whose journal was set aside.
    if (preparing_ > 0 || pages::FileExists(catalog_.ImagesRoot() + pages::kPageJournal)) return;
    for (const std::string& d : {dir, catalog_.ThumbMirror(dir)}) {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (pages::IsJournalFileName(name) && !keptHidden_.count(name)) names.push_back(std::move(name));
        }
        for (const std::string& n : names) steps_.Unlink(d + n);
    }
}

}  // namespace docketeer::pagelist

// Hands selected pages to the desktop's mail client as attachments of a new
// message. Each page is copied under its shown name into the archive's
// "temp/mail/<stamp>/" (the mail client may read the files long after the
// command ends), then `xdg-email` is run with one --attach per copy and its
// exit status read. When it is missing or fails (exit 3: no mail program
// set up), an .eml with the attachments is opened with the desktop's
// handler; when that fails too, the outcome says that no mail program is
// set up. Send waits for the programs it runs: callers run it off the
// user-interface thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace docketeer::mail {

struct MailAttachment {
    std::string path;  ///< the page file
    std::string name;  ///< shown name: list caption + the file's extension
};

/// Runs programs: the real one spawns without a shell, tests record.
class Launcher {
public:
    static constexpr int kNotStarted = -1;
    virtual ~Launcher() = default;
    /// Runs `program` (looked up in PATH) with `args` and waits for it. Its
    /// exit status; kNotStarted when it cannot be found or started or did
    /// not exit by itself.
    virtual int Run(const std::string& program, const std::vector<std::string>& args) = 0;
};

/// posix_spawnp and waitpid; no shell ever sees the arguments.
class SystemLauncher : public Launcher {
public:
    int Run(const std::string& program, const std::vector<std::string>& args) override;
};

/// What became of one hand-over.
enum class MailOutcome {
    kHandedOver,     ///< xdg-email took the message
    kEmlOpened,      ///< the .eml went to the desktop's handler instead
    kNoMailProgram,  ///< neither worked: no mail program is set up
    kNothingToSend,  ///< no pages, or none could be copied
};

/// The operator's message for an outcome that needs one ("" for none).
/// `folder` is where the copies were left.
std::string MailOutcomeMessage(MailOutcome outcome, const std::string& folder);

/// An attachment name that splits no mail client's list: ";", ",", "'",
/// quotes, "/" and control characters become "_"; an empty name becomes "page".
std::string SafeAttachmentName(const std::string& name);

class MailSender {
public:
    /// `archiveRoot` ends with "/".
    MailSender(std::string archiveRoot, Launcher& launcher);

    /// Copies the pages and hands them over; pages that could not be copied
    /// are left out. Waits for xdg-email (and xdg-open) to answer.
    MailOutcome Send(const std::vector<MailAttachment>& pages, std::time_t now = std::time(nullptr));

    /// Removes copies of earlier hand-overs older than a day (at start-up).
    void RemoveOldCopies(std::time_t now = std::time(nullptr));

    /// The folder of the last hand-over's copies.
    const std::string& LastFolder() const { return lastFolder_; }

private:
    std::string MailDir() const;

    std::string archiveRoot_;
    Launcher& launcher_;
    std::string lastFolder_;
};

/// A message with the files attached (MIME, base64), for clients opened by file.
std::string BuildEml(const std::vector<std::string>& files);

}  // namespace docketeer::mail

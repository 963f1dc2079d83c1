// Hands selected pages to the desktop's mail client as attachments of a new
// message. Each page is copied under its shown name into the archive's
// "temp/mail/<stamp>/" (the mail client may read the files long after the
// command ends), then `xdg-email` is started detached with one --attach per
// copy. Without xdg-email an .eml with the attachments is opened with the
// desktop's handler; failing that nothing happens and nothing is reported.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace docketeer::mail {

struct MailAttachment {
    std::string path;  ///< the page file
    std::string name;  ///< shown name: list caption + the file's extension
};

/// Starts programs: the real one spawns detached without a shell, tests record.
class Launcher {
public:
    virtual ~Launcher() = default;
    /// Starts `program` (looked up in PATH) with `args`, not waiting for it.
    /// False when the program cannot be found or started.
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& args) = 0;
};

/// posix_spawn of a detached grandchild; no shell ever sees the arguments.
class SystemLauncher : public Launcher {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override;
};

/// An attachment name that splits no mail client's list: ";", ",", "'",
/// quotes, "/" and control characters become "_"; an empty name becomes "page".
std::string SafeAttachmentName(const std::string& name);

class MailSender {
public:
    /// `archiveRoot` ends with "/".
    MailSender(std::string archiveRoot, Launcher& launcher);

    /// Copies the pages and starts the hand-over. False when nothing was
    /// started (no pages, no copy could be made, no way to reach a mail
    /// client); pages that could not be copied are left out.
    bool Send(const std::vector<MailAttachment>& pages, std::time_t now = std::time(nullptr));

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

#pragma once
// Small file-system steps whose failures must read like the system's own
// ("File exists (os error 17)"), and the one way a file is written whole.
//
// Blocking file work: call from a worker, never from the GTK thread (a
// flush to a slow disk can take seconds).
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace kestrova::platform {

// mkdir -p: an existing folder is fine, an existing file in the way is not.
Result<Unit> create_dir_all(const std::string& path);

// Makes the folder when missing and proves that a file can be made in it (a
// nameless one, gone again at once): a folder that exists but refuses writes
// (read-only mount, another owner, no space for a name) fails here with the
// system's reason instead of later, in the middle of the work.
Result<Unit> check_writable_folder(const std::string& path);

// Writes every byte, going on after a signal or a short write. Answers 0, or
// the errno of the write that failed (what was written before stays).
int write_all(int fd, std::string_view bytes);

// Every byte left in an open file, going on after a signal; the caller
// keeps (and closes) the descriptor. Fails with the system's text.
Result<std::string> read_to_end(int fd);

// The whole of a file, for every reader of one: takes the descriptor an
// open just answered and closes it; -1 fails with the text of that open's
// errno (so call it straight on the open, as in
// `read_opened(scope.open(path, O_RDONLY | O_CLOEXEC))`).
Result<std::string> read_opened(int fd);

// Flushes a folder, so that a name made or renamed in it survives a power
// cut. Best effort: a file system without folder flushes only makes the
// name durable later.
void sync_folder(int folder_fd);
void sync_folder_of(const std::string& path);

// The suffix that marks a temporary file of ours beside a file being
// written whole: ".<name>.kestrova-tmp-XXXXXX". A leftover of a killed write
// carries it, so it is recognisable for what it is.
inline constexpr std::string_view kWholeFileTempMark = ".kestrova-tmp-";

// A file written whole under its final name. The bytes go to a temporary
// file in the same folder (created exclusively, never through a link); on
// commit it is flushed, renamed over the final name and the folder flushed.
// Until then whatever stood at the final name stays exactly as it was, and
// a power cut or a kill leaves either the old file or the new one, plus at
// most a temporary file of ours. Dropped without a commit, the temporary
// file is removed.
class WholeFile {
public:
    // How the final name is taken at commit.
    enum class Replace { Any, OnlyWhenAbsent };

    // folder_fd is the open folder (O_RDONLY | O_DIRECTORY) the final name
    // lives in; it is duplicated, so the caller keeps its own. mode is the
    // temporary file's creation mode (the process's mask applies), which the
    // committed file keeps. Fails with the system's text.
    static Result<WholeFile> create(int folder_fd, std::string name, mode_t mode = 0666);
    // The same in the folder of a path.
    static Result<WholeFile> create_at(const std::string& path, mode_t mode = 0666);

    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&&) = delete;
    WholeFile(const WholeFile&) = delete;
    ~WholeFile();

    // The temporary file, open for writing until handed to another writer.
    int fd() const { return fd_; }
    const std::string& temp_name() const { return temp_name_; }
    std::string temp_path() const;

    Result<Unit> write(std::string_view bytes);

    // For another program that writes the file by temp_path() (a PDF
    // renderer): our descriptor is closed and the empty file removed, so a
    // run that wrote nothing leaves nothing; commit takes whatever that
    // program put under the temporary name, and fails when it put nothing.
    void hand_to_writer();

    // The final name, in the same folder; may change until the commit.
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // Flushes the temporary file and renames it over the final name. With
    // OnlyWhenAbsent a file that appeared at the name meanwhile is kept and
    // the commit fails with "File exists". Once committed, nothing is removed.
    Result<Unit> commit(Replace replace = Replace::Any);

private:
    WholeFile(int folder_fd, std::string folder_path, std::string name, std::string temp_name, int fd);

    int folder_fd_ = -1;
    std::string folder_path_;  // for temp_path() only; names are resolved in folder_fd_
    std::string name_;
    std::string temp_name_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace kestrova::platform

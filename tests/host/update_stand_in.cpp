// Stands in for a new program version in the install tests: records how it
// was started next to itself ("<its path>.started") and ends.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char self[PATH_MAX] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back provide it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return 1;
    struct stat in;
    // True for /dev/null, but also for a terminal; false for a pipe or a plain file.
    const bool stdin_null = fstat(0, &in) == 0 && S_ISCHR(in.st_mode);
    const char* inspector = std::getenv("WEBKIT_INSPECTOR_SERVER");
    const char* replaced = std::getenv("KESTROVA_REPLACED_PID");
    // One key=value pair per line. A process whose session id equals its own pid leads its own
    // session.
    std::string text = "argc=" + std::to_string(argc) + "\nargv0=" + argv[0] +
                       "\ninspector=" + (inspector ? "present" : "absent") +
                       "\nreplaced_pid=" + (replaced ? replaced : "") +
                       "\nown_session=" + (getsid(0) == getpid() ? "yes" : "no") +
                       "\nstdin_char_device=" + (stdin_null ? "yes" : "no") + "\n";
    std::string marker = std::string(self) + ".started";
    // Written under another name and renamed when complete, so whoever waits for the marker cannot
    // read half of it.
    std::string partial = marker + ".part";
    FILE* f = std::fopen(partial.c_str(), "w");
    if (!f) return 1;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return std::rename(partial.c_str(), marker.c_str()) == 0 ? 0 : 1;
}

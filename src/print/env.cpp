/*
 * Fills a PrintEnv from the running system; dialogs stays null, and the two pointers are borrowed,
 * so their objects must outlive it.
 */
#include "print/env.h"

#include <glib.h>
#include <unistd.h>

#include "platform/reveal.h"

namespace kestrova::print {

PrintEnv system_print_env(platform::Printing* printing, ChosenPaths* chosen) {
    PrintEnv env;
    env.printing = printing;
    env.run_child = platform::run_child;
    env.reveal = platform::reveal_in_file_manager;
    env.chromium_candidates = [] { return std::vector<std::string>{"chromium", "/usr/bin/chromium"}; };
    env.running_as_root = ::geteuid() == 0;
    env.temp = g_get_tmp_dir();
    // Null leaves downloads unset, and resolve_pdf_output_path then uses temp.
    if (const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) env.downloads = dl;
    env.chosen = chosen;
    return env;
}

}  // namespace kestrova::print

/*
 * Stands in for the print system in memory: a test fills in the printers and the failures it
 * wants, runs the code under test, then reads back what was asked. A raw job goes through
 * create_job, start_document, write_data and finish_document, and each adds a line to steps before
 * it decides whether to fail, so a failed step is still seen. The copy counter that create_job
 * advances ties these calls together and selects which copy fails. Whole files take a separate
 * path through print_file, with its own failure text.
 */
#pragma once
// A printer layer that records every step it is asked for and fails the step
// a test names, so the raw-job and printer logic is checked without cupsd.
#include <optional>
#include <string>
#include <vector>

#include "platform/printing.h"

namespace kestrova::testing {

class FakePrinting final : public platform::Printing {
public:
    // The printers that exist as far as this fake is concerned: set_default and open_queue accept
    // only names found here.
    std::vector<platform::Destination> dests;
    // What default_destination answers. It is separate from the is_default marks that set_default
    // moves in dests.
    std::optional<std::string> default_name;
    std::optional<std::string> fail_destinations;  // error text
    std::optional<std::string> fail_default;
    // "create", "start", "write", "finish" failing at the given 1-based copy.
    std::string fail_step;
    // Counts create_job calls, so it works with fail_step: "write" and 2 let job 101 through and
    // refuse the data of job 102. With fail_step empty nothing matches.
    int fail_at_copy = 0;
    std::vector<std::string> steps;  // "open:<q>", "create:<q>:<title>", "start:<job>:<doc>", "write:<n>",
                                     // "finish", "cancel:<job>", "file:<q>:<copies>"
    std::vector<std::string> written;
    std::vector<std::string> printed_files;  // contents of print_file's file at the time of the call
    std::optional<std::string> fail_print_file;

    // Leaves no entry in steps, so listing printers does not disturb a test that compares the
    // whole sequence.
    Result<std::vector<platform::Destination>> destinations() override {
        if (fail_destinations) return fail(*fail_destinations);
        return dests;
    }
    Result<std::optional<std::string>> default_destination() override {
        steps.push_back("default");
        if (fail_default) return fail(*fail_default);
        return default_name;
    }
    Result<Unit> set_default(const std::string& name) override {
        for (auto& d : dests)
            if (d.name == name) {
                // Compares addresses, not names, so exactly one printer ends up marked and the
                // earlier default loses its mark in the same pass.
                for (auto& o : dests) o.is_default = &o == &d;
                return Unit{};
            }
        return fail("cupsSetDests2 failed for '" + name + "': printer not found");
    }
    Result<Unit> open_queue(const std::string& name) override {
        steps.push_back("open:" + name);
        for (auto& d : dests)
            if (d.name == name) return Unit{};
        return fail("cupsGetNamedDest failed for '" + name + "': The printer or class does not exist.");
    }
    Result<int> create_job(const std::string& queue, const std::string& title) override {
        // Advanced before the failure check, so a refused creation counts as a copy too. The first
        // job is number 101, the second 102.
        ++copy_;
        steps.push_back("create:" + queue + ":" + title);
        if (failing("create")) return fail("cupsCreateJob failed: refused");
        return 100 + copy_;
    }
    Result<Unit> start_document(const std::string&, int job, const std::string& document) override {
        steps.push_back("start:" + std::to_string(job) + ":" + document);
        if (failing("start")) return fail("cupsStartDocument failed: refused");
        return Unit{};
    }
    Result<Unit> write_data(std::string_view bytes) override {
        steps.push_back("write:" + std::to_string(bytes.size()));
        if (failing("write")) return fail("cupsWriteRequestData failed: refused");
        // Reached only on success: a refused write shows up in steps with its size, but its bytes
        // are not kept here.
        written.emplace_back(bytes);
        return Unit{};
    }
    Result<Unit> finish_document(const std::string&) override {
        steps.push_back("finish");
        if (failing("finish")) return fail("cupsFinishDocument failed: No file in print request.");
        return Unit{};
    }
    void cancel_job(const std::string&, int job) override {
        steps.push_back("cancel:" + std::to_string(job));
    }
    Result<Unit> print_file(const std::string& queue, const std::string& path, const std::string&,
                            std::uint32_t copies) override {
        steps.push_back("file:" + queue + ":" + std::to_string(copies));
        // Read during the call because the caller may delete the file as soon as this returns. A
        // path that cannot be opened is recorded as empty content.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string content;
        if (f) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
            std::fclose(f);
        }
        // Stored before the failure is reported, so a test can check the content of a print that
        // was refused.
        printed_files.push_back(content);
        if (fail_print_file) return fail(*fail_print_file);
        return Unit{};
    }

private:
    bool failing(const std::string& step) const { return step == fail_step && copy_ == fail_at_copy; }
    int copy_ = 0;
};

}  // namespace kestrova::testing

#pragma once
// The system's printers, as the print commands need them: list, default,
// set default, a raw job's steps and the print of a file. The libcups
// implementation is the only code that includes cups.h; tests use a fake.
//
// Every call blocks the worker it runs on (a request to cupsd, no time-out
// beyond libcups' own). libcups keeps its default connection per thread, so
// all the steps of one job must run on one thread, one after another: the
// command tasks do exactly that. Never call from the GTK thread.
//
// Error texts are the ones the page shows, with cupsLastErrorString() as the
// detail ("cupsCreateJob failed: <detail>").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kestrova::platform {

struct Destination {
    std::string name;  // as CUPS gives it, not trimmed
    bool is_default = false;
};

class Printing {
public:
    virtual ~Printing() = default;

    // Destinations without an instance. cupsd unreachable is an error, never
    // an empty list: "cupsGetDests2 failed: <d>".
    virtual Result<std::vector<Destination>> destinations() = 0;
    // The destination the user would print to by default (LPDEST, PRINTER,
    // lpoptions, then the server's), or none. "cupsGetNamedDest failed: <d>"
    // when cupsd does not answer.
    virtual Result<std::optional<std::string>> default_destination() = 0;
    // Makes the destination of exactly this name the user's default.
    // "cupsSetDests2 failed for '<name>': <d>" ("printer not found" for a
    // name no destination bears).
    virtual Result<Unit> set_default(const std::string& name) = 0;

    // Raw job steps, in this order per job: open_queue once, then per copy
    // create_job, start_document, write_data, finish_document. cancel_job
    // removes a job that was created and then failed.
    virtual Result<Unit> open_queue(const std::string& name) = 0;
    virtual Result<int> create_job(const std::string& queue, const std::string& title) = 0;
    virtual Result<Unit> start_document(const std::string& queue, int job, const std::string& document) = 0;
    virtual Result<Unit> write_data(std::string_view bytes) = 0;
    virtual Result<Unit> finish_document(const std::string& queue) = 0;
    virtual void cancel_job(const std::string& queue, int job) = 0;

    // Prints a file with the queue's own filters (a PDF through the PDF
    // chain); copies is sent as an option only from 2. "CUPS print failed: <d>".
    virtual Result<Unit> print_file(const std::string& queue, const std::string& path,
                                    const std::string& title, std::uint32_t copies) = 0;
};

// libcups with its default connection (CUPS_SERVER, client.conf, the local
// socket).
std::unique_ptr<Printing> make_cups_printing();

}  // namespace kestrova::platform

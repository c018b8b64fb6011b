/*
 * Implements the Printing interface on libcups, turning its status codes and last-error text into
 * results. Every call uses the default connection, which CUPS keeps per thread together with the
 * last error. Raw printing is therefore a sequence for one thread: create_job, start_document,
 * write_data as often as needed, then finish_document. print_file does the whole job in one call
 * instead.
 */
#include "platform/printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace kestrova::platform {
namespace {

// Describes the latest CUPS call on this thread, so it has to be read before another request
// replaces it. The status name stands in when CUPS has no text.
std::string last_error() {
    const char* text = cupsLastErrorString();
    if (text && *text) return text;
    return ippErrorString(cupsLastError());
}

// Success codes run up to IPP_STATUS_OK_EVENTS_COMPLETE (0x0007); not found, for example, is
// 0x0406 and counts as failed.
bool failed_status(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

// cupsGetNamedDest(…, NULL, NULL) answers "No default destination." both
// when there is none and when cupsd is down; a request of our own tells the
// two apart.
std::optional<std::string> server_unreachable() {
    // cupsDoRequest frees the request itself; only the response is ours to delete. Any response,
    // even one carrying an error status, proves that the server answered.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    if (response) {
        ippDelete(response);
        return std::nullopt;
    }
    ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return std::nullopt;
    return last_error();
}

class CupsPrinting final : public Printing {
public:
    Result<std::vector<Destination>> destinations() override {
        cups_dest_t* dests = nullptr;
        int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        // Zero printers is a valid answer, so only the status tells an empty list from a failed
        // query.
        if (n == 0 && failed_status(cupsLastError())) {
            cupsFreeDests(n, dests);
            return fail("cupsGetDests2 failed: " + last_error());
        }
        std::vector<Destination> out;
        for (int i = 0; i < n; ++i) {
            // An instance is a saved set of options for a queue, not another printer; listing it
            // would show the same name twice.
            if (dests[i].instance) continue;
            out.push_back({dests[i].name ? dests[i].name : "", dests[i].is_default != 0});
        }
        cupsFreeDests(n, dests);
        return out;
    }

    Result<std::optional<std::string>> default_destination() override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest) {
            if (auto down = server_unreachable()) return fail("cupsGetNamedDest failed: " + *down);
            // An empty optional is a success: the server answered but there is no default.
            return std::optional<std::string>{};
        }
        std::string name = dest->name ? dest->name : "";
        cupsFreeDests(1, dest);
        return std::optional<std::string>(name);
    }

    // cupsSetDests2 saves the list as a whole, so the full list is fetched, its flags changed and
    // all of it passed back, instances included.
    Result<Unit> set_default(const std::string& name) override {
        cups_dest_t* dests = nullptr;
        int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (n == 0 && failed_status(cupsLastError())) {
            cupsFreeDests(n, dests);
            return fail("cupsGetDests2 failed: " + last_error());
        }
        bool found = false;
        for (int i = 0; i < n; ++i) {
            bool match = !dests[i].instance && dests[i].name && name == dests[i].name;
            found = found || match;
            // Clearing the flag on every other entry keeps the old default from staying marked
            // beside the new one.
            dests[i].is_default = match ? 1 : 0;
        }
        // Checked before saving, so an unknown name leaves the stored default as it was.
        if (!found) {
            cupsFreeDests(n, dests);
            return fail("cupsSetDests2 failed for '" + name + "': printer not found");
        }
        // Cleared so that a nonzero value afterwards comes from the save and not from an earlier
        // call.
        errno = 0;
        int rc = cupsSetDests2(CUPS_HTTP_DEFAULT, n, dests);
        int err = errno;
        cupsFreeDests(n, dests);
        if (rc != 0) {
            // The save is a file write; libcups sets no IPP text for it.
            std::string detail = err ? os_error_text(err) : last_error();
            return fail("cupsSetDests2 failed for '" + name + "': " + detail);
        }
        return Unit{};
    }

    // Only looks the queue up; no handle is kept, and later calls name the queue again.
    Result<Unit> open_queue(const std::string& name) override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (!dest) {
            const char* text = cupsLastErrorString();
            std::string detail = (text && *text) ? text : "printer not found";
            return fail("cupsGetNamedDest failed for '" + name + "': " + detail);
        }
        cupsFreeDests(1, dest);
        return Unit{};
    }

    Result<int> create_job(const std::string& queue, const std::string& title) override {
        int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), 0, nullptr);
        // Job numbers are positive, and CUPS answers 0 on failure.
        if (job <= 0) return fail("cupsCreateJob failed: " + last_error());
        return job;
    }

    Result<Unit> start_document(const std::string& queue, int job, const std::string& document) override {
        // The raw format asks for the bytes to reach the printer unfiltered. The final 1 marks
        // this as the job's last document. HTTP "continue" means that the server is waiting for
        // data.
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, document.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE)
            return fail("cupsStartDocument failed: " + last_error());
        return Unit{};
    }

    // Takes no queue or job: the bytes go into the request that start_document left open on this
    // thread's connection.
    Result<Unit> write_data(std::string_view bytes) override {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
            return fail("cupsWriteRequestData failed: " + last_error());
        return Unit{};
    }

    Result<Unit> finish_document(const std::string& queue) override {
        // The server's verdict on the document arrives here, so successful writes alone do not
        // prove that it was accepted.
        if (failed_status(cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str())))
            return fail("cupsFinishDocument failed: " + last_error());
        return Unit{};
    }

    // Best effort, with the result dropped. The final 0 cancels the job without purging it.
    void cancel_job(const std::string& queue, int job) override {
        (void)cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    }

    Result<Unit> print_file(const std::string& queue, const std::string& path, const std::string& title,
                            std::uint32_t copies) override {
        cups_option_t* options = nullptr;
        int count = 0;
        // For 0 or 1 copies no option is sent, which leaves the number to the queue's own default;
        // 3 sends copies=3. cupsAddOption copies the text, so the temporary string may go.
        if (copies >= 2) count = cupsAddOption("copies", std::to_string(copies).c_str(), count, &options);
        int job =
            cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (job <= 0) return fail("CUPS print failed: " + last_error());
        return Unit{};
    }
};

}  // namespace

std::unique_ptr<Printing> make_cups_printing() { return std::make_unique<CupsPrinting>(); }

}  // namespace kestrova::platform

// The file bridge beyond the shared tables: handles and line readers,
// writes that must not destroy data, links, and the system's error texts.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include "bridge_harness.h"
#include "platform/os_error.h"
#include "platform/text.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// A new fixture, and so a new host, is built for every test, so files and open handles do not
// carry over. data() gives the absolute path of a name in the host's data folder.
class FsBridge : public ::testing::Test {
protected:
    std::string data(const std::string& rel) const { return host.folders.data + "/" + rel; }
    Answer call(const std::string& cmd, Json args) { return host.call(cmd, std::move(args)); }
    TestHost host;
};

TEST_F(FsBridge, AHandleReadsSeeksWritesTruncatesAndCloses) {
    write_text(data("h.bin"), "0123456789");
    auto rid = call("fs|open", Json{{"path", data("h.bin")}, {"options", {{"read", true}, {"write", true}}}});
    ASSERT_TRUE(rid.ok) << rid.error;
    const Json id = rid.value;

    // Bytes cross the bridge as base64, in both directions. This read moves the position to 4.
    EXPECT_EQ(call("fs|read", Json{{"rid", id}, {"len", 4}}).value, Json("MDEyMw=="));  // "0123"
    // whence 2 counts from the end: 10 - 2 = 8. The answer is the new position from the start, not
    // the offset given.
    EXPECT_EQ(call("fs|seek", Json{{"rid", id}, {"offset", -2}, {"whence", 2}}).value, Json(8));
    // Three bytes written at 8 replace the last two and add one, which is why the size below is
    // 11.
    EXPECT_EQ(call("fs|write", Json{{"rid", id}, {"data", "eHl6"}}).value, Json(3));  // "xyz"
    EXPECT_EQ(call("fs|fstat", Json{{"rid", id}}).value["size"], 11);
    EXPECT_TRUE(call("fs|ftruncate", Json{{"rid", id}, {"len", 5}}).ok);
    // Truncating does not move the position, which is still 11 and past the new end at 5. Without
    // this seek the next read would find nothing.
    EXPECT_EQ(call("fs|seek", Json{{"rid", id}, {"offset", 0}, {"whence", 0}}).value, Json(0));
    EXPECT_EQ(call("fs|read", Json{{"rid", id}, {"len", 100}}).value, Json("MDEyMzQ="));  // "01234"
    EXPECT_EQ(call("fs|read", Json{{"rid", id}, {"len", 100}}).value, Json("")) << "the end reads as nothing";
    EXPECT_TRUE(call("resources|close", Json{{"rid", id}}).ok);

    // The same id after closing: the error repeats the number, so the resource is gone and not
    // merely at its end.
    auto closed = call("fs|read", Json{{"rid", id}, {"len", 1}});
    EXPECT_EQ(closed.error, "resource id " + id.dump() + " is invalid");
    EXPECT_EQ(read_text(data("h.bin")), "01234");
}

TEST_F(FsBridge, OpenOptionsFollowTheSystemsRules) {
    write_text(data("exists.txt"), "x");
    struct Case {
        Json options;
        std::string file;
        std::optional<std::string> error;
    };
    // Empty options open for reading. createNew insists that the file is absent, so it fails on
    // exists.txt and works on new.txt. create without write access, and truncate together with
    // append, are refused as invalid combinations whatever the file is.
    const Case cases[] = {
        {Json::object(), "exists.txt", std::nullopt},
        {Json{{"createNew", true}, {"write", true}}, "exists.txt", "File exists (os error 17)"},
        {Json{{"createNew", true}, {"write", true}}, "new.txt", std::nullopt},
        {Json{{"create", true}}, "other.txt", "Invalid argument (os error 22)"},
        {Json{{"truncate", true}, {"append", true}}, "exists.txt", "Invalid argument (os error 22)"},
        {Json{{"read", true}}, "missing.txt", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump() + " " + c.file);
        auto got = call("fs|open", Json{{"path", data(c.file)}, {"options", c.options}});
        if (c.error)
            EXPECT_EQ(got.error, *c.error);
        else
            EXPECT_TRUE(got.ok) << got.error;
    }
}

TEST_F(FsBridge, ALineReaderGivesEachLineThenNull) {
    // Covers four line shapes: ended by CRLF, ended by LF, empty, and a last one with no line end.
    // The ends are stripped, and the empty line comes back as "", which must stay distinct from
    // the null that marks the end.
    write_text(data("lines.txt"), "um\r\ndois\n\ntr\xc3\xaas");
    auto rid = call("fs|read_text_file_lines", Json{{"path", data("lines.txt")}});
    ASSERT_TRUE(rid.ok) << rid.error;
    std::vector<Json> lines;
    // Six calls for four lines: the fifth meets the end, and the sixth checks that asking again
    // after it still gives null.
    for (int i = 0; i < 6; ++i)
        lines.push_back(call("fs|read_text_file_lines_next", Json{{"rid", rid.value}}).value);
    EXPECT_EQ(lines[0], Json("um"));
    EXPECT_EQ(lines[1], Json("dois"));
    EXPECT_EQ(lines[2], Json(""));
    EXPECT_EQ(lines[3], Json("tr\xc3\xaas"));
    EXPECT_TRUE(lines[4].is_null());
    EXPECT_EQ(lines[5], Json(nullptr)) << "the reader ended with the file";
}

TEST_F(FsBridge, CopyingAFileOntoItselfKeepsItsBytes) {
    write_text(data("self.txt"), "precious");
    fs::create_hard_link(data("self.txt"), data("hard.txt"));
    // Comparing path texts would catch only the first of these. The hard link is a different name
    // even once resolved, so the files themselves must be compared, and before the target is
    // opened for writing, or the truncation would destroy the source.
    for (const char* to : {"self.txt", "./self.txt", "hard.txt"}) {
        auto got = call("fs|copy_file", Json{{"fromPath", data("self.txt")}, {"toPath", data(to)}});
        EXPECT_FALSE(got.ok) << to;
        EXPECT_EQ(got.error, "source and destination are the same file");
    }
    EXPECT_EQ(read_text(data("self.txt")), "precious");
}

TEST_F(FsBridge, CopyKeepsThePermissionsAndReplacesTheTarget) {
    write_text(data("ro.txt"), "new");
    fs::permissions(data("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
    // Longer than the source, 14 bytes against 3, so a copy that overwrote without truncating
    // would leave a visible tail.
    write_text(host.folders.temp + "/target.txt", "old and longer");
    ASSERT_TRUE(call("fs|copy_file",
                     Json{{"fromPath", data("ro.txt")}, {"toPath", host.folders.temp + "/target.txt"}})
                    .ok);
    EXPECT_EQ(read_text(host.folders.temp + "/target.txt"), "new");
    // The source has no write bit for anyone, and the target must take that over from the source
    // along with the bytes.
    EXPECT_EQ(call("fs|stat", Json{{"path", host.folders.temp + "/target.txt"}}).value["readonly"], true);
}

TEST_F(FsBridge, RenameAndRemoveActOnALinkNotOnWhatItPointsTo) {
    write_text(fs::path(host.outside()) / "keep.txt", "k");
    // The link lies in the data folder but its target is outside it. Following it would rename or
    // delete a file the call did not name.
    fs::create_symlink(fs::path(host.outside()) / "keep.txt", data("link"));
    ASSERT_TRUE(call("fs|rename", Json{{"oldPath", data("link")}, {"newPath", data("moved-link")}}).ok);
    EXPECT_TRUE(fs::is_symlink(data("moved-link")));
    ASSERT_TRUE(call("fs|remove", Json{{"path", data("moved-link")}}).ok);
    // symlink_status examines the link itself; a plain exists would follow it and answer for the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data("moved-link"))));
    EXPECT_EQ(read_text(fs::path(host.outside()) / "keep.txt"), "k");
    EXPECT_EQ(call("fs|read_text_file", Json{{"path", data("moved-link")}}).error,
              "No such file or directory (os error 2)");
}

TEST_F(FsBridge, AFolderSizeCountsItsFilesAndNotWhatLinksPointTo) {
    write_text(data("sz/a.txt"), "123");
    write_text(fs::path(host.outside()) / "big.bin", std::string(1000, 'b'));
    fs::create_symlink(fs::path(host.outside()) / "big.bin", data("sz/big-link"));
    // Only the 3 bytes of a.txt count. Following the link would give 1003, and adding the link's
    // own size would also be more than 3.
    EXPECT_EQ(call("fs|size", Json{{"path", data("sz")}}).value, Json(3));
}

TEST_F(FsBridge, WriteOptionsDecideWhetherAFileMayBeCreatedOrReplaced) {
    auto no_create = call("fs|write_text_file",
                          Json{{"path", data("w.txt")}, {"data", "x"}, {"options", {{"create", false}}}});
    EXPECT_EQ(no_create.error, "No such file or directory (os error 2)");
    // createNew succeeds only if the file is absent, so this also shows that the refused write
    // above left nothing behind.
    ASSERT_TRUE(call("fs|write_text_file",
                     Json{{"path", data("w.txt")}, {"data", "x"}, {"options", {{"createNew", true}}}})
                    .ok);
    auto again = call("fs|write_text_file",
                      Json{{"path", data("w.txt")}, {"data", "y"}, {"options", {{"createNew", true}}}});
    EXPECT_EQ(again.error, "File exists (os error 17)");
    // The second createNew was refused before touching the content: still x, not y.
    EXPECT_EQ(read_text(data("w.txt")), "x");
}

TEST_F(FsBridge, TextThatIsNotUtf8ReadsAsABrowserDecodesIt) {
    // The literal is split because a hex escape takes every hex digit after it, and b and c are
    // hex digits: "\xffb" would be read as one escape.
    write_text(data("bad.txt"),
               "a\xff"
               "b\xe2\x82"
               "c\xf0\x9f\x98\x80");
    // The lone ff becomes one U+FFFD. The cut-off sequence e2 82 also becomes one, not one per
    // byte, and the b and c that follow survive. The valid four-byte character passes unchanged.
    EXPECT_EQ(call("fs|read_text_file", Json{{"path", data("bad.txt")}}).value, Json("a\xef\xbf\xbd"
                                                                                     "b\xef\xbf\xbd"
                                                                                     "c\xf0\x9f\x98\x80"));
}

TEST_F(FsBridge, ArgumentFaultsNameTheKey) {
    struct Case {
        const char* cmd;
        Json args;
        std::string error;
    };
    // A fault inside options names the argument first and the field within it last. Bad base64 and
    // a wrong type for data give different texts, and an absent key uses the missing-key wording.
    const Case cases[] = {
        {"fs|write_file", Json{{"path", data("b")}, {"data", "not base64!"}},
         "invalid args `data` for command `fs|write_file`: invalid base64"},
        {"fs|write_file", Json{{"path", data("b")}, {"data", Json::array({1, 2})}},
         "invalid args `data` for command `fs|write_file`: invalid type: sequence, expected a base64 string"},
        {"fs|mkdir", Json{{"path", data("d")}, {"options", {{"recursive", "yes"}}}},
         "invalid args `options` for command `fs|mkdir`: invalid type: string \"yes\", expected a boolean "
         "(field "
         "`recursive`)"},
        {"fs|copy_file", Json{{"fromPath", data("a")}}, "command fs|copy_file missing required key toPath"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        auto got = call(c.cmd, c.args);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, c.error);
    }
    // The length is unsigned, so a negative number is refused while the arguments are read; t does
    // not exist, yet the error is not about the file.
    EXPECT_EQ(call("fs|truncate", Json{{"path", data("t")}, {"len", -1}}).error,
              "invalid args `len` for command `fs|truncate`: invalid value: integer `-1`, expected u64");
}

TEST(OsError, SystemFailuresReadLikeTheCallersExpect) {
    EXPECT_EQ(platform::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(platform::os_error_text(EACCES), "Permission denied (os error 13)");
    EXPECT_EQ(platform::os_error_text(EEXIST), "File exists (os error 17)");
}

// A shop PC runs under pt_BR.UTF-8, where the system's words come in
// Portuguese: the person reads them so, and the number the page decides on
// must come through unchanged whatever they say.
TEST(OsError, UnderTheBrazilianLocaleTheWordsAreTranslatedAndTheNumberStays) {
    // newlocale returns a null handle when the system lacks the locale. The test then fails with
    // the remedy instead of passing without having checked a translation.
    locale_t brazil = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(brazil, static_cast<locale_t>(0))
        << "pt_BR.UTF-8 is not generated here: run tools/install-deps.sh";
    struct Case {
        int errnum;
        const char* english;
    };
    const Case cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {EPERM, "Operation not permitted"},
        {EEXIST, "File exists"},
        {ENOSPC, "No space left on device"},
        {ENOTDIR, "Not a directory"},
        {EISDIR, "Is a directory"},
    };
    std::vector<std::string> texts;
    // uselocale affects only the calling thread, so the texts must be made on this one. They are
    // collected first and checked after the old locale is back, because a failed ASSERT returns at
    // once and would otherwise leave the thread in Portuguese.
    const locale_t before = uselocale(brazil);
    for (const auto& c : cases) texts.push_back(platform::os_error_text(c.errnum));
    uselocale(before);
    // Freed only after the thread has switched away from it; a locale still in use must not be
    // released.
    freelocale(brazil);

    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& text = texts[i];
        const std::string suffix = " (os error " + std::to_string(cases[i].errnum) + ")";
        SCOPED_TRACE(text);
        // Protects the subtraction below, which would wrap around on a shorter text. Being
        // strictly greater, it also demands some words in front of the number.
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
        EXPECT_EQ(text.find(cases[i].english), std::string::npos) << "the words are the locale's";
        // The translated words carry accents, so the bytes must be UTF-8 to travel in a JSON
        // answer.
        EXPECT_TRUE(platform::utf8_valid(text));
    }
    // Back under the locale the program started with: English again.
    EXPECT_EQ(platform::os_error_text(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kestrova::testing

// The device identifier file: what a stored text is answered as, when the
// file is rewritten, and the error texts of each step.
#include "app/device_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <thread>

#include "bridge_harness.h"
#include "platform/random.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// The shape of a freshly made identifier: lower-case hex, a 4 at the head of the third group, and
// 8, 9, a or b at the head of the fourth. It tells a new identifier from any of the stored texts
// used below.
const std::regex kNewId("^device-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// Answers 0 when there is no file. Comparing inodes shows a replacement that equal contents would
// hide, since a renamed temporary file brings its own inode.
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(DeviceId, StoredContentsAreAnsweredTrimmedOrReplaced) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;  // nothing: no file
        std::optional<std::string> answer;  // nothing: a new identifier
    };
    // The lower limit is 16 and counts bytes, after trimming: 15 letters between spaces are
    // replaced although the file is longer, while 8 letters of 2 bytes each are accepted. Control
    // characters are trimmed at the ends but refused inside.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"with a line end", "terminal-caixa-0001\n", "terminal-caixa-0001"},
        {"with CR LF", "terminal-caixa-0001\r\n", "terminal-caixa-0001"},
        {"surrounded by spaces", "  terminal-caixa-0001  ", "terminal-caixa-0001"},
        {"surrounded by Unicode spaces", "\u3000\u00a0terminal-caixa-0001\u2029", "terminal-caixa-0001"},
        {"a bare UUID of another program", "0f8fad5b-d9cb-469f-a165-70867728950e",
         "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"16 bytes", "abcdefghijklmnop", "abcdefghijklmnop"},
        {"16 bytes in 8 characters", "\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7",
         "\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7\u00e7"},
        {"15 bytes", "  abcdefghijklmno \n", std::nullopt},
        {"empty", "", std::nullopt},
        {"only white space", " \t\n ", std::nullopt},
        {"an inner tab", "terminal\tcaixa-0001", std::nullopt},
        {"an inner DEL",
         "terminal\x7f"
         "caixa-0001",
         std::nullopt},
        {"an inner C1 character U+0085", "terminal\u0085caixa-0001", std::nullopt},
        {"an inner C1 character U+009F", "terminal\u009fcaixa-0001", std::nullopt},
        {"invalid UTF-8", "terminal-\xff\xfe-caixa-0001", std::nullopt},
        {"a lone continuation byte",
         "terminal-caixa-\x80"
         "0001",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.path() / "secure" / "device_id.txt";
        // In the absent case the secure folder is missing too, so the call has to create it as
        // well as the file.
        if (c.stored) write_text(file, *c.stored);
        const ino_t before = inode(file);

        auto got = app::get_or_create_device_id(dir.path().string());
        ASSERT_TRUE(got.ok()) << got.error();
        if (c.answer) {
            EXPECT_EQ(got.value(), *c.answer);
            // The file keeps its line end or surrounding spaces; trimming applies to the answer
            // only.
            EXPECT_EQ(read_text(file), *c.stored) << "a valid file is never rewritten";
            EXPECT_EQ(inode(file), before);
        } else {
            EXPECT_TRUE(std::regex_match(got.value(), kNewId)) << got.value();
            // "device-" has 7 characters and a UUID 36.
            EXPECT_EQ(got.value().size(), 43u);
            EXPECT_EQ(read_text(file), got.value()) << "the new identifier, without a line end";
            // The identifier is written to this file first and then renamed into place, so a
            // finished call leaves no temporary file behind.
            EXPECT_FALSE(fs::exists(dir.path() / "secure" / "device_id.tmp"));
        }
        // For a new identifier this shows that the answer came to be stored: a call that failed to
        // keep it would make another one here.
        auto again = app::get_or_create_device_id(dir.path().string());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), got.value()) << "the second call answers the same";
    }
}

TEST(DeviceId, EachStepFailsWithItsOwnText) {
    {
        SCOPED_TRACE("a file where the secure folder goes");
        TempDir dir;
        // A plain file takes the folder's name, so the folder cannot be made and the first step
        // fails.
        write_text(dir.path() / "secure", "x");
        auto got = app::get_or_create_device_id(dir.path().string());
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "create secure dir error: File exists (os error 17)");
    }
    {
        SCOPED_TRACE("a folder where the temporary file goes");
        TempDir dir;
        // The secure folder is fine here, but a folder cannot be opened for writing, so the
        // failure moves on to the second step.
        fs::create_directories(dir.path() / "secure" / "device_id.tmp");
        auto got = app::get_or_create_device_id(dir.path().string());
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "create tmp error: Is a directory (os error 21)");
    }
    {
        SCOPED_TRACE("a folder with content where the file goes");
        TempDir dir;
        // Writing the inner file makes device_id.txt itself a folder. It holds no identifier, so a
        // new one is made and written, and only the rename over the folder fails.
        write_text(dir.path() / "secure" / "device_id.txt" / "inner", "x");
        auto got = app::get_or_create_device_id(dir.path().string());
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "rename tmp error: Is a directory (os error 21)");
    }
    {
        SCOPED_TRACE("no data folder");
        // The function takes a Result, so a failed folder lookup can be passed straight in; it
        // comes back with a prefix in front of its own text.
        auto got = app::get_or_create_device_id(Result<std::string>(fail("unknown path")));
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "app_data_dir error: unknown path");
    }
}

TEST(DeviceId, AFifoAFolderOrAnOversizedFileInPlaceOfTheFileNeitherBlocksNorIsAnswered) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool answers;  // false: the call fails (a folder cannot be replaced)
    };
    // Opening a FIFO for reading normally waits for a writer. The FIFO and the oversized files can
    // be replaced by a rename, so those calls still answer; a folder cannot be, even an empty one.
    // The limit is 4096 bytes, so 4097 is the first size refused.
    const Case cases[] = {
        {"a FIFO with no writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"an empty folder", [](const fs::path& p) { fs::create_directories(p); }, false},
        {"a 10 MB file of identifier-like text",
         [](const fs::path& p) { write_text(p, std::string(10 << 20, 'a')); }, true},
        {"one byte over the limit", [](const fs::path& p) { write_text(p, std::string(4097, 'a')); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.path() / "secure" / "device_id.txt";
        fs::create_directories(file.parent_path());
        c.make(file);
        // On the window's thread a blocked read would freeze the program;
        // here it would hang the test, so wait a bounded time.
        auto done = std::make_shared<std::promise<Result<std::string>>>();
        auto answer = done->get_future();
        // The thread is detached because joining a blocked one would hang the test as well. It
        // therefore owns all it uses, the shared promise and a copy of the path, and may outlive
        // the loop's variables after a timeout.
        std::thread([done, root = dir.path().string()] {
            done->set_value(app::get_or_create_device_id(root));
        }).detach();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call blocked";
        auto got = answer.get();
        if (!c.answers) {
            EXPECT_FALSE(got.ok());
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error();
        // Cut to 60 characters so that a wrongly answered 10 MB text does not flood the report.
        EXPECT_TRUE(std::regex_match(got.value(), kNewId)) << got.value().substr(0, 60);
        EXPECT_EQ(read_text(file), got.value());
    }
    {
        SCOPED_TRACE("text of exactly the limit is still read");
        TempDir dir;
        // 5 + 4091 = 4096 bytes, the largest text still accepted.
        const std::string stored = "loja-" + std::string(4091, 'b');
        write_text(dir.path() / "secure" / "device_id.txt", stored);
        auto got = app::get_or_create_device_id(dir.path().string());
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got.value(), stored);
    }
}

TEST(DeviceId, ALeftoverTemporaryFileIsEmptiedByTheNextAttempt) {
    TempDir dir;
    // The leftover is longer than an identifier on purpose: 100 bytes against 43. If the old
    // content were not cut off, 57 of these letters would follow the new identifier into the final
    // file.
    write_text(dir.path() / "secure" / "device_id.tmp", std::string(100, 'z'));
    auto got = app::get_or_create_device_id(dir.path().string());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(read_text(dir.path() / "secure" / "device_id.txt"), got.value());
}

TEST(DeviceId, TheUuidCarriesItsVersionAndVariantBitsWhateverTheRandomBytes) {
    // All zeros show that the fixed bits are set, all ones that the others around them are
    // cleared. 0x00 gives groups 4000 and 8000, 0xff gives 4fff and bfff, and 0x5a gives 4a5a and
    // 9a5a.
    for (unsigned char fill : {0x00, 0xff, 0x5a}) {
        unsigned char bytes[16];
        std::fill(std::begin(bytes), std::end(bytes), fill);
        auto uuid = platform::format_uuid_v4(bytes);
        EXPECT_TRUE(std::regex_match("device-" + uuid, kNewId)) << uuid;
    }
}

}  // namespace
}  // namespace kestrova::testing

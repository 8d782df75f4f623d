/*
 * Runs the entity-tag and download code against a local web server and a canned-reply stub, and
 * checks both the result and the requests that reached the server. The fixture starts the server,
 * points the site configuration at its certificate authority and attaches a logger; the tests then
 * publish documents, call QueryEntityTag or GetEntity and compare. An empty string from GetEntity
 * means stored without a usable tag, whereas nullopt means the old file was left alone. The header
 * cutting has its own table, which needs no server.
 */
#include "app/HttpEntity.h"
#include "core/runtime/ovAppCore.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::wstring W(const std::string& s) { return text::FromUtf8(s); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cut goes by position, not by quotes: it starts one character after "ETag: " and ends two
// before the line feed, which drops the closing quote and the carriage return. For W/"abc" the
// skipped character is the W, leaving /"abc. The name is matched with its case and with the space
// after the colon.
TEST(CutEntityTag, PositionalCut) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"HTTP/1.1 200 OK\r\nETag: \"abc\"\r\n\r\n", L"abc"},
        {L"HTTP/1.1 200 OK\r\nETag: W/\"abc\"\r\n\r\n", L"/\"abc"},
        {L"HTTP/1.1 200 OK\r\nEtag: \"abc\"\r\n\r\n", L""},
        {L"HTTP/1.1 200 OK\r\nETag:\"abc\"\r\n\r\n", L""},
        {L"HTTP/1.1 200 OK\r\n\r\n", L""},
        {L"ETag: \"\"\r\n", L""},
        {L"ETag: \"abc\"", L"ab"},  // no LF: the cut ends at the end of the headers
        {L"ETag: \"a", L""},
        {L"ETag: ", L""},
    };
    for (auto [raw, tag] : cases) EXPECT_EQ(HttpEntity::CutEntityTag(raw), tag) << raw;
}

class EntityFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves server and logger null and the test body does not run, but TearDown still
        // does, so TearDown must not use either.
        if (geteuid() != 0) GTEST_SKIP() << "needs root for ports 80 and 443";
        // In /bad/ the server's own tag is replaced by a header whose name differs in case. In
        // /nolength/ the filter swaps zz for itself, which keeps the bytes but makes the server
        // drop Content-Length.
        server = std::make_unique<TestWebServer>(
            "location /XMLfile/ { }\n"
            "location /bad/ { etag off; add_header Etag '\"spelled\"'; }\n"
            "location /nolength/ { sub_filter_types *; sub_filter 'zz' 'zz'; }\n"
            "location /boom/ { return 500; }\n");
        ASSERT_TRUE(server->Running()) << server->Error();
        UseTestSiteConfig(server->Dir(), "CaFile=" + server->CaFile());
        logger = std::make_unique<ovLogger>(1, W(server->Dir() + "/tul.log"), 7, 0xA00000);
        app.SetLogger(logger.get());
        target = server->Dir() + "/firmware.xml";
    }
    // Members are destroyed in reverse order, so the logger goes before app; detaching it first
    // keeps app from holding a dangling pointer.
    void TearDown() override { app.SetLogger(nullptr); }
    std::wstring Log() const { return text::FromUtf16Le(ReadFile(server->Dir() + "/tul.log")); }

    ovAppCore app;
    std::unique_ptr<TestWebServer> server;
    std::unique_ptr<ovLogger> logger;
    std::string target;
};

enum class Known { None, Current, Stale };
enum class Expect { Empty, Known, ServerTag };

struct QueryCase {
    const char* what;
    const char* object;
    Known known;
    Expect result;
    // The quoted field is the If-None-Match header, - when none was sent; \x22 is how the server
    // logs a double quote.
    const char* logLine;  // access log; %T is the current tag
    int secure = 1;
};

TEST_F(EntityFetchTest, QueryEntityTagCases) {
    server->WriteDoc("XMLfile/firmware.xml", "<catalogue/>");
    server->WriteDoc("bad/firmware.xml", "<catalogue/>");
    const QueryCase cases[] = {
        {"no known tag: no If-None-Match", "XMLfile/firmware.xml", Known::None, Expect::ServerTag,
         "HEAD /XMLfile/firmware.xml \"-\" 200"},
        {"304 returns the known tag", "XMLfile/firmware.xml", Known::Current, Expect::Known,
         "HEAD /XMLfile/firmware.xml \"\\x22%T\\x22\" 304"},
        {"changed file returns the new tag", "XMLfile/firmware.xml", Known::Stale, Expect::ServerTag,
         "HEAD /XMLfile/firmware.xml \"\\x22stale\\x22\" 200"},
        {"tag header spelled Etag", "bad/firmware.xml", Known::None, Expect::Empty, "HEAD /bad/firmware.xml \"-\" 200"},
        {"404", "XMLfile/missing.xml", Known::Current, Expect::Empty,
         "HEAD /XMLfile/missing.xml \"\\x22%T\\x22\" 404"},
        {"500", "boom/firmware.xml", Known::None, Expect::Empty, "HEAD /boom/firmware.xml \"-\" 500"},
        {"plain HTTP, port 80", "XMLfile/firmware.xml", Known::Current, Expect::Known,
         "HEAD /XMLfile/firmware.xml \"\\x22%T\\x22\" 304", 0},
    };
    // The server makes up the tag, so it is asked for first and then serves the rows both as known
    // value and as expected value.
    std::wstring current = HttpEntity::QueryEntityTag(W(server->Address()), L"XMLfile/firmware.xml", 1, L"");
    ASSERT_FALSE(current.empty());
    server->AccessLog(1);
    for (const auto& c : cases) {
        server->ClearAccessLog();
        std::wstring known = c.known == Known::None ? L"" : c.known == Known::Current ? current : L"stale";
        std::wstring got = HttpEntity::QueryEntityTag(W(server->Address()), W(c.object), c.secure, known);
        std::wstring expected = c.result == Expect::Empty ? L"" : c.result == Expect::Known ? known : current;
        EXPECT_EQ(got, expected) << c.what;
        std::string line = c.logLine;
        if (size_t p = line.find("%T"); p != std::string::npos) line.replace(p, 2, text::ToUtf8(current));
        EXPECT_EQ(server->AccessLog(1), std::vector<std::string>{line}) << c.what;
    }
    // The new text has another length, so a tag made from time and size changes even when both
    // writes fall within one second.
    server->WriteDoc("XMLfile/firmware.xml", "<catalogue><changed/></catalogue>");
    std::wstring changed = HttpEntity::QueryEntityTag(W(server->Address()), L"XMLfile/firmware.xml", 1, current);
    EXPECT_FALSE(changed.empty());
    EXPECT_NE(changed, current) << "a changed file gives the new tag";
}

TEST_F(EntityFetchTest, NoTrafficWithoutHostOrPath) {
    server->ClearAccessLog();
    EXPECT_EQ(HttpEntity::QueryEntityTag(L"", L"XMLfile/firmware.xml", 1, L""), L"");
    EXPECT_EQ(HttpEntity::QueryEntityTag(W(server->Address()), L"", 1, L"x"), L"");
    EXPECT_TRUE(server->AccessLog().empty());
}

TEST_F(EntityFetchTest, WrongCaGivesEmptyResultAndLogLine) {
    server->WriteDoc("XMLfile/firmware.xml", "<catalogue/>");
    // The document exists and the address is right, so the foreign certificate authority is the
    // only reason left for both calls to fail.
    UseTestSiteConfig(server->Dir(), "CaFile=" + server->OtherCaFile());
    server->ClearAccessLog();
    EXPECT_EQ(HttpEntity::QueryEntityTag(W(server->Address()), L"XMLfile/firmware.xml", 1, L""), L"");
    EXPECT_EQ(HttpEntity::GetEntity(W(server->Address()), L"XMLfile/firmware.xml", 1, W(target)), std::nullopt);
    EXPECT_TRUE(server->AccessLog().empty()) << "no request passes a refused certificate";
    EXPECT_NE(Log().find(L"open protocol 1 connection to " + W(server->Address()) + L" failed, exception = "),
              std::wstring::npos)
        << text::ToUtf8(Log());
    EXPECT_FALSE(std::filesystem::exists(target));
}

struct GetCase {
    const char* what;
    const char* object;
    bool stored;            // the body replaced the old file
    const char* logLine;
};

TEST_F(EntityFetchTest, GetEntityCases) {
    // The run of z gives the /nolength/ filter something to replace.
    const std::string body = "<catalogue>" + std::string(1000, 'z') + "</catalogue>";
    server->WriteDoc("XMLfile/firmware.xml", body);
    server->WriteDoc("nolength/firmware.xml", body);
    server->WriteDoc("bad/firmware.xml", body);
    const GetCase cases[] = {
        {"200 stores the body", "XMLfile/firmware.xml", true, "GET /XMLfile/firmware.xml \"-\" 200"},
        {"200 without Content-Length reads to the end", "nolength/firmware.xml", true,
         "GET /nolength/firmware.xml \"-\" 200"},
        {"404 leaves the old file", "XMLfile/none.xml", false, "GET /XMLfile/none.xml \"-\" 404"},
        {"500 leaves the old file", "boom/firmware.xml", false, "GET /boom/firmware.xml \"-\" 500"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before GetEntity runs.
        std::ofstream(target) << "old";
        server->ClearAccessLog();
        std::optional<std::wstring> tag = HttpEntity::GetEntity(W(server->Address()), W(c.object), 1, W(target));
        EXPECT_EQ(tag.has_value(), c.stored) << c.what;
        EXPECT_EQ(ReadFile(target), c.stored ? body : "old") << c.what;
        EXPECT_EQ(server->AccessLog(1), std::vector<std::string>{c.logLine}) << c.what;
        EXPECT_FALSE(std::filesystem::exists(target + ".download")) << c.what;
    }
    // GET and HEAD give the same tag, so the one returned with a download can be passed as the
    // known tag of a later query.
    EXPECT_EQ(HttpEntity::GetEntity(W(server->Address()), L"XMLfile/firmware.xml", 1, W(target)),
              HttpEntity::QueryEntityTag(W(server->Address()), L"XMLfile/firmware.xml", 1, L""));
    EXPECT_EQ(HttpEntity::GetEntity(W(server->Address()), L"bad/firmware.xml", 1, W(target)), std::wstring())
        << "a body without a usable tag is stored with an empty tag";
}

TEST_F(EntityFetchTest, OversizedBodyLeavesOldFile) {
    // 17 MiB, or 17825792 bytes. The first copy is sent with its length and the second without, so
    // a limit that looked at Content-Length alone would miss the second.
    const std::string huge(17u << 20, 'z');
    server->WriteDoc("XMLfile/huge.xml", huge);
    server->WriteDoc("nolength/huge.xml", huge);
    for (const char* object : {"XMLfile/huge.xml", "nolength/huge.xml"}) {
        std::ofstream(target) << "old";
        EXPECT_EQ(HttpEntity::GetEntity(W(server->Address()), W(object), 1, W(target)), std::nullopt) << object;
        EXPECT_EQ(ReadFile(target), "old") << object;
        EXPECT_FALSE(std::filesystem::exists(target + ".download")) << object;
    }
}

TEST_F(EntityFetchTest, ShortBodyLeavesOldFile) {
    const std::string address = TestLoopbackAddress(1);
    // Status and tag are fine, but only 11 of the 500 promised bytes arrive, so the length alone
    // gives the failure away. The stub speaks plain HTTP, hence secure 0 below.
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nETag: \"t\"\r\nContent-Length: 500\r\n\r\n<catalogue>", false);
    ASSERT_TRUE(stub.Listening());
    std::ofstream(target) << "old";
    EXPECT_EQ(HttpEntity::GetEntity(W(address), L"XMLfile/firmware.xml", 0, W(target)), std::nullopt);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(stub.Requests(), 1);
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));
}

}  // namespace

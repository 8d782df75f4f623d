/*
 * Runs CHttpFile against local servers: a TestWebServer shared by the suite for complete
 * exchanges, and StubHttpServer for bodies that break off or stall. Open goes from session to
 * connection to request; a test then adds headers if it needs them, sends, and only after that
 * queries the status or reads the body. Transport failures arrive as CInternetException with
 * WinINet numbers, while HTTP error statuses are ordinary results. The last test checks the table
 * of error numbers without a server.
 */
#include "platform/inet/CInternetSession.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestWebServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The server and its access log live as long as the suite, so a test that compares log lines has
// to allow for requests made before it.
class HttpFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without root the pointer stays null, which SetUp takes as the sign to skip.
        if (geteuid() != 0) return;
        server = new TestWebServer("location /boom { return 500; }\n");
        // 2500 bytes is deliberately no multiple of the tests' 1024-byte buffer, so the last read
        // is a short one.
        server->WriteDoc("obj/body.bin", std::string(2500, 'x'));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // The skip returns at once, so the null pointer is not used below it, and a skipped or failed
    // SetUp keeps the test body from running.
    void SetUp() override {
        if (!server) GTEST_SKIP() << "needs root for ports 80 and 443";
        ASSERT_TRUE(server->Running()) << server->Error();
    }
    // The session and the local connection variable go out of scope on return, yet the tests send
    // and read afterwards, so the file must work without them. Host and CA path are widened byte
    // by byte, which is right for ASCII only.
    static std::unique_ptr<CHttpFile> Open(const std::string& host, bool tls, const std::wstring& verb,
                                           const std::wstring& object, const std::string& caFile = "") {
        const std::string ca = caFile.empty() ? server->CaFile() : caFile;
        CInternetSession session(L"TUL", std::wstring(ca.begin(), ca.end()));
        session.SetConnectTimeout(10000);
        auto c = session.GetHttpConnection(std::wstring(host.begin(), host.end()), tls ? INTERNET_FLAG_SECURE : 0,
                                           tls ? 443 : 80);
        return c->OpenRequest(verb, object, tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT);
    }
    static inline TestWebServer* server = nullptr;
};

TEST_F(HttpFileTest, GetOverTlsAndPlainReadsHeadersAndWholeBody) {
    for (bool tls : {true, false}) {
        auto f = Open(server->Address(), tls, L"GET", L"obj/body.bin");
        f->SendRequest();
        EXPECT_EQ(f->QueryInfoStatusCode(), 200u);
        std::wstring raw = f->QueryInfoRawHeaders();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(raw.rfind(L"HTTP/1.1 200", 0), 0u) << "HTTP/1.1 keeps header names as sent";
        EXPECT_NE(raw.find(L"\r\nETag: \""), std::wstring::npos);
        // The raw text keeps the empty line that closes the headers.
        EXPECT_EQ(raw.substr(raw.size() - 4), L"\r\n\r\n");
        EXPECT_EQ(f->QueryInfoContentLength(), 2500u);
        char buf[1024];
        // A read of 0 ends the loop; 2500 bytes arrive as 1024 + 1024 + 452.
        std::vector<UINT> reads;
        while (UINT n = f->Read(buf, sizeof buf)) reads.push_back(n);
        EXPECT_EQ(reads, (std::vector<UINT>{1024, 1024, 452})) << "a read fills its buffer until the body ends";
        EXPECT_TRUE(f->IsEndOfBody());
    }
    auto log = server->AccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    // The quoted field is the If-None-Match value, as the HEAD test shows; "-" means that none was
    // sent. The object name was given without its leading slash.
    EXPECT_EQ(log[0], "GET /obj/body.bin \"-\" 200");
}

TEST_F(HttpFileTest, HeadAndIfNoneMatchAddedOnce) {
    server->ClearAccessLog();
    auto f = Open(server->Address(), true, L"HEAD", L"obj/body.bin");
    EXPECT_TRUE(f->AddRequestHeaders(L"If-None-Match: \"nope\""));
    // Header names compare without regard to case, so this one counts as present. It is dropped,
    // but the call still succeeds.
    EXPECT_TRUE(f->AddRequestHeaders(L"if-none-match: \"second\"", HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    // A line break in the value would start a second header, so the whole text is refused, as is
    // text without a colon.
    EXPECT_FALSE(f->AddRequestHeaders(L"X-Bad: a\r\nInjected: b"));
    EXPECT_FALSE(f->AddRequestHeaders(L"no colon"));
    f->SendRequest();
    EXPECT_EQ(f->QueryInfoStatusCode(), 200u);
    // Only the first value reached the server, with its quotes logged as \x22. It does not match
    // the file's ETag, hence 200 and not 304.
    EXPECT_EQ(server->AccessLog(1), (std::vector<std::string>{"HEAD /obj/body.bin \"\\x22nope\\x22\" 200"}));
}

// Both variables name a proxy at port 9, so a request that obeyed them would not reach the test
// server. EXPECT_NO_THROW catches a failed send, so the loop goes on to the cleanup that keeps the
// variables from later tests.
TEST_F(HttpFileTest, LoopbackBypassesTheConfiguredProxy) {
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("https_proxy", "http://127.0.0.1:9", 1);
    for (bool tls : {true, false}) {
        auto f = Open(server->Address(), tls, L"HEAD", L"obj/body.bin");
        EXPECT_NO_THROW(f->SendRequest());
        EXPECT_EQ(f->QueryInfoStatusCode(), 200u);
    }
    unsetenv("http_proxy");
    unsetenv("https_proxy");
}

// SendRequest must return normally for 404 and 500; the caller learns of them only by asking for
// the status.
TEST_F(HttpFileTest, StatusOtherThan200IsNoFailure) {
    for (auto [object, status] : {std::pair{L"missing", 404u}, std::pair{L"boom", 500u}}) {
        auto f = Open(server->Address(), true, L"GET", object);
        f->SendRequest();
        EXPECT_EQ(f->QueryInfoStatusCode(), status);
    }
}

// One row holds the arguments for Open and the number expected in m_dwError.
struct FailureCase {
    const char* name;
    std::string host;
    bool tls;
    std::string caFile;  // empty: the test CA
    DWORD error;
};

TEST_F(HttpFileTest, FailuresCarryInternetErrorNumbers) {
    const std::string closed = TestLoopbackAddress(3);  // nothing listens there
    const std::vector<FailureCase> cases = {
        {"certificate from another CA", server->Address(), true, server->OtherCaFile(), ERROR_INTERNET_INVALID_CA},
        {"connection refused", closed, false, "", ERROR_INTERNET_CANNOT_CONNECT},
        {"host with a path in it", server->Address() + "/x", false, "", ERROR_INTERNET_INVALID_URL},
        {"host with user part", "user@" + server->Address(), false, "", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        // Stands outside the try: even a malformed host has to pass here and be reported by
        // SendRequest.
        auto f = Open(c.host, c.tls, L"GET", L"obj/body.bin", c.caFile);
        try {
            f->SendRequest();
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, c.error) << c.name << ": " << e.what();
            EXPECT_FALSE(e.GetErrorMessage().empty());
        }
    }
}

// The header promises 2500 bytes but only 1000 follow. In the first block the connection then
// ends, in the second it stays open and silent.
TEST_F(HttpFileTest, ShortBodyFailsAndStallEndsOnAbortCheck) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + std::string(1000, 'y');
    {
        StubHttpServer stub(TestLoopbackAddress(1), head, false);
        ASSERT_TRUE(stub.Listening());
        auto f = Open(TestLoopbackAddress(1), false, L"GET", L"img");
        f->SendRequest();
        char buf[1024];
        // The 1000 bytes are handed over without an error although the buffer was not filled; the
        // failure waits for the next read.
        EXPECT_EQ(f->Read(buf, sizeof buf), 1000u) << "what arrived comes first";
        try {
            f->Read(buf, sizeof buf);
            ADD_FAILURE() << "short body not reported";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, ERROR_INTERNET_CONNECTION_ABORTED);
        }
    }
    {
        StubHttpServer stub(TestLoopbackAddress(2), head, true);
        ASSERT_TRUE(stub.Listening());
        auto f = Open(TestLoopbackAddress(2), false, L"GET", L"img");
        f->SendRequest();
        int checks = 0;
        // Answers true from the fourth call on, which ends the wait. Read then returns 0 without
        // throwing, just as at a normal end, so a caller must ask IsEndOfBody to tell the two
        // apart.
        f->SetAbortCheck([&] { return ++checks > 3; });
        char buf[1024];
        EXPECT_EQ(f->Read(buf, sizeof buf), 1000u);
        EXPECT_EQ(f->Read(buf, sizeof buf), 0u);
        EXPECT_FALSE(f->IsEndOfBody()) << "an abort is not the end of the body";
    }
}

// Needs no server, so it runs without root too. Several curl codes may share a number: a partial
// file and a receive error both give 12030, the number the short-body test expects by name.
TEST(InternetErrorMap, CurlCodesToInternetNumbers) {
    const std::pair<CURLcode, DWORD> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 12002},      {CURLE_COULDNT_RESOLVE_HOST, 12007},
        {CURLE_COULDNT_RESOLVE_PROXY, 12007},   {CURLE_COULDNT_CONNECT, 12029},
        {CURLE_PARTIAL_FILE, 12030},            {CURLE_RECV_ERROR, 12030},
        {CURLE_SEND_ERROR, 12031},              {CURLE_PEER_FAILED_VERIFICATION, 12045},
        {CURLE_SSL_CONNECT_ERROR, 12157},       {CURLE_URL_MALFORMAT, 12005},
        {CURLE_ABORTED_BY_CALLBACK, 12017},     {CURLE_WEIRD_SERVER_REPLY, 12152},
        {CURLE_FAILED_INIT, 12004},
    };
    for (auto [code, error] : cases) EXPECT_EQ(CInternetException::ErrorFromCurl(code), error) << code;
}

}  // namespace

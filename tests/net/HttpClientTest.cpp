#include "net/HttpClient.h"
#include "NetTestSupport.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tabulonix;
using namespace tabulonix::test;

namespace {

const char* StateName(THttpState s)
{
    static const char* const names[] = {"Idle",     "Starting",       "Connected",     "Resolving",
                                        "Resolved", "AwaitingHeader", "ReceivingBody", "Aborting"};
    return names[static_cast<int>(s)];
}

std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

class HttpClientTest : public ::testing::Test {
  protected:
    TestResolver resolver{
        std::map<std::string, std::vector<std::string>>{{"slow.test", {"127.0.0.1"}}}};
    THttpClient client;
    TStringReceiveStream body;
    std::vector<std::string> log;
    bool done = false;
    int doneError = -1;
    int blocks = 0;
    size_t largestBlock = 0;

    void SetUp() override
    {
        resolver.Block("slow.test");
        client.Socket().SetNameResolver(resolver.Function());
        client.ReceiveStream = &body;
        client.OnStateChange = [this](THttpClient& c) {
            Log(std::string("state ") + StateName(c.State()));
        };
        client.OnSessionConnected = [this](THttpClient&) { Log("connected"); };
        client.OnHeaderBegin = [this](THttpClient&) { Log("header begin"); };
        client.OnHeaderEnd = [this](THttpClient&) { Log("header end"); };
        client.OnDocBegin = [this](THttpClient&) { Log("doc begin"); };
        client.OnDocData = [this](THttpClient&, const char*, int len) {
            ++blocks;
            largestBlock = std::max(largestBlock, static_cast<size_t>(len));
            Log("doc data");
        };
        client.OnDocEnd = [this](THttpClient&) { Log("doc end"); };
        client.OnLocationChange = [this](THttpClient&) { Log("location"); };
        client.OnRequestDone = [this](THttpClient&, THttpRequest request, int error) {
            EXPECT_EQ(request, THttpRequest::httpGET);
            Log("done " + std::to_string(error));
            done = true;
            doneError = error;
        };
    }
    void TearDown() override { resolver.Release(); }

    // Consecutive data blocks are logged once: how a body is cut up depends on the system.
    void Log(const std::string& event)
    {
        if (event == "doc data" && !log.empty() && log.back() == event)
            return;
        log.push_back(event);
    }

    // Runs Get with a safety Abort so that a fault cannot hang the suite; returns the text of
    // the EHttpException ("" when none) and waits for OnRequestDone.
    std::string RunGet(int* code = nullptr)
    {
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [this] { client.Abort(); });
        safety.start(20000);
        std::string failure;
        try {
            client.Get();
        } catch (const EHttpException& e) {
            failure = e.what();
            if (code)
                *code = e.ErrorCode();
        }
        EXPECT_TRUE(safety.isActive()) << "the request hung and was aborted";
        EXPECT_TRUE(WaitUntil([this] { return done; }));
        return failure;
    }
};

} // namespace

TEST_F(HttpClientTest, GetWithContentLength)
{
    auto server = FixedResponseServer(
        "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Type: Text/Plain\r\n\r\nhello");
    client.URL = server->Url("/a/b.ini");
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(server->Requests(),
              std::vector<std::string>{
                  "GET /a/b.ini HTTP/1.0\r\n"
                  "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                  "User-Agent: Mozilla/3.0 (compatible)\r\n"
                  "Host: 127.0.0.1\r\n"
                  "\r\n"});
    EXPECT_EQ(body.Text(), "hello");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), "OK");
    EXPECT_EQ(client.ContentLength(), 5);
    EXPECT_EQ(client.ContentType(), "text/plain");
    EXPECT_EQ(client.ReceivedCount(), 5);
    EXPECT_EQ(client.RcvdHeader().size(), 3u);
    std::vector<std::string> expected = {"state Starting", "state Resolving",
                                         "state Resolved", "state Connected",
                                         "connected",      "state AwaitingHeader",
                                         "header begin",   "state ReceivingBody",
                                         "header end",     "doc begin",
                                         "doc data",       "doc end",
                                         "state Idle",     "done 0"};
    EXPECT_EQ(log, expected);
}

TEST_F(HttpClientTest, BodyWithoutLengthIsStreamedUntilTheServerCloses)
{
    std::string document(300000, '\0');
    for (size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<char>(i * 7 % 251);
    auto server = FixedResponseServer("HTTP/1.1 200 OK\r\n\r\n" + document);
    client.URL = server->Url("/big");
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(client.ContentLength(), -1);
    EXPECT_EQ(client.ReceivedCount(), static_cast<int64_t>(document.size()));
    EXPECT_TRUE(body.Text() == document);
    EXPECT_GT(blocks, 1);
    EXPECT_LE(largestBlock, 8192u);
}

TEST_F(HttpClientTest, ZeroContentLengthEndsAtTheHeader)
{
    std::atomic<bool> clientClosed{false};
    TestServer server([&](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
        clientClosed = c.WaitForClose(); // the server itself would keep the connection
    });
    client.URL = server.Url("/empty");
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(client.ContentLength(), 0);
    EXPECT_EQ(blocks, 0);
    EXPECT_TRUE(WaitUntil([&] { return clientClosed.load(); }));
    EXPECT_EQ(std::count(log.begin(), log.end(), "doc begin"), 0);
}

TEST_F(HttpClientTest, ErrorStatusKeepsOnlyTheBodyThatCameWithTheHeader)
{
    TestServer server([](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>first part</p>");
        c.WaitForClose();
        c.Write("<p>never read</p>");
    });
    client.URL = server.Url("/missing");
    int code = 0;
    EXPECT_EQ(RunGet(&code), "Not Found");
    EXPECT_EQ(code, 404);
    EXPECT_EQ(body.Text(), "<p>first part</p>");
}

TEST_F(HttpClientTest, FirstLineHtmlIsTheBody)
{
    auto server = FixedResponseServer("<HTML><BODY>x</BODY></HTML>\r\n");
    client.URL = server->Url("/");
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(client.StatusCode(), 0);
    EXPECT_EQ(client.ContentType(), "text/html");
    EXPECT_EQ(body.Text(), "<HTML><BODY>x</BODY></HTML>");
}

TEST_F(HttpClientTest, OverlongHeaderLineFailsTheRequest)
{
    TestServer server([](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 200 OK\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\nbody");
        c.WaitForClose();
    });
    client.URL = server.Url("/long");
    int code = 0;
    EXPECT_EQ(RunGet(&code), "HTTP line too long");
    EXPECT_EQ(code, 404);
    EXPECT_EQ(doneError, 4);
    EXPECT_EQ(body.Text(), "");
}

TEST_F(HttpClientTest, ServerClosingMidHeaderEndsTheRequest)
{
    auto server = FixedResponseServer("HTTP/1.0 200 OK\r\nContent-Ty");
    client.URL = server->Url("/cut");
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(blocks, 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "header end"), log.end());
}

TEST_F(HttpClientTest, FollowsTheThreeFormsOfRedirection)
{
    auto final = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\nfinal");
    struct Case {
        std::string firstPath, location, secondRequestLine, currentLocation;
        bool sameServer;
    } cases[] = {
        {"/a/b.ini", "/moved", "GET /moved HTTP/1.0", "/moved", true},
        {"/a/b.ini", "other.ini", "GET /a/other.ini HTTP/1.0", "/a/other.ini", true},
        {"/a/b.ini?from=/x/y", "other.ini", "GET /a/other.ini HTTP/1.0", "/a/other.ini", true},
        {"/a/b.ini", final->Url("/final#part"), "GET /final HTTP/1.0", "/final", false},
    };
    for (const auto& c : cases) {
        SetUp();
        body.Clear();
        log.clear();
        done = false;
        std::atomic<int> served{0};
        TestServer first([&](Connection& conn) {
            conn.ReadRequest();
            if (served++ == 0)
                conn.Write("HTTP/1.0 302 Found\r\nLocation: " + c.location +
                           "\r\n\r\nredirect body");
            else
                conn.Write("HTTP/1.0 200 OK\r\n\r\nfinal");
        });
        client.URL = first.Url(c.firstPath);
        EXPECT_EQ(RunGet(), "") << c.location;
        TestServer& second = c.sameServer ? first : *final;
        ASSERT_FALSE(second.Requests().empty());
        EXPECT_EQ(RequestLine(second.Requests().back()), c.secondRequestLine);
        std::string port = c.sameServer ? first.PortText() : final->PortText();
        EXPECT_EQ(client.Location(), "http://127.0.0.1:" + port + c.currentLocation);
        EXPECT_EQ(body.Text(), "final");
        EXPECT_EQ(std::count(log.begin(), log.end(), "location"), 1);
        EXPECT_EQ(client.StatusCode(), 200);
        EXPECT_EQ(client.RcvdHeader(),
                  std::vector<std::string>{"HTTP/1.0 200 OK"}); // the last answer only
    }
}

TEST_F(HttpClientTest, CircularRedirectionsStopAfterALimit)
{
    TestServer server([](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    });
    client.URL = server.Url("/loop");
    int code = 0;
    EXPECT_EQ(RunGet(&code), "too many redirections");
    EXPECT_EQ(code, 404);
    EXPECT_EQ(server.Connections(), THttpClient::MaxRedirections + 1);
}

TEST_F(HttpClientTest, ThroughAProxy)
{
    auto origin = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\nvia proxy");
    TestServer proxy(ForwardToLoopback);
    for (bool portInText : {true, false}) {
        body.Clear();
        done = false;
        client.URL = origin->Url("/a/b.ini");
        client.Proxy = portInText ? "127.0.0.1:" + proxy.PortText() : "127.0.0.1";
        client.ProxyPort = portInText ? "1" : proxy.PortText();
        client.ProxyUsername = "pu";
        client.ProxyPassword = "pp";
        EXPECT_EQ(RunGet(), "");
        EXPECT_EQ(body.Text(), "via proxy");
        ASSERT_FALSE(proxy.Requests().empty());
        const std::string seen = proxy.Requests().back();
        EXPECT_EQ(RequestLine(seen), "GET " + origin->Url("/a/b.ini") + " HTTP/1.0");
        EXPECT_NE(seen.find("\r\nHost: 127.0.0.1\r\nProxy-Authorization: Basic cHU6cHA=\r\n"),
                  std::string::npos)
            << seen;
        EXPECT_EQ(RequestLine(origin->Requests().back()), "GET /a/b.ini HTTP/1.0");
    }
    EXPECT_EQ(proxy.Connections(), 2);
}

TEST_F(HttpClientTest, RedirectionThroughAProxyKeepsTheProxy)
{
    std::atomic<int> served{0};
    TestServer origin([&](Connection& c) {
        c.ReadRequest();
        c.Write(served++ == 0 ? "HTTP/1.0 301 Moved\r\nLocation: /moved\r\n\r\n"
                              : "HTTP/1.0 200 OK\r\n\r\nmoved");
    });
    TestServer proxy(ForwardToLoopback);
    client.URL = origin.Url("/a");
    client.Proxy = "127.0.0.1:" + proxy.PortText();
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(body.Text(), "moved");
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(RequestLine(proxy.Requests()[1]), "GET " + origin.Url("/moved") + " HTTP/1.0");
    ASSERT_EQ(origin.Requests().size(), 2u);
    EXPECT_EQ(RequestLine(origin.Requests()[1]), "GET /moved HTTP/1.0");
}

TEST_F(HttpClientTest, CredentialsFromTheUrlStayForLaterRequests)
{
    auto first = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\none");
    auto second = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\ntwo");
    client.URL = "http://user:pass@127.0.0.1:" + first->PortText() + "/p";
    EXPECT_EQ(RunGet(), "");
    done = false;
    client.URL = second->Url("/q");
    EXPECT_EQ(RunGet(), "");
    for (auto* server : {first.get(), second.get()}) {
        ASSERT_EQ(server->Requests().size(), 1u);
        const std::string request = server->Requests().front();
        EXPECT_NE(request.find("\r\nHost: 127.0.0.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n"),
                  std::string::npos)
            << request;
    }
    EXPECT_EQ(client.Username, "user");
    EXPECT_EQ(client.Password, "pass");
}

TEST_F(HttpClientTest, AbortDuringTheBody)
{
    std::atomic<bool> closedByClient{false};
    TestServer server([&](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'b'));
        closedByClient = c.WaitForClose();
    });
    client.OnDocData = [this](THttpClient& c, const char*, int) {
        Log("doc data");
        c.Abort();
    };
    client.URL = server.Url("/slow");
    int code = 0;
    EXPECT_EQ(RunGet(&code), "Connection aborted on request");
    EXPECT_EQ(code, 404);
    EXPECT_EQ(doneError, 3);
    EXPECT_FALSE(body.Text().empty());
    EXPECT_TRUE(WaitUntil([&] { return closedByClient.load(); }));
    std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"doc data", "state Aborting", "doc end", "state Idle",
                                              "done 3"}));
}

TEST_F(HttpClientTest, AbortDuringTheLookup)
{
    QObject context;
    client.OnStateChange = [&](THttpClient& c) {
        Log(std::string("state ") + StateName(c.State()));
        if (c.State() == THttpState::Resolving)
            QMetaObject::invokeMethod(
                &context, [&c] { c.Abort(); }, Qt::QueuedConnection);
    };
    client.URL = "http://slow.test:1/x";
    EXPECT_EQ(RunGet(), "Connection aborted on request");
    EXPECT_EQ(doneError, 3);
    // The lookup's worker may take up the name only after the abort.
    EXPECT_TRUE(WaitUntil([&] { return !resolver.Asked().empty(); }));
    EXPECT_EQ(resolver.Asked(), std::vector<std::string>{"slow.test"});
    EXPECT_EQ(std::count(log.begin(), log.end(), "state Resolved"), 0);
    EXPECT_EQ(client.State(), THttpState::Idle);
}

TEST_F(HttpClientTest, RefusedConnectionAndUnknownHostFailWithTheirReasons)
{
    client.URL = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
    int code = 0;
    std::string refused = RunGet(&code);
    EXPECT_NE(refused.find("Connection refused (Error #10061)"), std::string::npos) << refused;
    EXPECT_EQ(code, 404);

    done = false;
    client.URL = "http://nosuchhost.invalid/x";
    EXPECT_EQ(RunGet(&code), "can't resolve hostname to IP address");
    EXPECT_EQ(code, 404);
    EXPECT_EQ(resolver.Asked(), std::vector<std::string>{"nosuchhost.invalid"});
}

TEST_F(HttpClientTest, CapitalSchemeSplitsAsIfItHadNone)
{
    auto server = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\nunused");
    client.URL = "HTTP://127.0.0.1:" + server->PortText() + "/x";
    EXPECT_EQ(RunGet(), "can't resolve hostname to IP address");
    EXPECT_EQ(resolver.Asked(), std::vector<std::string>{"HTTP"});
    EXPECT_EQ(server->Connections(), 0);
}

TEST_F(HttpClientTest, BusyClientRefusesASecondRequest)
{
    TestServer server([](Connection& c) {
        c.ReadRequest();
        c.Write("HTTP/1.0 200 OK\r\n\r\nfirst");
    });
    client.URL = server.Url("/one");
    client.GetASync();
    try {
        client.Get();
        ADD_FAILURE() << "a busy client accepted a request";
    } catch (const EHttpException& e) {
        EXPECT_STREQ(e.what(), "HTTP component is busy");
        EXPECT_EQ(e.ErrorCode(), 1);
    }
    ASSERT_TRUE(WaitUntil([this] { return done; }));
    EXPECT_EQ(body.Text(), "first");
    EXPECT_EQ(client.StatusCode(), 200);
}

TEST_F(HttpClientTest, BodyLargerThanTheCallersStoreFailsInsteadOfGrowing)
{
    TStringReceiveStream small(10000);
    client.ReceiveStream = &small;
    auto server = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\n" + std::string(200000, 'z'));
    client.URL = server->Url("/huge");
    EXPECT_EQ(RunGet(), "Document too large");
    EXPECT_LE(small.Text().size(), 10000u);
    EXPECT_EQ(doneError, 4);
}

TEST_F(HttpClientTest, OptionalHeaderLinesInTheirOrderAndHandlersMayChangeThem)
{
    auto server =
        FixedResponseServer("HTTP/1.0 200 OK\r\nContent-Range: bytes 5-9/20\r\n\r\nrange");
    client.URL = server->Url("/h");
    client.Sender = "me@example.invalid";
    client.Reference = "http://ref.invalid/";
    client.AcceptLanguage = "fi";
    client.NoCache = true;
    client.ModifiedSince = 784111777; // Sun, 06 Nov 1994 08:49:37 UTC
    client.Username = "u";
    client.ProxyUsername = "unused without a proxy";
    client.Cookie = "k=v";
    client.ContentRangeBegin = "100";
    std::vector<std::string> commands;
    client.OnBeforeHeaderSend = [](THttpClient&, const std::string& method,
                                   std::vector<std::string>& lines) {
        EXPECT_EQ(method, "GET");
        lines.push_back("X-Added: 1");
    };
    client.OnCommand = [&](THttpClient&, std::string& line) {
        commands.push_back(line);
        if (line.rfind("Accept:", 0) == 0)
            line = "Accept: */*";
    };
    EXPECT_EQ(RunGet(), "");
    EXPECT_EQ(server->Requests().front(), "GET /h HTTP/1.0\r\n"
                                          "From: me@example.invalid\r\n"
                                          "Accept: */*\r\n"
                                          "Referer: http://ref.invalid/\r\n"
                                          "Accept-Language: fi\r\n"
                                          "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                          "Host: 127.0.0.1\r\n"
                                          "Pragma: no-cache\r\n"
                                          "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                          "Authorization: Basic dTo=\r\n"
                                          "Cookie: k=v\r\n"
                                          "Range: bytes=100-\r\n"
                                          "X-Added: 1\r\n"
                                          "\r\n");
    EXPECT_EQ(commands.size(), 14u); // every line, the empty one included
    // The answer's range is asked for by the next request.
    EXPECT_EQ(client.ContentRangeBegin, "5");
    EXPECT_EQ(client.ContentRangeEnd, "9");
}

TEST(HttpClientSystemLookup, LocalhostThroughTheHostsFile)
{
    if (!LocalhostAnsweredByHostsFile())
        GTEST_SKIP() << "localhost is not answered by the hosts file first";
    auto server = FixedResponseServer("HTTP/1.0 200 OK\r\n\r\nlocal");
    THttpClient client;
    TStringReceiveStream body;
    client.ReceiveStream = &body;
    client.LocalAddr = "127.0.0.1";
    client.URL = "http://localhost:" + server->PortText() + "/";
    client.Get();
    EXPECT_EQ(body.Text(), "local");
    EXPECT_EQ(client.Socket().DnsResult(), "127.0.0.1");
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_NE(server->Requests().front().find("\r\nHost: localhost\r\n"), std::string::npos);
}

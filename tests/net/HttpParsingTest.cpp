#include "net/HttpClient.h"
#include "net/HttpResponseReader.h"

#include <gtest/gtest.h>

using namespace tabulonix;

TEST(HttpParsing, UrlSplitting)
{
    struct Case {
        const char* text;
        TUrlParts parts; // scheme, user, password, host, port, path
    } cases[] = {
        {"http://host/a/b.ini", {"http", "", "", "host", "", "/a/b.ini"}},
        {"http://host:8000/x?q=1", {"http", "", "", "host", "8000", "/x?q=1"}},
        {"http://host?q=/a", {"http", "", "", "host", "", "?q=/a"}},
        {"http://user:pass@host:81/p", {"http", "user", "pass", "host", "81", "/p"}},
        {"http://a@b:c@host/p", {"http", "a@b", "c", "host", "", "/p"}}, // the last "@" separates
        {"ftp://host", {"ftp", "", "", "host", "", ""}},
        {"svn+ssh://h/x", {"svn+ssh", "", "", "h", "", "/x"}},
        // Capitals before "://" are no scheme: the whole text is split as if it had none.
        {"HTTP://host:80/x", {"http", "", "", "HTTP", "", "//host:80/x"}},
        {"host:3128", {"", "", "", "host", "3128", ""}},
        {"proxy", {"", "", "", "proxy", "", ""}},
        {"/only/a/path", {"http", "", "", "", "", "/only/a/path"}},
        {"//host/p", {"http", "", "", "", "", "/host/p"}},
        {"http:/x/y", {"http", "", "", "", "", "/x/y"}},
        {"HTTP:x/yz", {"http", "", "", "", "", "/yz"}},
        {"mailto:me@example.invalid", {"mailto", "me", "", "example.invalid", "", ""}},
        {"", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        TUrlParts p = ParseURL(c.text);
        EXPECT_EQ(p.Scheme, c.parts.Scheme) << c.text;
        EXPECT_EQ(p.User, c.parts.User) << c.text;
        EXPECT_EQ(p.Password, c.parts.Password) << c.text;
        EXPECT_EQ(p.Host, c.parts.Host) << c.text;
        EXPECT_EQ(p.Port, c.parts.Port) << c.text;
        EXPECT_EQ(p.Path, c.parts.Path) << c.text;
    }
    EXPECT_EQ(ParseURL("../c.ini", "/a/b/").Path, "/a/c.ini");
    EXPECT_EQ(ParseURL("./c.ini", "/a/b/").Path, "/a/b/c.ini");
}

TEST(HttpParsing, Base64WithFill)
{
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode("user:pass"), "dXNlcjpwYXNz");
    EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

namespace {

struct Parsed {
    std::vector<std::string> events;
    std::string body;
    THttpResponseReader reader;
    explicit Parsed(bool readBody = true)
    {
        reader.OnHeaderBegin = [this] { events.push_back("begin"); };
        reader.OnHeaderData = [this](const std::string& line) { events.push_back("line " + line); };
        reader.OnHeaderEnd = [this, readBody] {
            events.push_back("end");
            return readBody;
        };
        reader.OnHeaderless = [this] { events.push_back("headerless"); };
        reader.OnBody = [this](const char* d, size_t n) {
            EXPECT_LE(n, THttpResponseReader::LineBufferSize);
            body.append(d, n);
        };
        reader.OnCookie = [this](const std::string& v) { events.push_back("cookie " + v); };
    }
};

// Feeds a response in pieces of the given size (0: all at once).
void Feed(Parsed& p, const std::string& bytes, size_t piece)
{
    if (piece == 0)
        piece = bytes.size();
    for (size_t i = 0; i < bytes.size(); i += piece)
        p.reader.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
}

} // namespace

TEST(HttpParsing, HeaderFieldsAndBodyWhateverThePieces)
{
    const std::string response = "HTTP/1.1 206 Partial Content\r\n"
                                 "Content-Length:   12 \r\n"
                                 "Content-Type: Text/HTML; Charset=UTF-8\r\n"
                                 "content-range: bytes 100-199/5000\r\n"
                                 "Set-Cookie: a=b\r\n"
                                 "Location: /elsewhere\n"
                                 "Accept-Ranges: bytes\r\n"
                                 "X-Other: kept\r\n"
                                 "\r\n"
                                 "hello, world";
    for (size_t piece : {0, 1, 7, 100}) {
        Parsed p;
        Feed(p, response, piece);
        const THttpResponseReader& r = p.reader;
        EXPECT_EQ(r.StatusCode, 206) << piece;
        EXPECT_EQ(r.ReasonPhrase, "Partial Content");
        EXPECT_EQ(r.ContentLength, 12);
        EXPECT_EQ(r.ContentType, "text/html; charset=utf-8");
        EXPECT_EQ(r.ContentRangeBegin, "100");
        EXPECT_EQ(r.ContentRangeEnd, "199");
        EXPECT_TRUE(r.LocationPending);
        EXPECT_EQ(r.Location, "/elsewhere");
        EXPECT_EQ(r.AcceptRanges, "bytes");
        EXPECT_EQ(r.HeaderLines.size(), 8u);
        EXPECT_EQ(r.HeaderLines[5], "Location: /elsewhere");
        EXPECT_EQ(p.body, "hello, world");
        ASSERT_EQ(p.events.size(), 11u);
        EXPECT_EQ(p.events[0], "begin");
        EXPECT_EQ(p.events[5], "cookie a=b"); // before its own header line event
        EXPECT_EQ(p.events.back(), "end");
    }
}

TEST(HttpParsing, StopsAtTheEndOfTheHeaderWhenTheBodyIsNotWanted)
{
    Parsed p(false);
    Feed(p, "HTTP/1.0 302 Found\r\nLocation: x\r\n\r\nbody that must not arrive", 0);
    EXPECT_EQ(p.body, "");
    EXPECT_EQ(p.reader.Phase(), THttpResponseReader::TPhase::Stopped);
    EXPECT_TRUE(p.reader.HeaderEnded());
}

TEST(HttpParsing, FirstLineHtmlMeansNoHeader)
{
    Parsed p;
    Feed(p, "<html><body>hi</body>\r\nsecond line\r\n", 0);
    EXPECT_EQ(p.events, (std::vector<std::string>{"begin", "headerless"}));
    EXPECT_EQ(p.reader.StatusCode, 0);
    EXPECT_EQ(p.reader.ContentType, "text/html");
    EXPECT_EQ(p.body, "<html><body>hi</body>second line\r\n"); // the first line without its end
}

TEST(HttpParsing, UnreadableNumbersAreSkippedWithTheRestOfTheirData)
{
    Parsed p;
    Feed(p, "HTTP/1.0 abc Broken\r\nX-A: 1\r\n", 0);
    EXPECT_EQ(p.reader.StatusCode, 0);
    EXPECT_EQ(p.reader.HeaderLines.size(), 1u); // X-A came with the bad line and was dropped
    Feed(p, "Content-Length: 12x\r\nX-B: 2\r\n", 0);
    EXPECT_EQ(p.reader.ContentLength, -1);
    Feed(p, "HTTP/1.0 404 Not Found\r\n\r\nrest", 0);
    EXPECT_EQ(p.reader.StatusCode, 404);
    EXPECT_EQ(p.reader.ReasonPhrase, "Not Found");
    EXPECT_EQ(p.body, "rest");
}

TEST(HttpParsing, BoundedLinesAndHeaderCount)
{
    // A line of 8191 bytes plus its line feed still fits the buffer; one byte more does not.
    Parsed fits;
    Feed(fits, "HTTP/1.0 200 OK\r\nX: " + std::string(8191 - 3, 'a') + "\n\r\n", 1000);
    EXPECT_EQ(fits.reader.Error(), THttpResponseReader::TError::None);
    EXPECT_TRUE(fits.reader.HeaderEnded());

    Parsed tooLong;
    Feed(tooLong, "HTTP/1.0 200 OK\r\nX: " + std::string(8192 - 3, 'a') + "\n\r\n", 1000);
    EXPECT_EQ(tooLong.reader.Error(), THttpResponseReader::TError::LineTooLong);
    EXPECT_FALSE(tooLong.reader.HeaderEnded());

    Parsed many;
    std::string header = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 5000; ++i)
        header += "X-" + std::to_string(i) + ": v\r\n";
    Feed(many, header + "\r\n", 0);
    EXPECT_EQ(many.reader.Error(), THttpResponseReader::TError::TooManyHeaderLines);
    EXPECT_EQ(many.reader.HeaderLines.size(), THttpResponseReader::MaxHeaderLines);
}

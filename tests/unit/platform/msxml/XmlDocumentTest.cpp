// The DOM stand-in: reading a catalogue-like document, refusing hostile ones without exhausting
// the stack, and building and saving a document as the AP Wizard hand-off does.
#include "platform/msxml/XmlDocument.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/Win32Thread.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

std::string Nested(int depth, const std::string& inner = "x") {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<e>";
    xml += inner;
    for (int i = 0; i < depth; ++i) xml += "</e>";
    return xml;
}

TEST(XmlDocument, ReadsElementsAttributesAndText) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml("<?xml version=\"1.0\"?><devices><default_endpoint> https://fw.example </default_endpoint>"
                            "<model name=\"OAP\"><firmware version=\"1.2\"><a>one <b>two</b><![CDATA[ three]]></a>"
                            "</firmware></model><model/></devices>"));
    XmlNode root = doc.DocumentElement();
    EXPECT_EQ(root.SelectSingleNode(L"default_endpoint").Text(), L"https://fw.example");
    auto models = root.SelectNodes(L"model");
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].GetNamedItem(L"name"), L"OAP");
    EXPECT_FALSE(models[1].GetNamedItem(L"name"));
    EXPECT_EQ(models[0].SelectSingleNode(L"firmware").Text(), L"one two three");
    EXPECT_FALSE(root.SelectSingleNode(L"absent"));
}

// Depth and size limits: a document that is too deep or too large is refused, one at the
// limits is read; the text of a deep one is collected without recursion.
TEST(XmlDocument, RefusesTooDeepOrTooLargeDocuments) {
    struct Case {
        const char* name;
        std::string xml;
        bool loads;
    };
    const Case cases[] = {
        {"64 levels", Nested(XmlDocument::kMaxDepth), true},
        {"65 levels", Nested(XmlDocument::kMaxDepth + 1), false},
        {"50,000 levels", Nested(50000), false},
        {"16 MiB", "<r>" + std::string(XmlDocument::kMaxBytes - 7, 'x') + "</r>", true},
        {"over 16 MiB", "<r>" + std::string(XmlDocument::kMaxBytes - 6, 'x') + "</r>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        EXPECT_EQ(doc.LoadXml(c.xml), c.loads);
        EXPECT_EQ(static_cast<bool>(doc.DocumentElement()), c.loads);
    }
    XmlDocument deep;
    ASSERT_TRUE(deep.LoadXml(Nested(XmlDocument::kMaxDepth, "deep text")));
    EXPECT_EQ(deep.DocumentElement().Text(), L"deep text");
}

// The catalogue is read on a thread of its own: a file of 50,000 nested elements (350 KB) is
// refused there too, and the thread ends normally.
TEST(XmlDocument, DeepFileIsRefusedOnAWorkerThread) {
    TempDir dir;
    dir.Write("firmware.xml", "<?xml version=\"1.0\"?>" + Nested(50000));
    EXPECT_GT(dir.Read("firmware.xml").size(), 350000u);
    bool loaded = true;
    auto thread = Win32Thread::Start([&] {
        XmlDocument doc;
        loaded = doc.Load(dir.WPath("firmware.xml"));
        return 0u;
    });
    thread->Join(INFINITE);
    EXPECT_FALSE(loaded);
}

// The AP Wizard hand-off as the main window builds it, byte for byte.
TEST(XmlDocument, BuildsAndSavesTheHandOffFile) {
    XmlDocument doc;
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version='1.0' encoding='utf-8'"));
    XmlNode root = doc.CreateElement(L"resources");
    ASSERT_TRUE(root.SetAttribute(L"nic-desc", L"Intel(R) Ethernet \u00e9 & \"lab\" <1>"));
    doc.AppendChild(root);
    struct Device {
        const wchar_t* model;
        const wchar_t* mac;
        const wchar_t* ip;
    };
    for (const Device& d : {Device{L"OAP-3600", L"001A2B3C4D5E", L"192.0.2.7"},
                            Device{L"OAP<2>&co", L"020000000001", L"255.255.255.255"}}) {
        root.AppendChild(doc.CreateTextNode(L"\r\n\t"));
        XmlNode device = doc.CreateElement(L"device");
        device.SetAttribute(L"model", d.model);
        device.SetAttribute(L"mac", d.mac);
        device.AppendChild(doc.CreateTextNode(d.ip));
        root.AppendChild(device);
    }
    root.AppendChild(doc.CreateTextNode(L"\r\n"));

    TempDir dir;
    const std::string path = dir.Path("tul-exports_20240131-235959.xml");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(doc.Save(fd));
    ::close(fd);
    const std::string golden = std::string(std::getenv("TUL_SOURCE_DIR")) + "/tests/fixtures/xml/aplist.golden.xml";
    std::ifstream in(golden, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(dir.Read("tul-exports_20240131-235959.xml"), expected);

    // What was saved reads back with the same values.
    XmlDocument again;
    ASSERT_TRUE(again.Load(text::FromUtf8(path)));
    auto devices = again.DocumentElement().SelectNodes(L"device");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].GetNamedItem(L"model"), L"OAP<2>&co");
    EXPECT_EQ(devices[1].Text(), L"255.255.255.255");
    EXPECT_EQ(again.DocumentElement().GetNamedItem(L"nic-desc"), L"Intel(R) Ethernet \u00e9 & \"lab\" <1>");
}

// Device texts may hold characters XML cannot: the saved file still parses, with U+FFFD in
// their place.
TEST(XmlDocument, CharactersXmlCannotHoldAreReplaced) {
    struct Case {
        std::wstring value, saved;
    };
    const Case cases[] = {
        {L"OAP\x1b[2J", L"OAP\ufffd[2J"},
        {L"a\x01" L"b\x7f", L"a\ufffd" L"b\x7f"},
        {std::wstring(L"nul\0in", 6), L"nul\ufffdin"},
        {L"tab\tcr\rlf\n", L"tab\tcr\rlf\n"},
        {L"\ufffe\uffff\U0001F600", L"\ufffd\ufffd\U0001F600"},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        XmlNode root = doc.AppendChild(doc.CreateElement(L"resources"));
        XmlNode device = root.AppendChild(doc.CreateElement(L"device"));
        ASSERT_TRUE(device.SetAttribute(L"model", c.value));
        device.AppendChild(doc.CreateTextNode(c.value));
        TempDir dir;
        const std::string path = dir.Path("list.xml");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(doc.Save(fd));
        ::close(fd);
        XmlDocument again;
        ASSERT_TRUE(again.Load(text::FromUtf8(path))) << dir.Read("list.xml");
        XmlNode read = again.DocumentElement().SelectSingleNode(L"device");
        EXPECT_EQ(read.GetNamedItem(L"model").value_or(L"-").find(L'\ufffd') != std::wstring::npos,
                  c.saved.find(L'\ufffd') != std::wstring::npos);
        EXPECT_EQ(XmlNode::XmlText(c.value), text::ToUtf8(c.saved));
    }
}

TEST(XmlDocument, SaveReportsAFailedWrite) {
    XmlDocument doc;
    doc.AppendChild(doc.CreateElement(L"r"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]); // nobody reads: the write fails
    signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(doc.Save(fds[1]));
    ::close(fds[1]);
    EXPECT_FALSE(doc.Save(-1));
}

} // namespace

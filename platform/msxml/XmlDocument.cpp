/*
 * Reads, builds and writes XML on top of pugixml, refusing oversized or overly deep input. pugixml
 * creates a node only as some parent's child, so created nodes wait under a holder element,
 * m_unplaced, until an AppendChild moves them to their place; DocumentElement and Save skip the
 * holder. XmlNode objects are handles into m_doc, so they must not be used once a load has
 * replaced the tree.
 */
#include "platform/msxml/XmlDocument.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The nesting of the deepest element, counted without recursion; stops early beyond limit.
int DepthUpTo(const pugi::xml_node& root, int limit) {
    // depth is the level of n, with top-level nodes at 1. Text is walked but not counted, so a/b/c
    // with text inside c gives 3.
    int depth = 0, deepest = 0;
    pugi::xml_node n = root.first_child();
    if (n) depth = 1;
    // Ends as soon as one element lies beyond the limit: with limit 64 the result is at most 65,
    // however deep the rest is.
    while (n && deepest <= limit) {
        if (n.type() == pugi::node_element) deepest = std::max(deepest, depth);
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            ++depth;
            continue;
        }
        // Climbs until some ancestor has a next sibling; arriving at root means that the walk is
        // complete.
        while (n && n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        n = n && n != root ? n.next_sibling() : pugi::xml_node();
    }
    return deepest;
}

// Hands pugixml's output to a descriptor it does not own. A failure is sticky: later writes do
// nothing, so one Ok() at the end covers them all.
class FdWriter : public pugi::xml_writer {
public:
    explicit FdWriter(int fd) : m_fd(fd) {}
    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (m_ok && size > 0) {
            ssize_t n = ::write(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            // Zero counts as failure too, or the loop could spin without progress. A partial write
            // goes on with the rest: 60 of 100 bytes written leaves 40.
            if (n <= 0) m_ok = false;
            else {
                p += n;
                size -= static_cast<size_t>(n);
            }
        }
    }
    bool Ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = true;
};

} // namespace

XmlDocument::XmlDocument() = default;

XmlNode XmlDocument::DocumentElement() const {
    for (pugi::xml_node n : m_doc.children())
        if (n.type() == pugi::node_element && n != m_unplaced) return XmlNode(n);
    return {};
}

bool XmlDocument::Load(const std::wstring& path) {
    const std::string file = text::ToUtf8(path);
    struct stat st {};
    // Checked before reading, so a huge file is not pulled into memory. If stat fails, the
    // decision is left to ReadAll.
    if (::stat(file.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kMaxBytes) {
        platformlog::Write(1, FormatW(L"XML file %s is larger than %u bytes, not read", path,
                                      static_cast<unsigned>(kMaxBytes)));
        return false;
    }
    std::optional<std::string> bytes = atomicfile::ReadAll(file);
    if (!bytes) return false;
    // The file may have grown since stat, so the bytes actually read are checked again.
    if (bytes->size() > kMaxBytes) return false;
    if (!LoadXml(*bytes)) {
        platformlog::Write(1, FormatW(L"XML file %s is not a well-formed document of at most %d levels", path,
                                      kMaxDepth));
        return false;
    }
    return true;
}

bool XmlDocument::LoadXml(std::string_view bytes) {
    // load_buffer destroys the old tree and the holder in it; a handle kept across that would
    // dangle.
    m_unplaced = {};
    if (bytes.size() > kMaxBytes) return false;
    // parse_default drops comments, processing instructions and the XML declaration, so saving a
    // loaded document does not bring them back.
    pugi::xml_parse_result r =
        m_doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r || !DocumentElement() || DepthUpTo(m_doc, kMaxDepth) > kMaxDepth) {
        // A failed parse can leave a partial tree, and a too deep one is complete; both are
        // discarded.
        m_doc.reset();
        return false;
    }
    return true;
}

// The holder is made on first use and then shared by the nodes created later.
XmlNode XmlDocument::Unplaced(pugi::xml_node_type type) {
    if (!m_unplaced) m_unplaced = m_doc.append_child(pugi::node_element);
    return XmlNode(m_unplaced.append_child(type));
}

// Target xml with data version="1.0" is saved as <?xml version="1.0"?>.
XmlNode XmlDocument::CreateProcessingInstruction(const std::wstring& target, const std::wstring& data) {
    XmlNode pi = Unplaced(pugi::node_pi);
    pi.m_node.set_name(text::ToUtf8(target).c_str());
    pi.m_node.set_value(text::ToUtf8(data).c_str());
    return pi;
}

XmlNode XmlDocument::CreateElement(const std::wstring& name) {
    XmlNode element = Unplaced(pugi::node_element);
    element.m_node.set_name(text::ToUtf8(name).c_str());
    return element;
}

XmlNode XmlDocument::CreateTextNode(const std::wstring& text) {
    XmlNode node = Unplaced(pugi::node_pcdata);
    node.m_node.set_value(XmlNode::XmlText(text).c_str());
    return node;
}

XmlNode XmlDocument::AppendChild(XmlNode child) {
    if (!child.m_node) return {};
    // Moves the node instead of copying it, so the caller's handle stays valid. Call order is file
    // order: a declaration has to be appended before the root element.
    return XmlNode(m_doc.append_move(child.m_node));
}

bool XmlDocument::Save(int fd) const {
    FdWriter writer(fd);
    for (pugi::xml_node n : m_doc.children()) {
        if (n == m_unplaced) continue;
        // format_raw adds no indentation or line breaks, which would become part of the text;
        // print adds no declaration of its own.
        n.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        writer.write("\r\n", 2);
    }
    return writer.Ok();
}

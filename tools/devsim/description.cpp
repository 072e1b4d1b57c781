// Rendering of the device description documents.
#include "description.h"

#include <arpa/inet.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace devsim {
namespace {

constexpr std::string_view kDeviceNs = "urn:schemas-upnp-org:device-1-0";
constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Writes elements with or without the "u:" namespace prefix.
class Writer {
  public:
    explicit Writer(bool prefixed) : prefix_(prefixed ? "u:" : "") {}

    std::string name(std::string_view local) const { return prefix_ + std::string(local); }
    std::string open(std::string_view local) const { return tag("<", local); }
    std::string close(std::string_view local) const { return tag("</", local); }
    std::string rootStart() const {
        return prefix_.empty() ? "<root xmlns=\"" + std::string(kDeviceNs) + "\">"
                               : "<u:root xmlns:u=\"" + std::string(kDeviceNs) + "\">";
    }
    // One indented element line; `markup` is inserted as it is.
    std::string line(std::string_view local, std::string_view markup) const {
        return "    " + open(local) + std::string(markup) + close(local) + "\n";
    }

  private:
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap when a
    // literal is put in front of a temporary string.
    std::string tag(std::string_view opening, std::string_view local) const {
        std::string out(opening);
        out += prefix_;
        out += local;
        out += '>';
        return out;
    }
    std::string prefix_;
};

std::string serialNumber(const DeviceConfig& dev) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uint32_t ip = ntohl(dev.first_ip.s_addr);
    std::string hex(8, '0');
    for (int i = 7; i >= 0; --i, ip >>= 4) hex[static_cast<size_t>(i)] = kDigits[ip & 15];
    return "SIM-" + hex;
}

// The document as written on Windows or by a template: CR LF line ends, and
// blank lines after the declaration, after the root and device start tags
// and before the device end tag.
std::string withCrlf(std::string_view doc, const Writer& w) {
    const std::string blank_after[] = {std::string(kXmlDecl), w.rootStart() + "\n",
                                       "  " + w.open("device") + "\n"};
    const std::string blank_before = "  " + w.close("device") + "\n";
    std::string out;
    size_t pos = 0;
    while (pos < doc.size()) {
        const size_t eol = doc.find('\n', pos);
        const size_t end = eol == std::string_view::npos ? doc.size() : eol + 1;
        const std::string_view line = doc.substr(pos, end - pos);
        if (line == blank_before) out += "\r\n";
        out += line.substr(0, line.size() - (eol == std::string_view::npos ? 0 : 1));
        if (eol != std::string_view::npos) out += "\r\n";
        for (const std::string& before : blank_after)
            if (line == before) out += "\r\n";
        pos = end;
    }
    return out;
}

// Feeds `data` (or, with `finish`, the end of the stream) to a gzip deflater.
void deflateInto(z_stream& zs, std::string_view data, bool finish, std::string& out) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buffer[64 * 1024];
    int result;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        result = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0 || (finish && result != Z_STREAM_END));
}

// Runs `feed` between setting up a gzip deflater and finishing its stream.
template <typename Feed>
std::string gzipStream(Feed feed) {
    z_stream zs{};
    // 15 window bits, plus 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out;
    try {
        feed([&](std::string_view data) { deflateInto(zs, data, false, out); });
        deflateInto(zs, {}, true, out);
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    return out;
}

// The document with `friendly_markup` (already escaped) as friendlyName and
// `doctype` (possibly empty) after the XML declaration.
std::string render(const DeviceConfig& dev, std::string_view friendly_markup,
                   std::string_view doctype) {
    const Writer w(dev.ns_prefixed);
    std::string doc(kXmlDecl);
    doc += doctype;
    doc += w.rootStart() + "\n";
    doc += "  " + w.open("specVersion") + w.open("major") + "1" + w.close("major") +
           w.open("minor") + "0" + w.close("minor") + w.close("specVersion") + "\n";
    doc += "  " + w.open("device") + "\n";
    doc += w.line("deviceType", "urn:schemas-upnp-org:device:Basic:1");
    doc += w.line("friendlyName", friendly_markup);
    doc += w.line("manufacturer", xmlEscape(dev.manufacturer));
    doc += w.line("manufacturerURL", "http://www.example.com/");
    doc += w.line("modelDescription", "Simulated " + xmlEscape(dev.model));
    doc += w.line("modelName", xmlEscape(dev.model));
    doc += w.line("modelNumber", xmlEscape(dev.fw));
    doc += w.line("serialNumber", serialNumber(dev));
    doc += w.line("UDN", "uuid:" + xmlEscape(dev.uuid));
    if (dev.version_element) doc += w.line("version", xmlEscape(*dev.version_element));
    if (dev.presentation_url) {
        if (dev.presentation_url->empty()) {
            doc += "    <" + w.name("presentationURL") + "/>\n";
        } else {
            doc += w.line("presentationURL", xmlEscape(*dev.presentation_url));
        }
    }
    doc += "  " + w.close("device") + "\n";
    doc += w.close("root") + "\n";
    return dev.crlf ? withCrlf(doc, w) : doc;
}

}  // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\r':
                // As a reference, or the parser would read it as a line feed.
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string descriptionDocument(const DeviceConfig& dev) {
    return render(dev, xmlEscape(dev.friendly), "");
}

std::string brokenDescriptionDocument(const DeviceConfig& dev) {
    const std::string doc = descriptionDocument(dev);
    constexpr std::string_view kName = "modelName";
    const std::string tag = Writer(dev.ns_prefixed).open(kName);
    // Keep the tag up to half of the local name: "...<mode" or "...<u:mode".
    const size_t end = doc.find(tag) + tag.size() - 1 - kName.size() + kName.size() / 2;
    return doc.substr(0, end);
}

std::string entityBombDocument(const DeviceConfig& dev) {
    const Writer w(dev.ns_prefixed);
    std::string doctype = "<!DOCTYPE " + w.name("root") + " [\n  <!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        doctype += "  <!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) doctype += "&lol" + std::to_string(level - 1) + ";";
        doctype += "\">\n";
    }
    doctype += "]>\n";
    return render(dev, "&lol9;", doctype);
}

HugeBody::HugeBody(const DeviceConfig& dev) {
    const std::string doc = descriptionDocument(dev);
    const std::string root = Writer(dev.ns_prefixed).rootStart() + "\n";
    const size_t split = doc.find(root) + root.size();
    head_ = doc.substr(0, split) + "<!--";
    tail_ = "-->\n" + doc.substr(split);
    if (head_.size() + tail_.size() >= kHugeBodySize) {
        throw std::logic_error("description document larger than the huge body");
    }
}

void HugeBody::append(uint64_t offset, size_t length, std::string& out) const {
    const uint64_t end = std::min<uint64_t>(offset + length, kHugeBodySize);
    const uint64_t filler_end = kHugeBodySize - tail_.size();
    for (uint64_t pos = offset; pos < end;) {
        if (pos < head_.size()) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(end, head_.size()) - pos);
            out.append(head_, static_cast<size_t>(pos), n);
            pos += n;
        } else if (pos < filler_end) {
            // Lines of 99 'x' inside the comment.
            const uint64_t stop = std::min(end, filler_end);
            for (; pos < stop; ++pos) out += ((pos - head_.size()) % 100 == 99) ? '\n' : 'x';
        } else {
            const size_t from = static_cast<size_t>(pos - filler_end);
            const size_t n = static_cast<size_t>(end - pos);
            out.append(tail_, from, n);
            pos += n;
        }
    }
}

std::string gzipCompress(std::string_view data) {
    return gzipStream([&](auto feed) { feed(data); });
}

std::string gzipBombBody(const DeviceConfig& dev) {
    const HugeBody body(dev);
    return gzipStream([&](auto feed) {
        constexpr size_t kPiece = 1 << 20;
        std::string piece;
        for (uint64_t offset = 0; offset < body.size(); offset += kPiece) {
            piece.clear();
            body.append(offset, kPiece, piece);
            feed(piece);
        }
    });
}

std::string endlessBodyPiece(const DeviceConfig& dev, uint64_t index) {
    const Writer w(dev.ns_prefixed);
    std::string piece;
    piece.reserve(kEndlessPieceSize);
    if (index == 0) {
        piece = std::string(kXmlDecl) + w.rootStart() + "\n  " + w.open("device") + "\n";
    }
    const std::string filler_open = "    " + w.open("filler");
    const std::string filler_close = w.close("filler") + "\n";
    while (piece.size() < kEndlessPieceSize) {
        const size_t room = kEndlessPieceSize - piece.size();
        const size_t overhead = filler_open.size() + filler_close.size();
        if (room <= overhead) {
            piece.append(room - 1, ' ');
            piece += '\n';
            break;
        }
        piece += filler_open;
        piece.append(std::min<size_t>(room - overhead, 64), 'x');
        piece += filler_close;
    }
    return piece;
}

}  // namespace devsim

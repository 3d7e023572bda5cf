/*
 * Turns the bytes of an XML part into start, end and text tokens on demand, keeping a window of
 * the part in a buffer the caller lends. next() looks at the byte at pos_, hands tags to
 * parse_start or parse_end, and when a token runs past the window calls fill() and tries that
 * token again from its first byte. Names, attributes and texts are views into the window, so they
 * must be used or copied before the next token is taken. References are decoded and UTF-8 is
 * checked only when a text is asked for. Small parts go through pugixml instead, and both ways
 * refuse a DOCTYPE.
 */
#include "platform/xlsx/xlsx_read_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstring>

namespace veltara::xlsx {

namespace {

// Bytes read at a time: up to kChunk, less for small parts.
constexpr std::size_t kChunk = 256 * 1024;
// The floor for parts with a small or missing size hint. A hint that proves too low does no harm,
// since fill() switches to kChunk as soon as the buffer runs short.
constexpr std::size_t kMinChunk = 4 * 1024;

// Character classes, looked up per byte on the hot path.
struct CharTable {
    bool space[256] = {};
    // 0: a name character; 1: ':' (a prefix ends); 2: ends a name.
    unsigned char name[256] = {};
    // Runs at compile time. Whatever is not listed here keeps class 0, bytes from 0x80 on
    // included, so the scanner finds where a name ends but does not check its characters against
    // the XML name rules.
    constexpr CharTable() {
        for (unsigned char c : {' ', '\t', '\n', '\r'}) {
            space[c] = true;
            name[c] = 2;
        }
        for (unsigned char c : {'/', '>', '=', '<', '"', '\'', '&'}) name[c] = 2;
        name[static_cast<unsigned char>(':')] = 1;
    }
};
constexpr CharTable kChars;

// The cast matters: where char is signed, a byte from 0x80 on would otherwise index before the
// table.
inline bool is_space(char c) { return kChars.space[static_cast<unsigned char>(c)]; }

// Scans a name from b[i] on: returns where it ends (e when the buffer ends
// first) and sets `local` to where its local part begins (after the first ':').
inline std::size_t scan_name(const char* b, std::size_t i, std::size_t e, std::size_t& local) {
    // Without a prefix the local part is the whole name. For "x:row" scanned from 0 it becomes 2;
    // a second ':' does not move it again.
    local = i;
    bool prefixed = false;
    for (; i < e; ++i) {
        unsigned char k = kChars.name[static_cast<unsigned char>(b[i])];
        if (k == 0) continue;
        if (k == 2) break;
        if (!prefixed) {
            prefixed = true;
            local = i + 1;
        }
    }
    return i;
}

// Cuts at the first ':' just as scan_name does, so names from pugixml and from the scanner compare
// alike.
inline std::string_view strip_prefix(std::string_view q) {
    for (std::size_t i = 0; i < q.size(); ++i)
        if (q[i] == ':') return q.substr(i + 1);
    return q;
}


// Length of the valid UTF-8 sequence at s[0] (a byte >= 0x80), or 0.
std::size_t utf8_len(const unsigned char* s, std::size_t avail) {
    // The first byte fixes the length. C0 and C1 could only start overlong forms and F5 to FF
    // would go past U+10FFFF, so they fall through to 0 together with stray continuation bytes.
    unsigned char c = s[0];
    std::size_t n;
    unsigned long cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, so callers must pass whole
    // texts and not pieces split at a buffer edge.
    if (avail < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The first byte alone does not rule out overlong forms, surrogates and values that are too
    // large. E0 80 80, for instance, decodes to 0, far below the 0x800 that three bytes need.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// Eight bytes of text at p that need no change, checked at once: printable
// ASCII other than '&', and two-byte UTF-8 sequences (all of Cyrillic).
// Returns how many of them may be taken (8, or 7 when the last byte starts
// a sequence that goes on past them), or 0 when the bytes need a closer look.
inline std::size_t plain_run8(const unsigned char* p) {
    // The tests below shift bits from one byte to the next in memory order, which works only when
    // the first byte is the lowest. Elsewhere 0 sends each byte down the slower path with the same
    // result.
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    } else {
        constexpr std::uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
        std::uint64_t w;
        // memcpy because p need not be aligned. The caller must have eight readable bytes at p.
        std::memcpy(&w, p, 8);
        const std::uint64_t high = w & kHigh;
        // Moves bit 6 of each byte up to its bit 7, and the next line does so for bit 5, so that
        // the masks can be combined at one bit position per byte.
        const std::uint64_t bit6 = (w << 1) & kHigh;
        const std::uint64_t bit5 = (w << 2) & kHigh;
        const std::uint64_t cont = high & ~bit6;         // 10xxxxxx
        const std::uint64_t lead = high & bit6 & ~bit5;  // 110xxxxx
        if (high != (cont | lead)) return 0;             // longer sequences, bytes F8..FF
        // The shift by 8 moves each lead mark onto the following byte. A continuation in the first
        // byte has no lead before it and fails; a lead in the last byte is shifted out, which is
        // why it passes here and is left to the next call by the return of 7.
        if (cont != (lead << 8)) return 0;               // each lead followed by one continuation
        // C0 and C1 would start an overlong form.
        const std::uint64_t payload = (((w & 0x1E1E1E1E1E1E1E1Eull) + kLow7) & kHigh);
        // Adding 0x7F sets bit 7 exactly when one of the bits 1 to 4 is set, and cannot carry into
        // the next byte, the largest sum being 0x1E + 0x7F = 0x9D. C0 and C1 have none of these
        // bits.
        if (lead & ~payload) return 0;
        // ASCII control characters (CR, TAB and LF included: the closer look handles them).
        const std::uint64_t printable = ((w & kLow7) + 0x6060606060606060ull) & kHigh;
        // Adding 0x60 lifts 0x20 to 0x80 but 0x1F only to 0x7F, so bit 7 tells printable from
        // control. Only bytes below 0x80 are judged.
        if (~high & ~printable & kHigh) return 0;
        // '&' starts a reference.
        const std::uint64_t x = w ^ 0x2626262626262626ull;
        // The XOR turns an '&' into a zero byte, and this expression is nonzero only if such a
        // byte exists.
        if (~(((x & kLow7) + kLow7) | x | kLow7)) return 0;
        return (lead >> 56) ? 7 : 8;
    }
}

// Leaves out most control characters, the surrogates, U+FFFE and U+FFFF. A reference such as
// "&#0;" is refused through this test.
bool valid_xml_char(unsigned long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes the reference starting at raw[i] == '&'; returns the index after ';'.
std::size_t decode_reference(std::string_view raw, std::size_t i, std::string& out) {
    auto semi = raw.find(';', i + 1);
    // At most 11 characters may stand between '&' and ';', enough for "#x10FFFF" and some leading
    // zeros. The limit also keeps the undefined-entity message below short.
    if (semi == std::string_view::npos || semi - i > 12) throw XmlError("an '&' that starts no reference");
    std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "quot") out.push_back('"');
    else if (ref == "apos") out.push_back('\'');
    else if (ref.size() >= 2 && ref[0] == '#') {
        unsigned long cp = 0;
        bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) throw XmlError("an empty character reference");
        for (char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else throw XmlError("a malformed character reference");
            cp = cp * (hex ? 16 : 10) + d;
            // Checked after every digit, so cp cannot overflow however many digits follow.
            if (cp > 0x10FFFF) throw XmlError("a character reference out of range");
        }
        if (!valid_xml_char(cp)) throw XmlError("a character reference to a character XML forbids");
        append_utf8(out, cp);
    } else {
        // Only the five predefined names are known. Others would need a DTD, and the scanner
        // refuses those.
        throw XmlError("an undefined entity '&" + std::string(ref) + ";'");
    }
    return semi + 1;
}

}  // namespace

// Writes cp without checking it, so the caller must rule out surrogates and values above 0x10FFFF,
// as decode_reference does. U+0416 takes the two-byte branch and becomes D0 96.
void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t StringSource::read(char* buf, std::size_t n) {
    // Once the text is used up n becomes 0, which fill() takes as the end of the source.
    n = std::min(n, s_.size());
    std::memcpy(buf, s_.data(), n);
    s_.remove_prefix(n);
    return n;
}

// Appends to out and never clears it. The first loop only advances over bytes that can be copied
// as they are; the second takes over at the first reference, CR or forbidden control character and
// works piece by piece.
void decode_xml_text(std::string_view raw, std::string& out, bool cdata) {
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    // Most text needs no change: check it in one pass and copy it whole.
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            // A result of 7 leaves i on the lead byte of a two-byte sequence, so the next round
            // sees that sequence whole.
            if (std::size_t k = plain_run8(s + i)) {
                i += k;
                continue;
            }
        }
        unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '&') {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else if (c >= 0x80) {
            std::size_t len = utf8_len(s + i, n - i);
            if (len == 0) throw XmlError("text that is no valid UTF-8");
            i += len;
        } else if (c == '\n' || c == '\t' || (c == '&' && cdata)) {
            // In CDATA an '&' is an ordinary character, yet plain_run8 turns it down, so it has to
            // be accepted here.
            ++i;
        } else {
            break;
        }
    }
    out.append(raw.data(), i);
    while (i < n) {
        unsigned char c = s[i];
        if (c == '&' && !cdata) {
            i = decode_reference(raw, i, out);
        } else if (c == '\r') {
            // CR LF and a lone CR both become one LF, as XML demands. A CR written as "&#13;" is
            // kept, because decode_reference appends it directly.
            out.push_back('\n');
            ++i;
            if (i < n && s[i] == '\n') ++i;
        } else if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x80)) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            throw XmlError("a control character XML forbids");
        } else {
            std::size_t len = utf8_len(s + i, n - i);
            if (len == 0) throw XmlError("text that is no valid UTF-8");
            out.append(raw.data() + i, len);
            i += len;
        }
    }
}

// The buffer belongs to the caller and only ever grows, so it can serve one part after another.
// With a hint of 10000 chunk_ is 10001 and the buffer at least 20002 bytes, which leaves room for
// the last read, the one that returns 0, without growing.
XmlScanner::XmlScanner(ByteSource& src, std::vector<char>& buffer)
    : src_(src), buf_(buffer), chunk_(std::clamp(src.size_hint() + 1, kMinChunk, kChunk)) {
    if (buf_.size() < 2 * chunk_) buf_.resize(2 * chunk_);
    attrs_.reserve(16);
    stack_.reserve(16);
    stack_names_.reserve(256);
}

// Moves the unread bytes from keep_from on to the front and reads more.
// Returns false when the source is exhausted and nothing was added.
bool XmlScanner::fill(std::size_t keep_from) {
    // Invalidates every view and pointer into the buffer, since it may move the bytes and
    // reallocate. Callers pass pos_, which is 0 afterwards, and must fetch buf_.data() again.
    if (eof_) return false;
    if (keep_from > 0) {
        std::memmove(buf_.data(), buf_.data() + keep_from, end_ - keep_from);
        end_ -= keep_from;
        pos_ -= keep_from;
    }
    if (buf_.size() - end_ < chunk_) {
        // Everything still held belongs to one unfinished token, so this limit stops a single
        // endless token and not a long part.
        if (end_ > kMaxToken) throw XmlError("an XML token larger than 64 MiB");
        // The hint was low: read in full chunks from now on.
        chunk_ = kChunk;
        buf_.resize(std::max(buf_.size() * 2, end_ + chunk_));
    }
    std::size_t got = src_.read(buf_.data() + end_, buf_.size() - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

void XmlScanner::check_prolog() {
    started_ = true;
    // A source may deliver fewer bytes than asked for, hence a loop. Parts shorter than four bytes
    // leave it once the source is exhausted, and the tests below check avail for that reason.
    while (end_ - pos_ < 4 && fill(pos_)) {}
    const auto* b = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
    std::size_t avail = end_ - pos_;
    if (avail >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        throw XmlError("UTF-16 text, only UTF-8 is read");
    if (avail >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) pos_ += 3;
}

// Matches the local name whatever the prefix, and the first match wins. The value is returned
// undecoded; a text that may hold references needs decode_attr.
bool XmlScanner::attr(std::string_view local, std::string_view& raw) const {
    for (const auto& a : attrs_)
        if (a.name == local) {
            raw = a.raw;
            return true;
        }
    return false;
}

void XmlScanner::decode_attr(std::string_view raw, std::string& out) {
    // Decoded apart from out, so that the blanks are put only into this value and not into text
    // the caller already had there.
    std::string tmp;
    decode_xml_text(raw, tmp);
    // Attribute values normalise white space characters to blanks.
    for (char& c : tmp)
        if (c == '\n' || c == '\t') c = ' ';
    out += tmp;
}

void XmlScanner::append_text(std::string& out) const { decode_xml_text(text_, out, text_cdata_); }

bool XmlScanner::text_is_space() const {
    // White space inside CDATA was written on purpose and counts as text.
    if (text_cdata_) return text_.empty();
    return std::all_of(text_.begin(), text_.end(), is_space);
}

// Must be called while the element's Start is the current token, as depth_ then includes it.
// Returns with its End consumed.
void XmlScanner::skip_element() {
    // For <x/> the owed End token is the only one taken.
    std::size_t target = depth_ - 1;
    while (depth_ > target) {
        if (next() == Token::Eof) throw XmlError("the part ends inside an element");
    }
}

// Appends the text directly inside the current element and consumes its End. Child elements are
// skipped with their content and comments do not interrupt: "a<b>x</b>c" gives "ac". Must be
// called right after the Start.
void XmlScanner::element_text(std::string& out) {
    const std::size_t outer = depth_ - 1;
    if (!pending_end_ && pos_ < end_) {
        // Text, then the element's own end tag, both already in the buffer.
        const char* b = buf_.data();
        const void* lt = std::memchr(b + pos_, '<', end_ - pos_);
        const std::size_t stop = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - b) : end_;
        if (stop + 1 < end_ && b[stop + 1] == '/') {
            decode_xml_text(std::string_view(b + pos_, stop - pos_), out);
            // parse_end expects pos_ on the "</". It also means that if the tag runs past the
            // buffer, the loop below goes on behind the text already appended and does not add it
            // twice.
            pos_ = stop;
            std::size_t after = 0;
            if (parse_end(after)) {
                pos_ = after;
                return;
            }
        }
    }
    for (;;) {
        Token t = next();
        if (t == Token::Eof) throw XmlError("the part ends inside an element");
        // The End tokens of children never arrive here because skip_element consumes them.
        if (t == Token::End && depth_ == outer) return;
        if (t == Token::Text) append_text(out);
        else if (t == Token::Start) skip_element();
    }
}

// Parses a start tag at p ('<' at p); false when the buffer ends first.
bool XmlScanner::parse_start(std::size_t p, std::size_t& next) {
    // Until the whole tag has been read, pos_, depth_ and the name stack stay as they were, so
    // after a false the caller can fill the buffer and parse again from the same '<'.
    const char* b = buf_.data();
    const std::size_t e = end_;
    std::size_t n0 = p + 1, nl = 0;
    std::size_t i = scan_name(b, n0, e, nl);
    if (i >= e) return false;
    if (i == n0) throw XmlError("a tag without a name");
    const std::size_t qend = i;
    // Also drops what an earlier try on the same tag collected, whose views fill() has made stale.
    attrs_.clear();
    for (;;) {
        // Remembers where white space may begin: if i has not moved and the tag does not end here,
        // two attributes touch, as in a="1"b="2".
        std::size_t ws = i;
        while (i < e && is_space(b[i])) ++i;
        if (i >= e) return false;
        char c = b[i];
        if (c == '>') {
            self_closing_ = false;
            ++i;
            break;
        }
        if (c == '/') {
            if (i + 1 >= e) return false;
            if (b[i + 1] != '>') throw XmlError("a malformed empty-element tag");
            self_closing_ = true;
            i += 2;
            break;
        }
        if (i == ws) throw XmlError("attributes not separated by white space");
        std::size_t a0 = i, al = 0;
        i = scan_name(b, a0, e, al);
        if (i >= e) return false;
        if (i == a0) throw XmlError("a malformed attribute");
        std::string_view aname(b + al, i - al);
        while (i < e && is_space(b[i])) ++i;
        if (i >= e) return false;
        if (b[i] != '=') throw XmlError("an attribute without a value");
        ++i;
        while (i < e && is_space(b[i])) ++i;
        if (i >= e) return false;
        char q = b[i];
        if (q != '"' && q != '\'') throw XmlError("an attribute value without quotes");
        ++i;
        std::size_t v0 = i;
        // Values are short: a plain loop beats a library call here.
        while (i < e && b[i] != q && b[i] != '<') ++i;
        if (i >= e) return false;
        if (b[i] == '<') throw XmlError("a '<' inside an attribute value");
        attrs_.push_back({aname, std::string_view(b + v0, i - v0)});
        ++i;
    }
    if (root_closed_) throw XmlError("a second root element");
    root_seen_ = true;
    name_ = std::string_view(b + nl, qend - nl);
    // An empty element never goes on the stack, since next() makes up its End. Only depth_ counts
    // it.
    if (!self_closing_) {
        // Keeps the offset of the full name in stack_names_ and the length of its prefix. For
        // "<x:row>" the name stored is "x:row" and the prefix length 2.
        stack_.push_back({stack_names_.size(), nl - n0});
        stack_names_.append(b + n0, qend - n0);
    }
    ++depth_;
    next = i;
    return true;
}

// Parses an end tag at pos_ ("</" at pos_); false when the buffer ends first.
bool XmlScanner::parse_end(std::size_t& next) {
    const char* b = buf_.data();
    const std::size_t e = end_;
    // Nothing is open, so the tag is an error in any case. It is read up to '>' only to be quoted
    // in the message.
    if (depth_ == 0 || stack_.empty()) {
        const void* gt = std::memchr(b + pos_, '>', e - pos_);
        if (!gt) return false;
        std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(gt) - b);
        std::string_view q(b + pos_ + 2, stop - pos_ - 2);
        throw XmlError("an end tag </" + std::string(q.substr(0, 64)) + "> that matches no start tag");
    }
    const std::size_t top = stack_.back().start;
    const std::size_t len = stack_names_.size() - top;
    const std::size_t n0 = pos_ + 2;
    const char* open = stack_names_.data() + top;
    std::size_t stop = n0 + len;
    // Guesses that the tag is exactly the open name followed by '>'. For "x:row" and "</x:row>" at
    // 0, stop is 2 + 5 = 7. White space before '>' or another name leads to the slower comparison
    // below.
    bool same = stop < e && b[stop] == '>';
    // Names are short: compare in place rather than through a library call.
    for (std::size_t k = 0; same && k < len; ++k) same = b[n0 + k] == open[k];
    if (!same) {
        const void* gt = std::memchr(b + pos_, '>', e - pos_);
        if (!gt) return false;
        stop = static_cast<std::size_t>(static_cast<const char*>(gt) - b);
        std::string_view q(b + n0, stop - n0);
        while (!q.empty() && is_space(q.back())) q.remove_suffix(1);
        if (q != std::string_view(open, len))
            throw XmlError("an end tag </" + std::string(q.substr(0, 64)) + "> that matches no start tag");
    }
    const std::size_t local = stack_.back().local;
    // Views the buffer and not stack_names_, because the name is removed from the stack on the
    // next line.
    name_ = std::string_view(b + n0 + local, len - local);
    stack_names_.resize(top);
    stack_.pop_back();
    --depth_;
    if (depth_ == 0) root_closed_ = true;
    next = stop + 1;
    return true;
}

XmlScanner::Token XmlScanner::next() {
    // The End owed by an empty element comes before anything else is read. name_ still holds the
    // name from its Start.
    if (pending_end_) {
        pending_end_ = false;
        --depth_;
        if (depth_ == 0) root_closed_ = true;
        return Token::End;
    }
    if (!started_) check_prolog();
    for (;;) {
        if (pos_ >= end_ && !fill(pos_)) {
            if (!root_seen_) throw XmlError("no root element");
            if (depth_ != 0) throw XmlError("the part ends inside an element (truncated)");
            return Token::Eof;
        }
        const char* b = buf_.data();
        if (b[pos_] != '<') {
            const void* lt = std::memchr(b + pos_, '<', end_ - pos_);
            // Text is handed out only once the '<' after it is in the buffer, so no reference or
            // UTF-8 sequence is split between two tokens. At the end of the source the rest is
            // taken as it is.
            if (!lt && !eof_) {
                fill(pos_);
                continue;
            }
            std::size_t stop = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - b) : end_;
            text_ = std::string_view(b + pos_, stop - pos_);
            text_cdata_ = false;
            pos_ = stop;
            if (depth_ == 0) {
                if (!text_is_space()) throw XmlError("text outside the root element");
                continue;
            }
            return Token::Text;
        }
        // A markup token: make sure there is something after '<'.
        if (end_ - pos_ < 2) {
            if (!fill(pos_)) throw XmlError("the part ends inside a tag (truncated)");
            continue;
        }
        char c = b[pos_ + 1];
        if (c == '/') {
            std::size_t after = 0;
            if (!parse_end(after)) {
                if (!fill(pos_)) throw XmlError("the part ends inside a tag (truncated)");
                continue;
            }
            pos_ = after;
            return Token::End;
        }
        if (c == '?' || c == '!') {
            std::string_view rest(b + pos_, end_ - pos_);
            std::string_view close;
            bool cdata = false;
            if (c == '?') {
                close = "?>";
            } else if (rest.size() < 9 && !eof_) {
                fill(pos_);
                continue;
            } else if (rest.starts_with("<!--")) {
                close = "-->";
            } else if (rest.starts_with("<![CDATA[")) {
                close = "]]>";
                cdata = true;
            } else {
                std::string head(rest.substr(2, std::min<std::size_t>(7, rest.size() - 2)));
                for (char& h : head) h = static_cast<char>(h >= 'a' && h <= 'z' ? h - 32 : h);
                if (head == "DOCTYPE") throw XmlError("a DOCTYPE declaration, which is never accepted");
                throw XmlError("unknown markup '<!'");
            }
            auto at = rest.find(close, 2);
            if (at == std::string_view::npos) {
                if (!fill(pos_)) throw XmlError("the part ends inside markup (truncated)");
                continue;
            }
            std::size_t start = pos_;
            pos_ += at + close.size();
            if (cdata) {
                if (depth_ == 0) throw XmlError("CDATA outside the root element");
                // at counts from the '<', and the opening mark takes nine characters. In
                // "<![CDATA[a&b]]>" at is 12, which leaves the three characters "a&b".
                text_ = std::string_view(b + start + 9, at - 9);
                text_cdata_ = true;
                return Token::Text;
            }
            if (c == '?') {
                std::string_view pi(b + start + 2, at - 2);
                // The fourth character keeps other instructions such as "xml-stylesheet" from
                // being taken for the XML declaration.
                if (pi.substr(0, 3) == "xml" && (pi.size() == 3 || is_space(pi[3]))) {
                    auto enc = pi.find("encoding");
                    if (enc != std::string_view::npos) {
                        auto q = pi.find_first_of("\"'", enc);
                        if (q != std::string_view::npos) {
                            auto q2 = pi.find(pi[q], q + 1);
                            // A missing closing quote gives an empty name, which is then refused
                            // like an unknown encoding.
                            std::string e(pi.substr(q + 1, q2 == std::string_view::npos ? 0 : q2 - q - 1));
                            for (char& h : e) h = static_cast<char>(h >= 'a' && h <= 'z' ? h - 32 : h);
                            // ASCII is accepted because every ASCII text is also valid UTF-8.
                            if (e != "UTF-8" && e != "UTF8" && e != "US-ASCII" && e != "ASCII")
                                throw XmlError("the text encoding " + e + ", only UTF-8 is read");
                        }
                    }
                }
            }
            continue;
        }
        std::size_t after = 0;
        if (!parse_start(pos_, after)) {
            if (!fill(pos_)) throw XmlError("the part ends inside a tag (truncated)");
            continue;
        }
        pos_ = after;
        if (self_closing_) pending_end_ = true;
        return Token::Start;
    }
}

void load_small_part(pugi::xml_document& doc, const std::string& xml) {
    // pugixml never expands entities declared in a DTD; we refuse the DTD outright.
    auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!res) throw XmlError(std::string("malformed XML: ") + res.description() + " at byte " +
                             std::to_string(res.offset));
    for (auto n : doc.children())
        if (n.type() == pugi::node_doctype) throw XmlError("a DOCTYPE declaration, which is never accepted");
    if (!doc.document_element()) throw XmlError("no root element");
}

// The result points into the string passed in and lives only as long as that does.
std::string_view local_name(const char* qualified) { return strip_prefix(qualified); }

// The first attribute with this local name wins, whatever its prefix. Without a match the handle
// is empty, and pugixml gives "" for its name and value.
pugi::xml_attribute attr_local(const pugi::xml_node& node, std::string_view local) {
    for (auto a : node.attributes())
        if (strip_prefix(a.name()) == local) return a;
    return {};
}

// Looks at direct children only and returns an empty handle when there is none.
pugi::xml_node child_local(const pugi::xml_node& node, std::string_view local) {
    for (auto c : node.children())
        if (c.type() == pugi::node_element && strip_prefix(c.name()) == local) return c;
    return {};
}

std::string_view trim_xml_blank(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The whole text must be digits apart from blanks around it: "-1", "+1", "12a" and numbers too
// large for size_t fail. For "12a" out has already been set to 12, so it must not be used after a
// false.
bool parse_xml_uint(std::string_view s, std::size_t& out) {
    s = trim_xml_blank(s);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_xml_double(std::string_view s, double& out) {
    s = trim_xml_blank(s);
    // from_chars accepts no leading '+', so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars reads "inf" and "nan" as numbers, which isfinite turns away. As above, out may
    // have changed when the result is false.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// A missing attribute and one that is no number both give nullopt.
std::optional<double> attr_number(const XmlScanner& x, std::string_view name) {
    std::string_view raw;
    double d = 0;
    if (x.attr(name, raw) && parse_xml_double(raw, d)) return d;
    return std::nullopt;
}

// Absent, "0" and unknown texts all read as false, so a caller whose default is true has to check
// for the attribute itself.
bool attr_flag(const XmlScanner& x, std::string_view name) {
    std::string_view raw;
    if (!x.attr(name, raw)) return false;
    raw = trim_xml_blank(raw);
    return raw == "1" || raw == "true";
}

bool parse_xml_iso_date(std::string_view s, DateTime& out) {
    s = trim_xml_blank(s);
    // Reads exactly len characters at a fixed place; a number that ends earlier fails. The length
    // test comes first because the callers below do not always know that s reaches so far.
    auto num = [&](std::size_t at, std::size_t len, int& v) {
        if (at + len > s.size()) return false;
        auto r = std::from_chars(s.data() + at, s.data() + at + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    DateTime d{};
    // The order matters: the size is checked before s[4] and s[7] are touched.
    if (!num(0, 4, d.year) || s.size() < 10 || s[4] != '-' || !num(5, 2, d.month) || s[7] != '-' ||
        !num(8, 2, d.day))
        return false;
    if (s.size() > 10) {
        if (s[10] != 'T' && s[10] != ' ') return false;
        // A time needs hours, minutes and seconds. What follows the 19th character is ignored, so
        // "2024-03-05T10:20:30.5Z" gives 10:20:30.
        if (!num(11, 2, d.hour) || s.size() < 19 || s[13] != ':' || !num(14, 2, d.minute) || s[16] != ':' ||
            !num(17, 2, d.second))
            return false;
    }
    if (!d.valid()) return false;
    // out is written only on success and keeps its old value otherwise.
    out = d;
    return true;
}

}  // namespace veltara::xlsx

// Printing a tag tree in pugixml's raw form, without recursion. Names are
// checked to be XML names, so they print as they are; a text with anything to
// escape goes through pugixml's own printer.
#include <cstring>
#include <new>

#include "zemXMLChars.h"
#include "zemXMLCopy.h"
#include "zemXMLTree.h"

namespace zemxml {
namespace {

struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// Where the printed text goes: a string of zemXML's own, or the caller's
// writer. False stops the print.
class Sink {
  public:
    explicit Sink(std::string& text) : text_(&text) {}
    Sink(zemXMLWriter write, void* userData) : write_(write), userData_(userData) {}

    bool put(const char* data, std::size_t size) {
        if (text_ != nullptr) {
            text_->append(data, size);
            return true;
        }
        return write_(data, size, userData_) != 0;
    }

  private:
    std::string* text_ = nullptr;
    zemXMLWriter write_ = nullptr;
    void* userData_ = nullptr;
};

// Escapes through pugixml, on scratch nodes made on first use: most trees
// have little or nothing to escape. Each gives the escaped piece, which
// stays valid until the next.
class Escaper {
  public:
    const std::string& text(const char* value) {
        Scratch& s = scratch();
        if (!s.text.set_value(value)) throw std::bad_alloc();
        piece_.clear();
        StringWriter writer(piece_);
        s.text.print(writer, "", pugi::format_raw);
        // pugixml leaves a carriage return raw, which a reader takes for a line end.
        std::size_t cr = piece_.find('\r');
        if (cr == std::string::npos) return piece_;
        std::string escaped(piece_, cr);
        piece_.resize(cr);
        for (char c : escaped) {
            if (c == '\r')
                piece_ += "&#13;";
            else
                piece_ += c;
        }
        return piece_;
    }

    const std::string& attribute(const char* value) {
        Scratch& s = scratch();
        if (!s.attribute.set_value(value)) throw std::bad_alloc();
        // Printed as <a v="..."/>: keep what is between the quotes.
        piece_.clear();
        StringWriter writer(piece_);
        s.holder.print(writer, "", pugi::format_raw);
        const std::size_t head = sizeof "<a v=\"" - 1, tail = sizeof "\"/>" - 1;
        piece_.erase(piece_.size() - tail);
        piece_.erase(0, head);
        return piece_;
    }

  private:
    struct Scratch {
        pugi::xml_document doc;
        pugi::xml_node text = doc.append_child(pugi::node_pcdata);
        pugi::xml_node holder = doc.append_child("a");
        pugi::xml_attribute attribute = holder.append_attribute("v");
    };

    Scratch& scratch() {
        if (!scratch_) {
            scratch_ = std::make_unique<Scratch>();
            if (!scratch_->text || !scratch_->attribute) throw std::bad_alloc();
        }
        return *scratch_;
    }

    std::unique_ptr<Scratch> scratch_;
    std::string piece_;
};

// Pieces go into a block of the printer's own and on to the sink a block at
// a time: most pieces are a few bytes, and handing each on costs a call.
class Output {
  public:
    explicit Output(Sink sink) : sink_(sink) {}

    void put(char c) {
        if (used_ == sizeof block_) flush();
        block_[used_++] = c;
    }
    void put(const char* piece, std::size_t size) {
        if (size > sizeof block_ - used_) {
            flush();
            if (size > sizeof block_) {
                hand(piece, size);
                return;
            }
        }
        copyBytes(block_ + used_, piece, size);
        used_ += size;
    }
    void put(const std::string& piece) { put(piece.data(), piece.size()); }
    // Room for size bytes in the block, or null: what writes a whole element
    // at once, without a check per piece.
    char* room(std::size_t size) {
        if (size > sizeof block_ - used_) return nullptr;
        char* at = block_ + used_;
        used_ += size;
        return at;
    }
    template <std::size_t N>
    void put(const char (&literal)[N]) {
        put(literal, N - 1);
    }
    void flush() {
        hand(block_, used_);
        used_ = 0;
    }
    // False once the sink stopped the print; later pieces are dropped.
    bool ok() const { return ok_; }

  private:
    void hand(const char* piece, std::size_t size) {
        if (ok_ && size != 0) ok_ = sink_.put(piece, size);
    }

    Sink sink_;
    char block_[8192];
    std::size_t used_ = 0;
    bool ok_ = true;
};

class Printer {
  public:
    Printer(Sink sink, bool indent) : out_(sink), indent_(indent) {}

    // False when a name or text below tag cannot be printed, or the sink
    // stopped the print.
    bool print(zemXMLTag tag) {
        bool printed = walk(tag);
        out_.flush();
        return printed && out_.ok();
    }
    // Whether the sink stopped the print.
    bool stopped() const { return !out_.ok(); }

  private:
    bool walk(zemXMLTag tag) {
        if (!start(tag)) return false;
        while (!open_.empty()) {
            Open& top = open_.back();
            if (zemXMLTag sub = next(top)) {
                if (top.indent) newLine(open_.size());
                if (!start(sub)) return false;  // may move top
            } else {
                if (top.indent) newLine(open_.size() - 1);
                endTag(top.tag->name, top.nameLength);
                open_.pop_back();
            }
        }
        return true;
    }

    struct Open {
        zemXMLTag tag;
        std::size_t nameLength;
        uint32_t index;        // of the next sub-tag of a parsed tag
        zemXMLTagData* chain;  // the next sub-tag of a created tag
        bool indent;           // its sub-tags and end tag start lines
    };

    // Indentation stops growing at ZEM_XML_INDENT_LEVELS, so that the text of
    // a deep tree stays linear in its size.
    void newLine(std::size_t level) {
        out_.put('\n');
        if (level > ZEM_XML_INDENT_LEVELS) level = ZEM_XML_INDENT_LEVELS;
        for (std::size_t i = 0; i < level; ++i) out_.put("  ");
    }

    // The next sub-tag to print, or null; created tags are not indexed for it.
    static zemXMLTag next(Open& open) {
        if (open.tag->kind == zemXMLTagData::Created) {
            zemXMLTag sub = open.chain;
            if (sub != nullptr) open.chain = sub == created(open.tag)->tail ? nullptr : link(sub);
            return sub;
        }
        return open.index < open.tag->subTagCount() ? open.tag->subTag(open.index++) : nullptr;
    }

    // </name>, in one go when the block has room.
    void endTag(const char* name, std::size_t nameLength) {
        if (char* at = out_.room(nameLength + 3)) {
            at[0] = '<';
            at[1] = '/';
            copyBytes(at + 2, name, nameLength);
            at[nameLength + 2] = '>';
            return;
        }
        out_.put("</");
        out_.put(name, nameLength);
        out_.put('>');
    }

    // <name> or <name/>, in one go when the block has room.
    void startTag(const char* name, std::size_t nameLength, bool empty) {
        if (char* at = out_.room(nameLength + 2 + empty)) {
            at[0] = '<';
            copyBytes(at + 1, name, nameLength);
            at += nameLength + 1;
            if (empty) *at++ = '/';
            *at = '>';
            return;
        }
        out_.put('<');
        out_.put(name, nameLength);
        if (empty) out_.put('/');
        out_.put('>');
    }

    // What t's text (not null) takes, and its length unless Forbidden: as
    // found when it was set, or now.
    static TextKind textKind(zemXMLTag t, std::size_t& length) {
        if (t->kind == zemXMLTagData::Created && t->textKind != 0) {
            length = t->attrOrTextSize;
            return TextKind(t->textKind - 1);
        }
        return scanText(t->value, false, length);
    }

    // <name>text</name> in one go, for a leaf with a text that needs no
    // escapes, when the block has room; false otherwise, and nothing written.
    bool leaf(zemXMLTag t, std::size_t nameLength) {
        if (t->attributeCount() != 0 || t->value == nullptr || *t->value == '\0' ||
            t->subTagCount() != 0)
            return false;
        std::size_t length;
        if (textKind(t, length) != TextKind::Plain) return false;
        char* at = out_.room(2 * nameLength + 5 + length);
        if (at == nullptr) return false;
        *at++ = '<';
        copyBytes(at, t->name, nameLength);
        at += nameLength;
        *at++ = '>';
        copyBytes(at, t->value, length);
        at += length;
        *at++ = '<';
        *at++ = '/';
        copyBytes(at, t->name, nameLength);
        at[nameLength] = '>';
        return true;
    }

    // Prints the start of t's element: all of it when t has no sub-tags.
    bool start(zemXMLTag t) {
        std::size_t nameLength =
            t->kind == zemXMLTagData::Created ? t->nameSize : zemxml::nameLength(t->name);
        if (nameLength == 0) return false;
        if (leaf(t, nameLength)) return true;
        bool hasText = t->value != nullptr && *t->value != '\0';
        bool empty = !hasText && t->subTagCount() == 0;
        if (t->attributeCount() == 0)
            startTag(t->name, nameLength, empty);
        else if (!attributes(t, nameLength, empty))
            return false;
        return empty || content(t, nameLength, hasText);
    }

    // <name and the attributes of a parsed tag, then >, or /> for an empty one.
    bool attributes(zemXMLTag t, std::size_t nameLength, bool empty) {
        out_.put('<');
        out_.put(t->name, nameLength);
        for (uint32_t i = 0; i < t->attributeCount(); ++i) {
            const ParsedTag* self = parsed(t);
            const Attribute& a = self->document->attributes[self->firstAttr + i];
            std::size_t length = zemxml::nameLength(a.name);
            if (length == 0) return false;
            out_.put(' ');
            out_.put(a.name, length);
            out_.put("=\"");
            TextKind kind = scanText(a.value, true, length);
            if (kind == TextKind::Forbidden) return false;
            if (kind == TextKind::Plain)
                out_.put(a.value, length);
            else
                out_.put(escape_.attribute(a.value));
            out_.put('"');
        }
        if (empty)
            out_.put("/>");
        else
            out_.put('>');
        return true;
    }

    // After the start tag of a tag with a text or sub-tags: the text, then
    // the end tag, or the tag opened for its sub-tags.
    bool content(zemXMLTag t, std::size_t nameLength, bool hasText) {
        if (hasText) {
            std::size_t length;
            TextKind kind = textKind(t, length);
            if (kind == TextKind::Forbidden) return false;
            if (kind == TextKind::Plain)
                out_.put(t->value, length);
            else
                out_.put(escape_.text(t->value));
        }
        if (t->subTagCount() == 0) {  // a leaf ends here, not through the walk
            endTag(t->name, nameLength);
            return true;
        }
        zemXMLTagData* chain = t->kind == zemXMLTagData::Created ? firstSub(created(t)) : nullptr;
        // White space beside a text would join it: an element with text, and
        // all below it, print compact.
        bool indent = indent_ && !hasText && (open_.empty() || open_.back().indent);
        open_.push_back({t, nameLength, 0, chain, indent});
        return true;
    }

    Output out_;
    bool indent_;
    Escaper escape_;
    std::vector<Open> open_;
};

}  // namespace
}  // namespace zemxml

extern "C" const char* zemXMLToString(zemXMLTag tag) {
    return zemXMLToStringFormatted(tag, 0);
}

extern "C" const char* zemXMLToStringFormatted(zemXMLTag tag, uint32_t flags) {
    if (tag == nullptr || (flags & ~uint32_t(ZEM_XML_INDENT)) != 0) return nullptr;
    try {
        std::string& text = tag->kind == zemXMLTagData::Created
                                ? zemxml::created(tag)->more().printed
                                : zemxml::parsed(tag)->document->printed[tag];
        text.clear();
        if (!zemxml::Printer(zemxml::Sink(text), (flags & ZEM_XML_INDENT) != 0).print(tag)) {
            std::string().swap(text);
            return nullptr;
        }
        return text.c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" int32_t zemXMLWriteString(zemXMLTag tag, uint32_t flags, zemXMLWriter write,
                                     void* userData) {
    if (tag == nullptr || write == nullptr || (flags & ~uint32_t(ZEM_XML_INDENT)) != 0) return 0;
    try {
        zemxml::Printer printer(zemxml::Sink(write, userData), (flags & ZEM_XML_INDENT) != 0);
        if (printer.print(tag)) return 1;
        return printer.stopped() ? -1 : 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

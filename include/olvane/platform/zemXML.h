#ifndef ZEM_XML_H
#define ZEM_XML_H
/*
 * zemXML: an XML tag library, our own small stand-in over pugixml.
 *
 * A document is read into a tree of tags. A tag has a name, an optional text,
 * attributes (name and text pairs) and sub-tags, each addressed by a zero-based
 * index in document order; every count and every i-th lookup takes O(1)
 * (amortised, for sub-tags added since the last lookup). Tags are also made one
 * by one, joined into trees and printed as XML text. All costs are linear in
 * the document, and nothing recurses per level of nesting.
 *
 * Ownership. A tag belongs either to the caller or to a parent (or parser):
 *   - zemCreateXMLTag, zemXMLFromString and zemGetParserXML(parser, 1) give the
 *     caller a root, which the caller deletes with zemDeleteXMLTag;
 *   - zemAddXMLTagSubTag hands a root over to its new parent;
 *   - a sub-tag, and a root borrowed with zemGetParserXML(parser, 0), belong to
 *     their parent or parser: zemDeleteXMLTag and zemAddXMLTagSubTag ignore them.
 * Every text the library returns belongs to the library: the caller never
 * frees it, and it stays valid until its tag's tree is deleted (see
 * zemSetXMLTagValue and zemXMLToString for the two exceptions).
 * A tree is used by one thread at a time; different trees may be used on
 * different threads at once, and a tree may be deleted on another thread than
 * the one that made it (created tags share memory blocks, counted atomically).
 *
 * Reading:
 *   - Bytes are UTF-8 unless a byte order mark, the first bytes or the XML
 *     declaration say otherwise. UTF-16 and UTF-32 are converted to UTF-8 as
 *     pugixml does; every other declared encoding that the C library's iconv
 *     knows is decoded to UTF-8 by iconv before parsing. An encoding it does
 *     not know, or bytes that are not in the declared encoding, give no root.
 *     In UTF-8 documents, bytes that are not valid UTF-8 pass through
 *     unchanged. A zero byte ends the text.
 *   - A document is one root element, with optional declaration, comments,
 *     processing instructions, DOCTYPE and white space around it. Anything else
 *     (no element, two elements, text at the top level, malformed markup) gives
 *     no root.
 *   - No DTD is processed and nothing outside the bytes is ever loaded. Only
 *     the five predefined entities and character references are replaced; any
 *     other entity reference, such as &name;, stays in the text as written.
 *   - A document nested deeper than ZEM_XML_MAX_DEPTH elements (the root counts
 *     as level 1) gives no root, so that callers may recurse per level.
 *   - A tag's text is its character data and CDATA sections, joined in
 *     document order, comments and processing instructions skipped; NULL when
 *     it has none, and when all of it is white space (space, tab, line end),
 *     in however many pieces. A tag without sub-tags keeps every piece of a
 *     real text, white space included (<a>\n<!--c-->\nx</a> has the text
 *     "\n\nx"); in a tag with sub-tags, pieces of white space only are dropped.
 *     Line ends read as "\n" and white space in attribute values as spaces, as
 *     XML prescribes; a character reference (&#13;) keeps the character.
 *   - Why a document gave no root, and where, is told by zemGetParserXMLError
 *     and zemGetXMLStringError.
 *
 * Printing (zemXMLToString) gives what pugixml's raw printer gives: no
 * indentation and no declaration, so the text grows linearly with the tree;
 * <a/> for a tag without text and sub-tags; a tag's text before its sub-tags.
 * Texts keep their bytes, but for pugixml's escaping of markup characters and
 * a carriage return written as &#13;, so that every text reads back byte for
 * byte; in attribute values tab, line feed and carriage return are escaped
 * too. zemXMLToStringFormatted prints indented text.
 *
 * Memory: created tags live in blocks of 16 KiB that the tags a thread makes
 * share, each freed with its last tag; a thread keeps the one block it is
 * filling. A printed text lives in its tag, and goes with it. Nothing else
 * outlives a call.
 */

#include <stddef.h>
#include <stdint.h>

/* ZEM_API marks what the library exports; it is built with hidden visibility. */
#ifndef ZEM_API
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_API __attribute__((visibility("default")))
#else
#define ZEM_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Deeper documents give no root. */
#define ZEM_XML_MAX_DEPTH 1000

/* Opaque handles: a parser, and one tag (an element) of a tree. */
typedef struct zemXMLParserData* zemXMLParser;
typedef struct zemXMLTagData* zemXMLTag;

/* --- Parser ------------------------------------------------------------------ */

/* A new parser without a root, or NULL when out of memory. */
ZEM_API zemXMLParser zemCreateXMLParser(void);

/* Feeds bytes to the parser. length -1 means up to the first zero byte; any
 * other negative length, or NULL data, is refused and spoils the document.
 * whole 1 (or any other nonzero value): these bytes end the document, which
 *          is parsed now; a root that the parser still holds is deleted.
 * whole 0: more bytes follow; these are kept until a call with whole 1.
 * Returns 1 when the bytes were taken and, with whole 1, a root was read;
 * otherwise 0. */
ZEM_API int32_t zemParserXMLBuffer(zemXMLParser parser, const char* data, int32_t length,
                                   int32_t whole);

/* The root of the last document parsed, or NULL.
 * detach 1 (or any other nonzero value): the root now belongs to the caller
 *           and outlives the parser, which holds no root afterwards.
 * detach 0: the root stays the parser's, valid until the parser is deleted or
 *           parses again. */
ZEM_API zemXMLTag zemGetParserXML(zemXMLParser parser, int32_t detach);

/* Why the last document the parser read (with whole 1) gave no root: a few
 * words, such as pugixml's description of its status ("start-end tags
 * mismatch"), "two root elements", "text outside the root element", "no root
 * element", "nested deeper than 1000 elements", "unknown encoding \"x\"",
 * "bytes that are not EUC-JP". NULL when it gave a root or nothing was read
 * yet. When offset is not NULL it receives the count of bytes given before
 * the fault (all chunks counted, before any decoding): where decoding hides
 * the exact byte, the nearest place that can be told. A fault with no single
 * place is placed where it was noticed: the second root, the first element
 * too deep, the end of the bytes. The text belongs to the parser and stays
 * valid until it parses again or is deleted. */
ZEM_API const char* zemGetParserXMLError(zemXMLParser parser, uint64_t* offset);

/* Deletes the parser and the root it still holds. */
ZEM_API void zemDeleteXMLParser(zemXMLParser parser);

/* --- Whole documents ---------------------------------------------------------- */

/* Reads the zero-terminated text as a document: its root, which belongs to the
 * caller, or NULL. */
ZEM_API zemXMLTag zemXMLFromString(const char* text);

/* As zemGetParserXMLError, for the last zemXMLFromString on the calling
 * thread; the text stays valid until that thread's next zemXMLFromString. */
ZEM_API const char* zemGetXMLStringError(uint64_t* offset);

/* The tag and its subtree as XML text, or NULL when the tree cannot be printed
 * as what it is: an element or attribute name that is not an XML name (empty,
 * starting with a digit, holding a space, <, > or /, not UTF-8, ...), or a text
 * holding a character XML 1.0 forbids (control characters other than tab, line
 * feed and carriage return; U+FFFE, U+FFFF, encoded surrogates). The text
 * belongs to the tag and stays valid until the tree is deleted or the same tag
 * is printed again. */
ZEM_API const char* zemXMLToString(zemXMLTag tag);

/* Printing flag of zemXMLToStringFormatted. Inside an element without text
 * of its own, each sub-element starts a line indented two spaces a level, and
 * so does the end tag, at the element's level. An element with text prints,
 * with all below it, as zemXMLToString prints it. Reads back to the same tags
 * and texts. */
#define ZEM_XML_INDENT 1u

/* Lines deeper than ZEM_XML_INDENT_LEVELS levels are indented as those at
 * that level, so that the indented text stays linear in the tree's size. */
#define ZEM_XML_INDENT_LEVELS 40

/* As zemXMLToString, with flags: 0 prints exactly what zemXMLToString prints,
 * ZEM_XML_INDENT as above. NULL also for unknown flags. */
ZEM_API const char* zemXMLToStringFormatted(zemXMLTag tag, uint32_t flags);

/* Receives the printed text of zemXMLWriteString piece by piece; returns 0
 * to stop the print, anything else to go on. */
typedef int32_t (*zemXMLWriter)(const char* data, size_t size, void* userData);

/* Prints as zemXMLToStringFormatted does (flags alike), but hands the text to
 * write in pieces, in order, and keeps nothing: the caller's storage is the
 * only one that grows with the text. 1 when the whole text was written; 0 when
 * the tree cannot be printed (write may have had the first pieces), for a NULL
 * tag or write and for unknown flags; -1 when write returned 0 or memory ran
 * out. */
ZEM_API int32_t zemXMLWriteString(zemXMLTag tag, uint32_t flags, zemXMLWriter write,
                                  void* userData);

/* What zemXMLToString can print, asked beforehand. */

/* 1 when name prints as an element or attribute name (an XML Name in UTF-8),
 * else 0, as for NULL. */
ZEM_API int32_t zemIsXMLName(const char* name);

/* The first character of text that XML 1.0 forbids, which makes a tree
 * holding it as a text unprintable: a control character other than tab, line
 * feed and carriage return, U+FFFE, U+FFFF or an encoded surrogate. 0 when
 * there is none or text is NULL. */
ZEM_API uint32_t zemXMLForbiddenChar(const char* text);

/* --- Tags ------------------------------------------------------------------------ */

/* A new tag with a copy of name and no text, attributes or sub-tags; it belongs
 * to the caller. NULL for a NULL name or when out of memory. */
ZEM_API zemXMLTag zemCreateXMLTag(const char* name);

/* Deletes a tag that belongs to the caller with its whole subtree; does
 * nothing for NULL and for a tag that belongs to a parent or parser. */
ZEM_API void zemDeleteXMLTag(zemXMLTag tag);

/* The name; never NULL ("" for a NULL tag). */
ZEM_API const char* zemGetXMLTagName(zemXMLTag tag);

/* The text, or NULL when the tag has none. */
ZEM_API const char* zemGetXMLTagValue(zemXMLTag tag);

/* Sets the tag's text to a copy of text (NULL removes it). A text earlier
 * returned for this tag by zemGetXMLTagValue may end. */
ZEM_API void zemSetXMLTagValue(zemXMLTag tag, const char* text);

/* The number of sub-tags; 0 for NULL. */
ZEM_API uint32_t zemGetXMLTagSubTagCount(zemXMLTag tag);

/* The sub-tag at index, in document order; it belongs to tag.
 * flags: 0; other values are reserved and give NULL. NULL when index is not
 * below the count. */
ZEM_API zemXMLTag zemGetXMLTagSubTag(zemXMLTag tag, uint32_t index, int32_t flags);

/* Inserts child as the sub-tag at position (at the end when position is the
 * count or more). child must be a root that belongs to the caller, and not
 * parent or one of its ancestors; it then belongs to parent. Does nothing when
 * child belongs to a parent or parser already, or when out of memory (child
 * then stays the caller's). */
ZEM_API void zemAddXMLTagSubTag(zemXMLTag parent, uint32_t position, zemXMLTag child);

/* The number of attributes; 0 for NULL. */
ZEM_API uint32_t zemGetXMLTagAttrCount(zemXMLTag tag);

/* The name and text of the attribute at index, in document order; never NULL
 * for an index below the count, NULL otherwise. */
ZEM_API const char* zemGetXMLTagAttrName(zemXMLTag tag, uint32_t index);
ZEM_API const char* zemGetXMLTagAttrValue(zemXMLTag tag, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif

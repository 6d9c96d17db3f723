/*
 * Declares a C interface for parsing, building, walking and printing XML tags, which C and C++
 * callers can share because the functions have C linkage. Callers work through two handles, one
 * for a parser and one for a tag, and address sub tags and attributes by index.
 */
#ifndef ZEM_XML_H
#define ZEM_XML_H
/* The XML tag library: a stand-in of our own over pugixml. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Both handles point to structs left incomplete here, so callers can store and pass them but not
   reach inside. */
typedef struct zemXMLParserData* zemXMLParser;
typedef struct zemXMLTagData* zemXMLTag;

zemXMLParser zemCreateXMLParser(void);
int32_t zemParserXMLBuffer(zemXMLParser parser, const char* data, int32_t length, int32_t whole);
zemXMLTag zemGetParserXML(zemXMLParser parser, int32_t detach);
void zemDeleteXMLParser(zemXMLParser parser);

zemXMLTag zemXMLFromString(const char* text);
const char* zemXMLToString(zemXMLTag tag);

zemXMLTag zemCreateXMLTag(const char* name);
void zemDeleteXMLTag(zemXMLTag tag);
const char* zemGetXMLTagName(zemXMLTag tag);
const char* zemGetXMLTagValue(zemXMLTag tag);
void zemSetXMLTagValue(zemXMLTag tag, const char* text);
uint32_t zemGetXMLTagSubTagCount(zemXMLTag tag);
zemXMLTag zemGetXMLTagSubTag(zemXMLTag tag, uint32_t index, int32_t flags);
void zemAddXMLTagSubTag(zemXMLTag parent, uint32_t position, zemXMLTag child);
uint32_t zemGetXMLTagAttrCount(zemXMLTag tag);
const char* zemGetXMLTagAttrName(zemXMLTag tag, uint32_t index);
const char* zemGetXMLTagAttrValue(zemXMLTag tag, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif

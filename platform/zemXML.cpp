// Placeholder until the pugixml-backed implementation lands: nothing parses.
#include "zemXML.h"

extern "C" {
// Answers each call with a fixed result and ignores its arguments. Handles come back null and
// counts 0, so a loop over sub tags or attributes runs no rounds. Tag names, attribute names and
// attribute values come back as empty strings, but a tag's value and its printed form are null,
// which callers have to check for.
zemXMLParser zemCreateXMLParser(void) { return nullptr; }
int32_t zemParserXMLBuffer(zemXMLParser, const char*, int32_t, int32_t) { return 0; }
zemXMLTag zemGetParserXML(zemXMLParser, int32_t) { return nullptr; }
void zemDeleteXMLParser(zemXMLParser) {}
zemXMLTag zemXMLFromString(const char*) { return nullptr; }
const char* zemXMLToString(zemXMLTag) { return nullptr; }
zemXMLTag zemCreateXMLTag(const char*) { return nullptr; }
void zemDeleteXMLTag(zemXMLTag) {}
const char* zemGetXMLTagName(zemXMLTag) { return ""; }
const char* zemGetXMLTagValue(zemXMLTag) { return nullptr; }
void zemSetXMLTagValue(zemXMLTag, const char*) {}
uint32_t zemGetXMLTagSubTagCount(zemXMLTag) { return 0; }
zemXMLTag zemGetXMLTagSubTag(zemXMLTag, uint32_t, int32_t) { return nullptr; }
void zemAddXMLTagSubTag(zemXMLTag, uint32_t, zemXMLTag) {}
uint32_t zemGetXMLTagAttrCount(zemXMLTag) { return 0; }
const char* zemGetXMLTagAttrName(zemXMLTag, uint32_t) { return ""; }
const char* zemGetXMLTagAttrValue(zemXMLTag, uint32_t) { return ""; }
}

#pragma once
// Small documents of every JSON kind and of the XML shapes, for smoke runs
// without the data files.

namespace olvane::bench {

inline constexpr const char* sampleJson = R"({
  "id": 1001, "name": "sample", "ratio": 0.25, "whole": 3.0, "ok": true, "none": null,
  "tags": ["a", "b\u00e9", "long enough to leave the small-string buffer"],
  "points": [[1.5, -2.25], [3, 4], []],
  "nested": {"deeper": {"empty": {}, "list": [1, 2, 3], "text": "x\"y"}}
})";

inline constexpr const char* sampleXml =
    R"(<?xml version="1.0"?><shop id="7"><order n="1"><item>pen</item><item>ink</item>)"
    R"(<total>12</total></order><order n="2"><note><![CDATA[a < b]]></note></order></shop>)";

}  // namespace olvane::bench

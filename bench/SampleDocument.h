#pragma once
// A small document of every JSON kind, for smoke runs without the data files.

namespace olvane::bench {

inline constexpr const char* sampleJson = R"({
  "id": 1001, "name": "sample", "ratio": 0.25, "whole": 3.0, "ok": true, "none": null,
  "tags": ["a", "b\u00e9", "long enough to leave the small-string buffer"],
  "points": [[1.5, -2.25], [3, 4], []],
  "nested": {"deeper": {"empty": {}, "list": [1, 2, 3], "text": "x\"y"}}
})";

}  // namespace olvane::bench

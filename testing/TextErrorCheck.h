#pragma once
// The TextError forms of fromText and fromBuffer against the plain forms, on
// one JSON input, for tests and fuzz targets: the same Value; false exactly
// when json-c's tokenizer gives no root and reports an error (the plain form's
// Null for a failure, as opposed to the text null), or reports success with
// brackets still open (a text that ends inside a comment); and then a place
// inside the bytes that were read, its line and column counted from its offset.

#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "testing/TestValues.h"
#include "value/TextError.h"
#include "value/Value.h"

namespace olvane::testing {

// Whether json-c fails on the bytes (length -1: up to the first zero byte).
inline bool jsonCFails(const char* data, int32_t length) {
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, data, length);
    // json-c gives a root only on success.
    bool failed = json_tokener_get_error(tokener) != json_tokener_success || tokener->depth > 0;
    json_object_put(root);
    json_tokener_free(tokener);
    return failed;
}

// "" when the fault's place agrees with the bytes that were read.
inline std::string checkPlace(const TextError& error, const char* data, std::size_t read) {
    if (error.reason.empty()) return "no reason";
    if (error.offset > read) return "offset " + std::to_string(error.offset) + " beyond the text";
    uint32_t line = 1;
    uint64_t lineStart = 0;
    for (uint64_t i = 0; i < error.offset; ++i)
        if (data[i] == '\n') ++line, lineStart = i + 1;
    if (error.line != line || error.column != error.offset - lineStart + 1)
        return "place " + error.message() + " for offset " + std::to_string(error.offset);
    return "";
}

// "" when all three ways of reading agree with their plain forms.
inline std::string checkTextErrorForms(const char* data, std::size_t size) {
    const std::string text(data, size);
    struct Form {
        const char* name;
        const char* data;
        int32_t length;
        std::size_t read;  // bytes that are the text
    } forms[] = {
        {"fromBuffer", data, int32_t(size), size},
        {"fromText", text.c_str(), -1, std::strlen(text.c_str())},
        {"fromBuffer(-1)", text.c_str(), -1, std::strlen(text.c_str())},
    };
    for (const Form& form : forms) {
        Value plain = Value(1), checked = Value(1);
        TextError error;
        bool read;
        if (std::strcmp(form.name, "fromText") == 0) {
            plain.fromText(text, Json);
            read = checked.fromText(text, Json, error);
        } else {
            plain.fromBuffer(form.data, form.length, Json);
            read = checked.fromBuffer(form.data, form.length, Json, error);
        }
        std::string where = std::string(form.name) + ": ";
        if (!identical(plain, checked))
            return where + "plain " + printed(plain) + ", TextError form " + printed(checked);
        if (read == jsonCFails(form.data, form.length))
            return where + (read ? "read where json-c fails"
                                 : "failed where json-c reads: " + error.message());
        if (read && !error.reason.empty()) return where + "error filled on success";
        if (!read && !plain.isNull()) return where + "failed with a Value";
        if (!read) {
            std::string place = checkPlace(error, form.data, form.read);
            if (!place.empty()) return where + place;
        }
    }
    return "";
}

}  // namespace olvane::testing

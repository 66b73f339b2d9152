// Owners for the C resources one request makes: libcurl header lists, cJSON trees and their
// printed text, and open files. Each is released by its owner on every path.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <cjson/cJSON.h>
#include <curl/curl.h>

namespace skyferry {

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

struct JsonTreeFree {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonTreeFree>;

struct JsonTextFree {
    void operator()(char* text) const { cJSON_free(text); }
};
using JsonText = std::unique_ptr<char, JsonTextFree>;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using LocalFile = std::unique_ptr<std::FILE, FileClose>;

// Appends one line to a header list. On failure releases the whole list and returns false,
// so a request with a missing line is never sent.
inline bool AppendHeader(HeaderList& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) {
        list.reset();
        return false;
    }
    list.release();
    list.reset(grown);
    return true;
}

// Adds a member to a JSON object; when that cannot be done the item is released and false
// returned.
inline bool AddMember(cJSON* object, const char* name, cJSON* item)
{
    if (!object || !item || !cJSON_AddItemToObject(object, name, item)) {
        cJSON_Delete(item);
        return false;
    }
    return true;
}

}  // namespace skyferry

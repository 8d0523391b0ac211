/*
 * Parses by recursive descent into a tree of Json values that own their contents. value() picks
 * the branch from the next character and calls itself for members and items, all sharing one
 * position in the text. The first error clears ok_, which is not set again, so the loops stop and
 * parse() drops the partial tree. A parser therefore serves for one parse() call.
 */
#pragma once
// A small JSON reader for the tools' tests: enough to check the JSON lines the tools print.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Json {
    enum Kind { NONE, NULL_VALUE, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NONE;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    // An absent key, or a value that is no object, gives a shared empty value, so lookups can be
    // chained: v["a"]["b"] has kind NONE when "a" is missing.
    const Json &operator[](const std::string &key) const {
        static const Json missing;
        auto it = fields.find(key);
        return it == fields.end() ? missing : it->second;
    }
    bool has(const std::string &key) const { return fields.count(key) != 0; }
};

class JsonParser {
  public:
    explicit JsonParser(const std::string &text) : s_(text) {}
    // A value that is the whole text, or NONE when the text is not JSON.
    Json parse() {
        Json v = value();
        space();
        // Text left over after the value is an error too: "1 2" gives NONE.
        if (!ok_ || pos_ != s_.size()) return Json{};
        return v;
    }

  private:
    // Held by reference, so the text must outlive the parser.
    const std::string &s_;
    size_t pos_ = 0;
    bool ok_ = true;

    void space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n'))
            pos_++;
    }
    // Skips blanks even when the character does not match, which leaves the position at the next
    // token.
    bool eat(char c) {
        space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            pos_++;
            return true;
        }
        return false;
    }
    // Moves on only after a full match, so value() can try one word after another at the same
    // place.
    bool word(const char *w) {
        size_t n = std::string(w).size();
        if (s_.compare(pos_, n, w) != 0) return false;
        pos_ += n;
        return true;
    }
    std::string string() {
        std::string out;
        if (!eat('"')) return ok_ = false, out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\\' && pos_ < s_.size()) {
                char e = s_[pos_++];
                if (e == 'u' && pos_ + 4 <= s_.size()) {
                    out += static_cast<char>(std::strtol(s_.substr(pos_, 4).c_str(), nullptr, 16));
                    pos_ += 4;
                } else {
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            } else {
                out += c;
            }
        }
        // The loop stops at a quote or at the end of the text; in the second case the string is
        // unterminated and fails here.
        if (!eat('"')) ok_ = false;
        return out;
    }
    Json value() {
        Json v;
        space();
        if (pos_ >= s_.size()) return ok_ = false, v;
        char c = s_[pos_];
        if (c == '{') {
            v.kind = Json::OBJECT;
            pos_++;
            if (eat('}')) return v;
            do {
                std::string key = string();
                if (!eat(':')) return ok_ = false, v;
                // A repeated key keeps its last value.
                v.fields[key] = value();
            } while (ok_ && eat(','));
            if (!eat('}')) ok_ = false;
        } else if (c == '[') {
            v.kind = Json::ARRAY;
            pos_++;
            if (eat(']')) return v;
            // After a comma another value must follow, so "[1,]" fails when value() meets the
            // bracket.
            do v.items.push_back(value());
            while (ok_ && eat(','));
            if (!eat(']')) ok_ = false;
        } else if (c == '"') {
            v.kind = Json::STRING;
            v.text = string();
        } else if (word("true") || word("false")) {
            v.kind = Json::BOOL;
            // The word is already consumed, so its last two letters tell which it was: "ue" for
            // true, "se" for false.
            v.boolean = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
        } else if (word("null")) {
            v.kind = Json::NULL_VALUE;
        } else {
            char *end;
            v.number = std::strtod(s_.c_str() + pos_, &end);
            // An unmoved end pointer means that no number starts here, which also catches stray
            // characters.
            if (end == s_.c_str() + pos_) return ok_ = false, v;
            v.kind = Json::NUMBER;
            pos_ = static_cast<size_t>(end - s_.c_str());
        }
        return v;
    }
};
